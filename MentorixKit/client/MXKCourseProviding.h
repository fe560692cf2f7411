#pragma once
// Whatever hands out one course record.

#include <memory>

class MXKCourse;

class MXKCourseProviding {
 public:
  virtual ~MXKCourseProviding() = default;
  virtual const std::shared_ptr<MXKCourse>& course() const = 0;
};
