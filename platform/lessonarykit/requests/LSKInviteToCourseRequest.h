#pragma once
// Shows a course invitation on a student device. It runs while the
// invitation is shown and carries the invitation notifications
// (LSKDeviceNotifications.h) both ways.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/lessonarykit/values/LSKCourseInvitation.h"

class LSKInviteToCourseRequest : public KXTTaskRequest {
 public:
  LSKInviteToCourseRequest() = default;
  PF_CODED_FIELDS(LSKInviteToCourseRequest)

 public:
  const std::shared_ptr<LSKCourseInvitation>& invitation() const { return invitation_; }
  void setInvitation(std::shared_ptr<LSKCourseInvitation> value) { invitation_ = std::move(value); }
  std::string description() const override;

 private:
  std::shared_ptr<LSKCourseInvitation> invitation_;
};
