#pragma once
// One key to migrate between object stores, with the classes its value may be.
// Equal when the key strings are equal and the classes are the same set.

#include <string>
#include <vector>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFObject.h"

class MXKMigratorKey : public PFObject {
 public:
  MXKMigratorKey(std::string keyString, PFAllowedClasses classes);

  const std::string& keyString() const { return keyString_; }
  const PFAllowedClasses& classes() const { return classes_; }
  // The distinct class names in string order.
  std::vector<std::string> sortedClassNames() const;
  bool isEqualToMigratorKey(const MXKMigratorKey& other) const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  // "<key (ClassA, ClassB)>"
  std::string description() const override;

 private:
  std::string keyString_;
  PFAllowedClasses classes_;
};
