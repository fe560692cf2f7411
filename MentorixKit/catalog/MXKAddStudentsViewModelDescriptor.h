#pragma once
// Identifies one add-students picker of a class session: the students already
// in the class and whether the class session is active. Equal (same class
// only) when both are equal.

#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"

class MXKAddStudentsViewModelDescriptor : public PFObject {
 public:
  MXKAddStudentsViewModelDescriptor(std::vector<std::string> studentIdentifiers, bool active)
      : studentIdentifiers_(std::move(studentIdentifiers)), active_(active) {}

  const std::vector<std::string>& studentIdentifiers() const { return studentIdentifiers_; }
  bool isActive() const { return active_; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::vector<std::string> studentIdentifiers_;
  bool active_;
};
