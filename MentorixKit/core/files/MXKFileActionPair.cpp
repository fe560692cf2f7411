/*
 * Gives a pair value equality, a matching hash and a readable form, all built from its two URLs.
 */
#include "MentorixKit/core/files/MXKFileActionPair.h"

#include <typeinfo>

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFValue.h"

bool MXKFileActionPair::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The exact types must match, which also makes the static_cast below valid.
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const MXKFileActionPair&>(other);
  return sourceURL_ == o.sourceURL_ && destinationURL_ == o.destinationURL_;
}

// Must draw on nothing that isEqual ignores, or equal pairs could hash differently.
std::size_t MXKFileActionPair::hash() const { return PFValue(sourceURL_).hash() ^ PFValue(destinationURL_).hash(); }

std::string MXKFileActionPair::description() const {
  return PFFormat("<%@: sourceURL=%@, destinationURL=%@>", className(), sourceURL_.absoluteString(),
                  destinationURL_.absoluteString());
}
