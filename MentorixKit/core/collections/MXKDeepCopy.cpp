/*
 * Copies dynamic values recursively: the value overload picks a copier by type, and the container
 * copiers call back into it for each member. Plain values end the recursion.
 */
#include "MentorixKit/core/collections/MXKDeepCopy.h"

#include "platform/foundation/PFCopying.h"

std::shared_ptr<PFObject> mxk_deepCopy(const std::shared_ptr<PFObject>& object) {
  // The cast gives null for a null object as well, so null comes back as null.
  if (auto copying = std::dynamic_pointer_cast<const PFCopying>(object)) {
    // A copy that comes back null falls through to the original object.
    if (auto copy = copying->copyObject()) return copy;
  }
  return object;
}

PFValue::Set mxk_deepCopy(const PFValue::Set& set) {
  PFValue::Set copy;
  copy.members.reserve(set.members.size());
  // Members keep their order and are not compared with each other again.
  for (const PFValue& member : set.members) copy.members.push_back(mxk_deepCopy(member));
  return copy;
}

PFValue mxk_deepCopy(const PFValue& value) {
  switch (value.type()) {
    case PFValue::Type::Array:
      return PFValue(mxk_deepCopy(*value.arrayValue()));
    case PFValue::Type::Set:
      return PFValue(mxk_deepCopy(*value.setValue()));
    case PFValue::Type::Dictionary:
      return PFValue(mxk_deepCopy(*value.dictionaryValue()));
    case PFValue::Type::Object:
      return PFValue(mxk_deepCopy(*value.objectValue()));
    default:
      return value;
  }
}
