/*
 * Gives fonts value equality, with a hash drawn from the same two fields that the comparison uses.
 */
#include "MentorixKit/core/primitives/MXKNoOpFont.h"

#include <typeinfo>

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFValue.h"

bool MXKNoOpFont::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const MXKNoOpFont&>(other);
  // Sizes are compared exactly, without a tolerance: 12.0 and 12.0001 make different fonts.
  return name_ == o.name_ && size_ == o.size_;
}

std::size_t MXKNoOpFont::hash() const { return std::hash<std::string>()(name_) ^ PFValue(size_).hash(); }

std::string MXKNoOpFont::description() const {
  return PFFormat("<%@: name=%@, size=%@>", className(), name_, PFValue(size_).description());
}
