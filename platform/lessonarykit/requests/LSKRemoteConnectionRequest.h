#pragma once
// Asks a student, for up to a number of seconds, whether the teacher may
// connect over the relay.

#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKRemoteConnectionRequest : public KXTTaskRequest {
 public:
  LSKRemoteConnectionRequest() = default;
  PF_CODED_FIELDS(LSKRemoteConnectionRequest)

 public:
  double notificationDuration() const { return notificationDuration_; }
  void setNotificationDuration(double value) { notificationDuration_ = value; }

  std::string whitelistedClassForResultObject() const override { return "LSKRemoteConnectionResultObject"; }
  std::string description() const override;

 private:
  double notificationDuration_ = 0.0;
};
