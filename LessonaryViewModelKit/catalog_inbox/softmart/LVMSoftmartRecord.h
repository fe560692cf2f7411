#pragma once
// The store's metadata of one app, as its lookup answers it: identifiers,
// name, version, platform (0 unknown, 1 Tabrix tablet, 2 Varnix desktop)
// and, once downloaded, its icon.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class LVMJSONReader;
class MXKImage;
class LVMSoftmartRecordParsingOutcome;

class LVMSoftmartRecord {
 public:
  virtual ~LVMSoftmartRecord() = default;
  virtual const std::string& storeIdentifier() const = 0;
  virtual const std::string& bundleIdentifier() const = 0;
  virtual const std::string& name() const = 0;
  virtual const std::string& version() const = 0;
  virtual std::uint64_t platform() const = 0;
  virtual const std::shared_ptr<MXKImage>& icon() const = 0;
};

class LVMConcreteSoftmartRecord : public PFObject, public LVMSoftmartRecord {
 public:
  // One result object of a lookup answer: "trackId", "bundleId", "trackName",
  // "version" and "kind" in this order (the first that fails is the
  // outcome's error), then "artworkUrl100", whose failure is only logged.
  static std::shared_ptr<LVMSoftmartRecordParsingOutcome> recordByParsingJSON(const LVMJSONReader& reader);

  const std::string& storeIdentifier() const override { return storeIdentifier_; }
  const std::string& bundleIdentifier() const override { return bundleIdentifier_; }
  const std::string& name() const override { return name_; }
  const std::string& version() const override { return version_; }
  std::uint64_t platform() const override { return platform_; }
  const std::shared_ptr<MXKImage>& icon() const override { return icon_; }
  const std::optional<PFURL>& iconURL() const { return iconURL_; }

  void setStoreIdentifier(std::string value) { storeIdentifier_ = std::move(value); }
  void setBundleIdentifier(std::string value) { bundleIdentifier_ = std::move(value); }
  void setName(std::string value) { name_ = std::move(value); }
  void setVersion(std::string value) { version_ = std::move(value); }
  void setPlatform(std::uint64_t value) { platform_ = value; }
  void setIcon(std::shared_ptr<MXKImage> value) { icon_ = std::move(value); }
  void setIconURL(std::optional<PFURL> value) { iconURL_ = std::move(value); }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::string storeIdentifier_, bundleIdentifier_, name_, version_;
  std::uint64_t platform_ = 0;
  std::shared_ptr<MXKImage> icon_;
  std::optional<PFURL> iconURL_;
};
using LVMConcreteSoftmartRecordRef = std::shared_ptr<LVMConcreteSoftmartRecord>;

// What parsing one result object gave: a record or an error, and the store
// identifier when even that could be read.
class LVMSoftmartRecordParsingOutcome : public PFObject {
 public:
  static std::shared_ptr<LVMSoftmartRecordParsingOutcome> successfulOutcomeWithRecord(LVMConcreteSoftmartRecordRef record);
  static std::shared_ptr<LVMSoftmartRecordParsingOutcome> unsuccessfulOutcomeWithStoreIdentifier(
      std::optional<std::string> storeIdentifier, PFErrorRef error);

  const std::optional<std::string>& storeIdentifier() const { return storeIdentifier_; }
  const LVMConcreteSoftmartRecordRef& record() const { return record_; }
  const PFErrorRef& error() const { return error_; }

 private:
  std::optional<std::string> storeIdentifier_;
  LVMConcreteSoftmartRecordRef record_;
  PFErrorRef error_;
};
