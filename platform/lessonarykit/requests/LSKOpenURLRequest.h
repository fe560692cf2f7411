#pragma once
// Opens a link on a student device, in one of the apps that handle it;
// optionally locked into the app that opens it.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFURL.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKOpenURLRequest : public KXTTaskRequest {
 public:
  LSKOpenURLRequest() = default;
  PF_CODED_FIELDS(LSKOpenURLRequest)

 public:
  const std::optional<PFURL>& URL() const { return URL_; }
  void setURL(std::optional<PFURL> value) { URL_ = std::move(value); }
  const std::optional<std::string>& URLDisplayName() const { return URLDisplayName_; }
  void setURLDisplayName(std::optional<std::string> value) { URLDisplayName_ = std::move(value); }
  // Apps that may open the link, the preferred first.
  const std::optional<std::vector<std::string>>& handlingBundleIdentifiers() const {
    return handlingBundleIdentifiers_;
  }
  void setHandlingBundleIdentifiers(std::optional<std::vector<std::string>> value) {
    handlingBundleIdentifiers_ = std::move(value);
  }
  bool lockInApp() const { return lockInApp_; }
  void setLockInApp(bool value) { lockInApp_ = value; }
  std::string description() const override;

 private:
  std::optional<PFURL> URL_;
  std::optional<std::string> URLDisplayName_;
  std::optional<std::vector<std::string>> handlingBundleIdentifiers_;
  bool lockInApp_ = false;
};
