#pragma once
// Asks a student, for up to a number of seconds, whether the teacher may
// connect over the relay.

#include <optional>
#include <string>

#include "platform/kestrix/KXTTaskRequest.h"

class LSKRemoteConnectionRequest : public KXTTaskRequest {
 public:
  LSKRemoteConnectionRequest() = default;
  explicit LSKRemoteConnectionRequest(PFCoder& coder);

  double notificationDuration() const { return notificationDuration_; }
  void setNotificationDuration(double value) { notificationDuration_ = value; }

  std::string whitelistedClassForResultObject() const override { return "LSKRemoteConnectionResultObject"; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  double notificationDuration_ = 0.0;
};
