#pragma once
// The courses the teacher daemon answers a fetch-courses request with.

#include <memory>
#include <optional>
#include <vector>

#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/lessonarykit/LSKCourse.h"

class LSKFetchCoursesResultObject : public KXTTaskResultObject {
 public:
  LSKFetchCoursesResultObject() = default;
  explicit LSKFetchCoursesResultObject(PFCoder& coder);

  // Nothing when the answer carried no list.
  const std::optional<std::vector<std::shared_ptr<LSKCourse>>>& courses() const { return courses_; }
  void setCourses(std::optional<std::vector<std::shared_ptr<LSKCourse>>> courses) { courses_ = std::move(courses); }

  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::optional<std::vector<std::shared_ptr<LSKCourse>>> courses_;
};
