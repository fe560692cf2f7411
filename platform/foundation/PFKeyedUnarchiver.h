#pragma once
// Reads a keyed archive made by PFKeyedArchiver, admitting only allowed
// classes. The archive is outside input: a class is instantiated only when it
// is registered here and it, or one of its superclasses as registered here, is
// allowed (the class chain written in the archive is ignored). Every malformed,
// oversized or hostile archive gives an error, never a crash.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <typeinfo>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

struct PFKeyedUnarchiverLimits {
  std::size_t maxInputSize = 16 * 1024 * 1024;
  // Most values one archive may decode to, counting every reference
  // followed (so shared members can't multiply the work).
  std::size_t maxObjectCount = 1 << 20;
  // Deepest nesting of objects and collections.
  std::size_t maxDepth = 64;
  // Most bytes of strings and data one archive may decode to.
  std::size_t maxDecodedBytes = 64 * 1024 * 1024;
};

class PFKeyedUnarchiver {
 public:
  // The archive's bytes, read where they lie (a PFData converts).
  using Limits = PFKeyedUnarchiverLimits;

  // The root object, when it is an object of an allowed class.
  static std::shared_ptr<PFObject> unarchiveObjectOfClasses(const PFAllowedClasses& allowed, std::span<const std::uint8_t> data,
                                                            PFErrorRef* error, const Limits& limits = Limits());
  template <class T>
  static std::shared_ptr<T> unarchiveObjectOfClass(std::span<const std::uint8_t> data, PFErrorRef* error,
                                                   const Limits& limits = Limits()) {
    auto object = unarchiveObjectOfClasses({PFDemangledNameOf<T>()}, data, error, limits);
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (object && !typed) rejectRootClass(object->className(), error);
    return typed;
  }
  // The root as a value: a plain value (possibly null) or an object.
  static std::optional<PFValue> unarchiveValueOfClasses(const PFAllowedClasses& allowed, std::span<const std::uint8_t> data,
                                                        PFErrorRef* error, const Limits& limits = Limits());

 private:
  static void rejectRootClass(const std::string& className, PFErrorRef* error);
};
