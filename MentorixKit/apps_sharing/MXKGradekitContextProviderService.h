#pragma once
// A secure-coded description of one context provider service, so the daemon
// can tell the app or the tool which services it found.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"
#include "platform/gradekit/GKTContextProviderService.h"

class MXKGradekitContextProviderService : public PFObject {
 public:
  MXKGradekitContextProviderService() = default;
  // Copies the framework service's four values.
  explicit MXKGradekitContextProviderService(const GKTContextProviderService& service);
  PF_CODED_FIELDS(MXKGradekitContextProviderService)

  const std::optional<std::string>& extensionBundleIdentifier() const { return extensionBundleIdentifier_; }
  const std::optional<std::string>& appBundleIdentifier() const { return appBundleIdentifier_; }
  const std::optional<std::string>& appName() const { return appName_; }
  const std::optional<std::string>& localizedAppName() const { return localizedAppName_; }

  bool supportsSecureCoding() const override { return true; }
  // The four values one after the other, each after its label.
  std::string description() const override;

 private:
  std::optional<std::string> extensionBundleIdentifier_;
  std::optional<std::string> appBundleIdentifier_;
  std::optional<std::string> appName_;
  std::optional<std::string> localizedAppName_;
};
