#pragma once
// A copy made by archiving an object and unarchiving it as its own class.

#include <memory>

#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

// Nothing, with the archiver's or unarchiver's error, when either step fails.
template <class T>
std::shared_ptr<T> mxk_copyUsingSecureCodingWithError(const std::shared_ptr<const T>& object, PFErrorRef* error) {
  if (!object) return nullptr;
  std::optional<PFData> data = PFKeyedArchiver::archivedDataWithRootObject(object, error);
  if (!data) return nullptr;
  auto copy = PFKeyedUnarchiver::unarchiveObjectOfClasses({object->className()}, *data, error);
  return std::dynamic_pointer_cast<T>(copy);
}
template <class T>
std::shared_ptr<T> mxk_copyUsingSecureCodingWithError(const std::shared_ptr<T>& object, PFErrorRef* error) {
  return mxk_copyUsingSecureCodingWithError(std::shared_ptr<const T>(object), error);
}
