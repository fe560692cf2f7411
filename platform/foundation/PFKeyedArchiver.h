#pragma once
// Writes a value or an object graph as a keyed archive: a binary property
// list with a table of objects referring to one another by index, each
// object with its class name and class chain, and a root. The same object
// encoded twice is written once and referred to twice.

#include <memory>
#include <optional>
#include <type_traits>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class PFKeyedArchiver {
 public:
  // The archive of `root` (a plain value, or an object that supports secure
  // coding and is registered), or nothing with an error when some object in
  // the graph can't be archived, the graph has a cycle or is nested too deeply.
  static std::optional<PFData> archivedDataWithRootObject(const PFValue& root, PFErrorRef* error);
  template <class T, std::enable_if_t<std::is_base_of_v<PFObject, T>, int> = 0>
  static std::optional<PFData> archivedDataWithRootObject(const std::shared_ptr<T>& root, PFErrorRef* error) {
    // Archiving never changes the object; the value slot just holds non-const objects.
    using Mutable = std::remove_const_t<T>;
    return archivedDataWithRootObject(root ? PFValue(std::shared_ptr<PFObject>(std::const_pointer_cast<Mutable>(root)))
                                           : PFValue(),
                                      error);
  }

  // The deepest nesting of objects and collections written.
  static constexpr std::size_t kMaximumDepth = 64;
};
