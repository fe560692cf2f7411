/*
 * Carries the outcome of an operation as one object that can be compared, hashed and described.
 */
#pragma once
// Either an error or an object.

#include <memory>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"

class MXKResult : public PFObject {
 public:
  // The argument is required (fatal when missing).
  static std::shared_ptr<MXKResult> resultWithError(PFErrorRef error);
  static std::shared_ptr<MXKResult> resultWithObject(std::shared_ptr<PFObject> object);
  // Checks nothing itself; the rule that exactly one side is set comes from the factories. It has
  // to be public for std::make_shared.
  MXKResult(PFErrorRef error, std::shared_ptr<PFObject> object) : error_(std::move(error)), object_(std::move(object)) {}

  const PFErrorRef& error() const { return error_; }
  const std::shared_ptr<PFObject>& object() const { return object_; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  // Null in a result made from an object, so callers test this to tell the two kinds apart.
  PFErrorRef error_;
  std::shared_ptr<PFObject> object_;
};
