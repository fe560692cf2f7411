#pragma once
// The courses the teacher daemon answers a fetch-courses request with.

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/lessonarykit/values/LSKCourse.h"

class LSKFetchCoursesResultObject : public KXTTaskResultObject {
 public:
  LSKFetchCoursesResultObject() = default;
  PF_CODED_FIELDS(LSKFetchCoursesResultObject)

  // Nothing when the answer carried no list.
  const std::optional<std::vector<std::shared_ptr<LSKCourse>>>& courses() const { return courses_; }
  void setCourses(std::optional<std::vector<std::shared_ptr<LSKCourse>>> courses) { courses_ = std::move(courses); }

 private:
  std::optional<std::vector<std::shared_ptr<LSKCourse>>> courses_;
};
