#include "MentorixKit/core/primitives/MXKNoOpColor.h"

#include <typeinfo>

#include "platform/foundation/PFFormat.h"

// Leaves this colour alone and returns a new one, so steps pile up in order: "whiteColor" with
// "Lightened by 0.20" becomes "whiteColor, Lightened by 0.20".
std::shared_ptr<MXKNoOpColor> MXKNoOpColor::transformedColorWithTransformationDescription(
    const std::string& description) const {
  return std::make_shared<MXKNoOpColor>(PFFormat("%@, %@", name_, description));
}

bool MXKNoOpColor::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The exact type test has to come first, as it makes the static cast valid.
  return typeid(other) == typeid(*this) && static_cast<const MXKNoOpColor&>(other).name_ == name_;
}

std::size_t MXKNoOpColor::hash() const { return std::hash<std::string>()(name_); }

std::string MXKNoOpColor::description() const { return PFFormat("<%@: name=%@>", className(), name_); }
