#pragma once
// The two requests through which the app runs one outside request on one
// student device: addressed by the connected device's identifier, or by a
// student-device pair. Either reply may carry any result class, since the
// result belongs to the wrapped request.

#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class MXKRemoteDeviceRequest : public KXTTaskRequest {
 public:
  MXKRemoteDeviceRequest() = default;
  PF_CODED_FIELDS(MXKRemoteDeviceRequest)

  const std::optional<std::string>& deviceIdentifier() const { return deviceIdentifier_; }
  void setDeviceIdentifier(std::optional<std::string> value) { deviceIdentifier_ = std::move(value); }
  const std::shared_ptr<KXTTaskRequest>& remoteRequest() const { return remoteRequest_; }
  void setRemoteRequest(std::shared_ptr<KXTTaskRequest> value) { remoteRequest_ = std::move(value); }

  std::string whitelistedClassForResultObject() const override { return "KXTTaskResultObject"; }

 private:
  std::optional<std::string> deviceIdentifier_;
  std::shared_ptr<KXTTaskRequest> remoteRequest_;
};

class MXKStudentDevicePairRequest : public KXTTaskRequest {
 public:
  MXKStudentDevicePairRequest() = default;
  PF_CODED_FIELDS(MXKStudentDevicePairRequest)

  const std::shared_ptr<KXTTaskRequest>& remoteRequest() const { return remoteRequest_; }
  void setRemoteRequest(std::shared_ptr<KXTTaskRequest> value) { remoteRequest_ = std::move(value); }
  const MXKStudentDevicePairIdentifierRef& studentDevicePairIdentifier() const { return studentDevicePairIdentifier_; }
  void setStudentDevicePairIdentifier(MXKStudentDevicePairIdentifierRef value) {
    studentDevicePairIdentifier_ = std::move(value);
  }

  // What the wrapped request answers; NO with none.
  bool handlesNotifications() const override { return remoteRequest_ && remoteRequest_->handlesNotifications(); }
  std::string whitelistedClassForResultObject() const override { return "KXTTaskResultObject"; }

 private:
  std::shared_ptr<KXTTaskRequest> remoteRequest_;
  MXKStudentDevicePairIdentifierRef studentDevicePairIdentifier_;
};

// The request that actually travels to a device: the wrapped request of
// either wrapper, otherwise the operation's own request.
std::shared_ptr<KXTTaskRequest> mxk_remoteRequest(const KXTTaskOperation& operation);
std::shared_ptr<KXTTaskRequest> mxk_remoteRequest(const KXTRemoteTaskOperation& operation);
