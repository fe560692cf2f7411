#pragma once
// Secure keyed archiving as the task framework's callers use it.

#include <memory>
#include <optional>
#include <typeinfo>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

// The archive of `root`; empty (with the error) when it can't be archived.
std::optional<PFData> kxt_archivedDataWithRootObject(const PFValue& root, PFErrorRef* error = nullptr);
// The root object when it is of one of `allowed` (or a subclass); empty,
// with an error, for data that does not fit.
std::shared_ptr<PFObject> kxt_unarchiveObjectOfClasses(const PFAllowedClasses& allowed, const PFData& data,
                                                       PFErrorRef* error = nullptr);
template <class T>
std::shared_ptr<T> kxt_unarchiveObjectOfClass(const PFData& data, PFErrorRef* error = nullptr) {
  return std::dynamic_pointer_cast<T>(kxt_unarchiveObjectOfClasses({PFDemangle(typeid(T).name())}, data, error));
}
