/*
 * Gives the key value equality and a hash built from the same three fields, so equal keys always
 * hash alike.
 */
#include "MentorixKit/client/MXKNameFontDescriptor.h"

#include <functional>
#include <typeinfo>

bool MXKNameFontDescriptor::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // Must precede the cast, which relies on the exact type.
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const MXKNameFontDescriptor&>(other);
  return name_ == o.name_ && width_ == o.width_ && font_ == o.font_;
}

std::size_t MXKNameFontDescriptor::hash() const {
  return (name_ ? std::hash<std::string>()(*name_) : 0) ^ std::hash<double>()(width_) ^
         std::hash<const void*>()(font_.get());
}
