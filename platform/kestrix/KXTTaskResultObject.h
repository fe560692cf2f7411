#pragma once
// The secure-coded base of every task result.

#include "platform/foundation/PFObject.h"

class KXTTaskResultObject : public PFObject {
 public:
  KXTTaskResultObject() = default;
  explicit KXTTaskResultObject(PFCoder&) {}
  bool supportsSecureCoding() const override { return true; }
  // Out of line: it anchors the class (and its registration) in the library.
  void encodeWithCoder(PFCoder& coder) const override;
};
