#pragma once
// Sets the badge count of the class app on a student device.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKSetLessonaryBadgeCountRequest : public KXTTaskRequest {
 public:
  LSKSetLessonaryBadgeCountRequest() = default;
  PF_CODED_FIELDS(LSKSetLessonaryBadgeCountRequest)

 public:
  std::int64_t badgeCount() const { return badgeCount_; }
  void setBadgeCount(std::int64_t value) { badgeCount_ = value; }
  std::string description() const override;

 private:
  std::int64_t badgeCount_ = 0;
};
