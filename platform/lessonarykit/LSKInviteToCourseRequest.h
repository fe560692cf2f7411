#pragma once
// Shows a course invitation on a student device. It runs while the
// invitation is shown and carries the invitation notifications
// (LSKDeviceNotifications.h) both ways.

#include <memory>
#include <optional>
#include <string>

#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/lessonarykit/LSKCourseInvitation.h"

class LSKInviteToCourseRequest : public KXTTaskRequest {
 public:
  LSKInviteToCourseRequest() = default;
  explicit LSKInviteToCourseRequest(PFCoder& coder);

  const std::shared_ptr<LSKCourseInvitation>& invitation() const { return invitation_; }
  void setInvitation(std::shared_ptr<LSKCourseInvitation> value) { invitation_ = std::move(value); }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::shared_ptr<LSKCourseInvitation> invitation_;
};
