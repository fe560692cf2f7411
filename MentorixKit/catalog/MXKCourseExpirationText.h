#pragma once
// The alert texts of one course-expiration record: the teacher's texts when
// the course itself expired, else the students' texts, which offer removal
// only for a class the teacher may change.

#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"

class MXKCourseExpiration;

class MXKCourseExpirationText : public PFObject {
 public:
  explicit MXKCourseExpirationText(std::shared_ptr<const MXKCourseExpiration> courseExpiration);

  const std::shared_ptr<const MXKCourseExpiration>& courseExpiration() const { return courseExpiration_; }
  std::string title() const;
  std::string message() const;
  std::string acknowledge() const;

 private:
  std::shared_ptr<const MXKCourseExpiration> courseExpiration_;
};
