/*
 * Implements the two factories, which insist on an argument, and the value semantics of a result,
 * which rest on whichever side is set.
 */
#include "MentorixKit/core/errors/MXKResult.h"

#include <typeinfo>

#include "platform/foundation/PFAssert.h"

std::shared_ptr<MXKResult> MXKResult::resultWithError(PFErrorRef error) {
  PF_PARAMETER_ASSERT(error);
  return std::make_shared<MXKResult>(std::move(error), nullptr);
}

std::shared_ptr<MXKResult> MXKResult::resultWithObject(std::shared_ptr<PFObject> object) {
  PF_PARAMETER_ASSERT(object);
  return std::make_shared<MXKResult>(nullptr, std::move(object));
}

bool MXKResult::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The exact types must match before the cast below; a subclass instance is not equal to a plain
  // result.
  if (typeid(*this) != typeid(other)) return false;
  const auto& o = static_cast<const MXKResult&>(other);
  return PFObjectsEqual(error_.get(), o.error_.get()) && PFObjectsEqual(object_.get(), o.object_.get());
}

// An absent side counts as 0, so the hash is that of the side present, in keeping with isEqual.
std::size_t MXKResult::hash() const { return (error_ ? error_->hash() : 0) ^ (object_ ? object_->hash() : 0); }

std::string MXKResult::description() const {
  const std::string contents = error_ ? PFFormat("error = %@", error_) : PFFormat("object = %@", object_);
  return PFFormat("<%@: %p { %@ }>", className(), static_cast<const void*>(this), contents);
}
