#pragma once
// A course with its teachers resolved to records: the one using this app
// and all of them. Equal (same class only) when the three are equal.

#include <memory>
#include <vector>

#include "platform/foundation/PFObject.h"

class MXKCourse;
class MXKStudent;

class MXKDeepCourse : public PFObject {
 public:
  MXKDeepCourse(std::shared_ptr<MXKCourse> course, std::shared_ptr<MXKStudent> currentMentorix,
                std::vector<std::shared_ptr<MXKStudent>> mentorixs);

  const std::shared_ptr<MXKCourse>& course() const { return course_; }
  const std::shared_ptr<MXKStudent>& currentMentorix() const { return currentMentorix_; }
  const std::vector<std::shared_ptr<MXKStudent>>& mentorixs() const { return mentorixs_; }
  // From copies of the three.
  std::shared_ptr<MXKDeepCourse> copy() const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

 private:
  std::shared_ptr<MXKCourse> course_;
  std::shared_ptr<MXKStudent> currentMentorix_;
  std::vector<std::shared_ptr<MXKStudent>> mentorixs_;
};
