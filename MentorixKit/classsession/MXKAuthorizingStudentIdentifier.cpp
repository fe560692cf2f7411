/*
 * Compares, hashes and prints the pair of student and address, with an absent field printed as
 * "(null)".
 */
#include "MentorixKit/classsession/MXKAuthorizingStudentIdentifier.h"

#include <functional>
#include <typeinfo>

#include "platform/foundation/PFFormat.h"

std::string MXKAuthorizingStudentIdentifier::stringValue() const {
  return PFFormat("Authorizing:%@-%@", studentIdentifier_.value_or("(null)"), studentIPAddress_.value_or("(null)"));
}

bool MXKAuthorizingStudentIdentifier::isEqual(const PFObject& other) const {
  // The exact class must match, so an instance of a subclass is never equal.
  if (typeid(other) != typeid(*this)) return false;
  auto& that = static_cast<const MXKAuthorizingStudentIdentifier&>(other);
  return studentIdentifier_ == that.studentIdentifier_ && studentIPAddress_ == that.studentIPAddress_;
}

std::size_t MXKAuthorizingStudentIdentifier::hash() const {
  std::hash<std::string> h;
  // Equal pairs hash equally; swapped fields collide, which isEqual sorts out.
  return (studentIdentifier_ ? h(*studentIdentifier_) : 0) ^ (studentIPAddress_ ? h(*studentIPAddress_) : 0);
}
