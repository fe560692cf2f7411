#pragma once
// Sets the badge count of the class app on a student device.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/kestrix/KXTTaskRequest.h"

class LSKSetLessonaryBadgeCountRequest : public KXTTaskRequest {
 public:
  LSKSetLessonaryBadgeCountRequest() = default;
  explicit LSKSetLessonaryBadgeCountRequest(PFCoder& coder);

  std::int64_t badgeCount() const { return badgeCount_; }
  void setBadgeCount(std::int64_t value) { badgeCount_ = value; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::int64_t badgeCount_ = 0;
};
