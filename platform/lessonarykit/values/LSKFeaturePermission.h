/*
 * A codable object around a single yes-or-no flag.
 */
#pragma once
// Whether a student allows one feature.

#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"

class LSKFeaturePermission : public PFObject {
 public:
  LSKFeaturePermission() = default;
  PF_CODED_FIELDS(LSKFeaturePermission)

 public:
  bool permission() const { return permission_; }
  void setPermission(bool value) { permission_ = value; }
  bool supportsSecureCoding() const override { return true; }
  std::string description() const override;

 private:
  // A default-constructed object reads as not allowed until setPermission(true) is called.
  bool permission_ = false;
};
