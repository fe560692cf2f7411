/*
 * Pairs a course with a flag for its own expiry and a list of its expired students, and stores the
 * three in a keyed archive. The course is required on both ways in: the ordinary constructor
 * asserts it, while decoding reports an error. The students pass through one setter, which keeps
 * them distinct.
 */
#include "MentorixKit/catalog/MXKCourseExpiration.h"

#include "MentorixKit/catalog/MXKCatalogCoding.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(MXKCourseExpiration, PFObject);

MXKCourseExpiration::MXKCourseExpiration(std::shared_ptr<MXKCourse> course) : course_(std::move(course)) {
  PF_ASSERT(course_ != nullptr, "Invalid parameter not satisfying: %@", "course");
}

MXKCourseExpiration::MXKCourseExpiration(PFCoder& coder) {
  course_ = coder.decodeObjectOfClass<MXKCourse>("course");
  // An absent flag reads as not expired.
  courseExpired_ = mxk_catalog_coding::decodeFlag(coder, "courseExpired").value_or(false);
  std::vector<std::shared_ptr<MXKStudent>> students;
  if (auto set = coder.decodeSetOfClasses({"MXKStudent"}, "expiredStudents")) {
    for (const PFValue& member : set->members) {
      if (auto student = member.objectAs<MXKStudent>()) students.push_back(student);
    }
  }
  // Goes through the setter rather than assigning the list, so decoded students are made distinct
  // too.
  setExpiredStudents(std::move(students));
  // An earlier coder error is left standing, as it is closer to the cause.
  if (!course_ && !coder.error()) {
    coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderValueNotFoundError));
  }
}

// Keeps the first of several equal students and the given order: A, B, A gives A, B. Equality is
// isEqual, not the pointer, and the pointers must not be null because they are dereferenced. Each
// student is compared with all those kept, so the cost grows with the square of the list.
void MXKCourseExpiration::setExpiredStudents(std::vector<std::shared_ptr<MXKStudent>> students) {
  expiredStudents_.clear();
  for (auto& student : students) {
    bool seen = false;
    for (const auto& kept : expiredStudents_) seen = seen || kept->isEqual(*student);
    if (!seen) expiredStudents_.push_back(std::move(student));
  }
}

void MXKCourseExpiration::encodeWithCoder(PFCoder& coder) const {
  coder.encodeObject(course_, "course");
  mxk_catalog_coding::encodeNumber(coder, PFValue(courseExpired_), "courseExpired");
  // Written as a set to match decodeSetOfClasses in the decoding constructor.
  std::vector<PFValue> members(expiredStudents_.begin(), expiredStudents_.end());
  coder.encodeValue(PFValue::makeSet(std::move(members)), "expiredStudents");
}
