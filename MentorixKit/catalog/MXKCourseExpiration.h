#pragma once
// Whether a class's credentials have run out: the teacher's own for the
// class, and the students whose certificates have all expired.

#include <memory>
#include <vector>

#include "platform/foundation/PFObject.h"

class MXKCourse;
class MXKStudent;

class MXKCourseExpiration : public PFObject {
 public:
  explicit MXKCourseExpiration(std::shared_ptr<MXKCourse> course);
  explicit MXKCourseExpiration(PFCoder& coder);

  const std::shared_ptr<MXKCourse>& course() const { return course_; }
  bool isCourseExpired() const { return courseExpired_; }
  void setCourseExpired(bool expired) { courseExpired_ = expired; }
  // Unique by student equality.
  const std::vector<std::shared_ptr<MXKStudent>>& expiredStudents() const { return expiredStudents_; }
  void setExpiredStudents(std::vector<std::shared_ptr<MXKStudent>> students);

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::shared_ptr<MXKCourse> course_;
  bool courseExpired_ = false;
  std::vector<std::shared_ptr<MXKStudent>> expiredStudents_;
};
