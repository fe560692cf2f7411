/*
 * A value type whose equality, hash and description all go through the sorted, distinct class
 * names, so the order and repetition of the classes given at construction do not matter to them.
 */
#include "MentorixKit/core/storage/MXKMigratorKey.h"

#include <algorithm>
#include <functional>

#include "platform/foundation/PFFormat.h"

MXKMigratorKey::MXKMigratorKey(std::string keyString, PFAllowedClasses classes)
    : keyString_(std::move(keyString)), classes_(std::move(classes)) {}

std::vector<std::string> MXKMigratorKey::sortedClassNames() const {
  std::vector<std::string> names = classes_;
  std::sort(names.begin(), names.end());
  // unique drops only neighbouring duplicates, so the sort has to come first: B, A, B becomes A,
  // B, B and then A, B.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool MXKMigratorKey::isEqualToMigratorKey(const MXKMigratorKey& other) const {
  return keyString_ == other.keyString_ && sortedClassNames() == other.sortedClassNames();
}

bool MXKMigratorKey::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  const auto* key = dynamic_cast<const MXKMigratorKey*>(&other);
  return key && isEqualToMigratorKey(*key);
}

std::size_t MXKMigratorKey::hash() const {
  // Order-independent over the distinct class names, like the equality.
  std::size_t classesHash = 0;
  // A name met twice would cancel itself under XOR, so working from the distinct names keeps equal
  // keys at equal hashes.
  for (const auto& name : sortedClassNames()) classesHash ^= std::hash<std::string>()(name);
  return std::hash<std::string>()(keyString_) ^ classesHash;
}

std::string MXKMigratorKey::description() const {
  std::string joined;
  for (const auto& name : sortedClassNames()) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return PFFormat("<%@ (%@)>", keyString_, joined);
}
