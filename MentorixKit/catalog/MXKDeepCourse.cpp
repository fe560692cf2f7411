/*
 * Deep value semantics for a course bundled with its student records: copying, equality and
 * hashing all descend into the course, the current record and the list. Null members and null list
 * entries are allowed throughout.
 */
#include "MentorixKit/catalog/MXKDeepCourse.h"

#include <typeinfo>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKStudent.h"

MXKDeepCourse::MXKDeepCourse(std::shared_ptr<MXKCourse> course, std::shared_ptr<MXKStudent> currentMentorix,
                             std::vector<std::shared_ptr<MXKStudent>> mentorixs)
    : course_(std::move(course)), currentMentorix_(std::move(currentMentorix)), mentorixs_(std::move(mentorixs)) {}

std::shared_ptr<MXKDeepCourse> MXKDeepCourse::copy() const {
  std::vector<std::shared_ptr<MXKStudent>> mentorixs;
  // A null entry is copied as null, so positions in the copy match the original.
  for (const auto& m : mentorixs_) mentorixs.push_back(m ? m->copy() : nullptr);
  return std::make_shared<MXKDeepCourse>(course_ ? course_->copy() : nullptr,
                                         currentMentorix_ ? currentMentorix_->copy() : nullptr, std::move(mentorixs));
}

bool MXKDeepCourse::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The exact type match is what makes the static_cast below valid.
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const MXKDeepCourse&>(other);
  if (!PFObjectsEqual(course_.get(), o.course_.get()) ||
      !PFObjectsEqual(currentMentorix_.get(), o.currentMentorix_.get()) || mentorixs_.size() != o.mentorixs_.size()) {
    return false;
  }
  // The sizes were compared above, so the same index is in range in both lists.
  for (std::size_t i = 0; i < mentorixs_.size(); ++i) {
    if (!PFObjectsEqual(mentorixs_[i].get(), o.mentorixs_[i].get())) return false;
  }
  return true;
}

std::size_t MXKDeepCourse::hash() const {
  std::size_t teachers = 0;
  // Order counts, as in isEqual: entry hashes 2 and 3 give 2 * 31 + 3 = 65, but 3 and 2 give 95.
  for (const auto& m : mentorixs_) teachers = teachers * 31 + (m ? m->hash() : 0);
  return (course_ ? course_->hash() : 0) ^ (currentMentorix_ ? currentMentorix_->hash() : 0) ^ teachers;
}
