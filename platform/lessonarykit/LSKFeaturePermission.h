/*
 * Holds one flag that can be set directly or read from a coder, and that encodeWithCoder writes
 * back.
 */
#pragma once
// Whether a student allows one feature.

#include <optional>
#include <string>

#include "platform/foundation/PFObject.h"

class LSKFeaturePermission : public PFObject {
 public:
  LSKFeaturePermission() = default;
  explicit LSKFeaturePermission(PFCoder& coder);

  bool permission() const { return permission_; }
  void setPermission(bool value) { permission_ = value; }
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  // Starts as false, so a permission made without a coder denies until setPermission(true) is
  // called.
  bool permission_ = false;
};
