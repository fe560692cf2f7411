#pragma once
// A copy made by archiving an object and unarchiving it as its own class.

#include <memory>

#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFResult.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"

// Nothing, with the archiver's or unarchiver's error, when either step fails.
template <class T>
[[nodiscard]] std::shared_ptr<T> mxk_copyUsingSecureCodingWithError(const std::shared_ptr<const T>& object,
                                                                    PFErrorRef* error) {
  if (!object) return nullptr;
  std::optional<PFData> data = PFKeyedArchiver::archivedDataWithRootObject(object, error);
  if (!data) return nullptr;
  auto copy = PFKeyedUnarchiver::unarchiveObjectOfClasses({object->className()}, *data, error);
  return std::dynamic_pointer_cast<T>(copy);
}
template <class T>
[[nodiscard]] std::shared_ptr<T> mxk_copyUsingSecureCodingWithError(const std::shared_ptr<T>& object,
                                                                    PFErrorRef* error) {
  return mxk_copyUsingSecureCodingWithError(std::shared_ptr<const T>(object), error);
}

// The same copy through the task framework's archiving, as a result: fails
// with the unarchiver's error, or with MXKErrorCodeUnexpectedClass when
// nothing of the object's own class comes back.
template <class T>
PFResult<std::shared_ptr<T>> mxk_secureCodedCopy(const std::shared_ptr<T>& object) {
  PF_PARAMETER_ASSERT(object != nullptr);
  PFErrorRef error;
  std::optional<PFData> data =
      kxt_archivedDataWithRootObject(PFValue(std::const_pointer_cast<std::remove_const_t<T>>(object)), &error);
  // Without data the unarchiver is asked with none, and reports why.
  auto copy = std::dynamic_pointer_cast<T>(
      kxt_unarchiveObjectOfClasses({object->className()}, data ? *data : PFData(), &error));
  if (copy) return copy;
  if (error) return error;
  return MXKErrorWithCodeAndUserInfo(MXKErrorCodeUnexpectedClass,
                                     PFValue::Dictionary{{MXKIdentifierErrorKey, PFValue(object->className())},
                                                         {MXKExpectedClassErrorKey, PFValue(object->className())},
                                                         {MXKActualClassErrorKey, PFValue("nothing")}});
}
