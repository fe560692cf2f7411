/*
 * Declares a result with one optional block of data, filled by the setter or the coder
 * constructor.
 */
#pragma once
// The bytes fetched.

#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class LSKFetchResourceResultObject : public KXTTaskResultObject {
 public:
  LSKFetchResourceResultObject() = default;
  explicit LSKFetchResourceResultObject(PFCoder& coder);

  // Refers into this object, so a later set changes what the caller sees.
  const std::optional<PFData>& resourceData() const { return resourceData_; }
  void setResourceData(std::optional<PFData> value) { resourceData_ = std::move(value); }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::optional<PFData> resourceData_;
};
