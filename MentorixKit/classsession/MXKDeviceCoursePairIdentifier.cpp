/*
 * Compares, hashes and prints the four-part key. Equality goes through tie(), the same tuple that
 * operator< in the header uses, so the two agree on when keys match.
 */
#include "MentorixKit/classsession/MXKDeviceCoursePairIdentifier.h"

#include <functional>
#include <typeinfo>

#include "platform/foundation/PFFormat.h"

bool MXKDeviceCoursePairIdentifier::isEqual(const PFObject& other) const {
  // Requiring the exact same dynamic type makes the static_cast below valid and keeps equality
  // symmetric between this class and a subclass.
  if (typeid(other) != typeid(*this)) return false;
  return tie() == static_cast<const MXKDeviceCoursePairIdentifier&>(other).tie();
}

std::size_t MXKDeviceCoursePairIdentifier::hash() const {
  std::hash<std::string> h;
  auto of = [&](const std::optional<std::string>& s) { return s ? h(*s) : 0; };
  // An absent part contributes 0. XOR ignores position, so swapping teacher and student gives the
  // same hash, and isEqual has to tell such keys apart.
  return of(mentorixVorelID_) ^ of(studentVorelID_) ^ of(deviceIdentifier_) ^
         (courseIdentifier_ ? courseIdentifier_->hash() : 0);
}

std::string MXKDeviceCoursePairIdentifier::description() const {
  auto text = [](const std::optional<std::string>& s) { return s.value_or("(null)"); };
  return PFFormat("<%@: %p { mentorixVorelID = %@, studentVorelID = %@, courseIdentifier = %@, deviceIdentifier = %@}>",
                  className(), static_cast<const void*>(this), text(mentorixVorelID_), text(studentVorelID_),
                  courseIdentifier_ ? courseIdentifier_->stringValue() : std::string("(null)"), text(deviceIdentifier_));
}
