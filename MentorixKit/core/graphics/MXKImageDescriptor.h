#pragma once
// Where an image comes from: a system symbol, data, a file, a bundle image,
// or a system symbol with a bundle fallback. Secure-coded, so it crosses from
// the daemon to the app inside model values and is turned into an image there.
// A bundle is archived as its path and decoded to the same bundle object.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFBundle.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

enum MXKImageDescriptorType : long {
  MXKImageDescriptorTypeSystemName = 0,
  MXKImageDescriptorTypeData = 1,
  MXKImageDescriptorTypeURL = 2,
  MXKImageDescriptorTypeBundle = 3,
  MXKImageDescriptorTypeSystemNameWithBundleFallback = 4,
};

class MXKImageDescriptor : public PFObject {
 public:
  using SystemNameHandler = std::function<bool(const std::string& systemName)>;  // whether an image was found
  using DataHandler = std::function<void(const PFData& data)>;
  using URLHandler = std::function<void(const PFURL& url)>;
  using BundleHandler = std::function<void(const PFBundleRef& bundle, const std::string& imageName)>;
  using Resolver = std::function<void(const SystemNameHandler&, const DataHandler&, const URLHandler&,
                                      const BundleHandler&)>;

  MXKImageDescriptor(long type, std::optional<std::string> systemName, std::optional<PFData> data,
                     std::optional<PFURL> url, PFBundleRef bundle, std::optional<std::string> bundleImageName);
  explicit MXKImageDescriptor(PFCoder& coder);

  // Each requires its arguments (a missing one is a programming error).
  static std::shared_ptr<MXKImageDescriptor> descriptorWithSystemName(const std::optional<std::string>& systemName);
  static std::shared_ptr<MXKImageDescriptor> descriptorWithData(const std::optional<PFData>& data);
  static std::shared_ptr<MXKImageDescriptor> descriptorWithURL(const std::optional<PFURL>& url);
  static std::shared_ptr<MXKImageDescriptor> descriptorWithBundleImageName(const PFBundleRef& bundle,
                                                                           const std::optional<std::string>& imageName);
  static std::shared_ptr<MXKImageDescriptor> descriptorWithSystemNameFallbackBundle(
      const std::optional<std::string>& systemName, const PFBundleRef& bundle);

  long type() const { return type_; }
  const std::optional<std::string>& systemName() const { return systemName_; }
  const std::optional<PFData>& data() const { return data_; }
  const std::optional<PFURL>& url() const { return url_; }
  const PFBundleRef& bundle() const { return bundle_; }
  const std::optional<std::string>& bundleImageName() const { return bundleImageName_; }
  bool requiresLocalization() const { return requiresLocalization_; }
  void setRequiresLocalization(bool value) { requiresLocalization_ = value; }

  // Calls the handler that fits the type, at once; for the fallback type the
  // bundle handler runs only when the system-name handler found nothing.
  Resolver resolve() const;
  // Immutable apart from the flag: the copy is the descriptor itself.
  std::shared_ptr<MXKImageDescriptor> copy() { return sharedAs<MXKImageDescriptor>(); }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  long type_;
  std::optional<std::string> systemName_;
  std::optional<PFData> data_;
  std::optional<PFURL> url_;
  PFBundleRef bundle_;
  std::optional<std::string> bundleImageName_;
  bool requiresLocalization_ = false;
};
