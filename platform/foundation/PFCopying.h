#pragma once
// Objects that can hand out a copy of themselves. Immutable values may answer
// themselves; mutable ones answer an independent object.

#include <memory>

class PFObject;

class PFCopying {
 public:
  virtual ~PFCopying() = default;
  virtual std::shared_ptr<PFObject> copyObject() const = 0;
};
