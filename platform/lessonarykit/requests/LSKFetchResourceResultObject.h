/*
 * Holds the fetched bytes as an optional, so an answer without data can be told from one whose
 * data is zero bytes long.
 */
#pragma once
// The bytes fetched.

#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class LSKFetchResourceResultObject : public KXTTaskResultObject {
 public:
  LSKFetchResourceResultObject() = default;
  PF_CODED_FIELDS(LSKFetchResourceResultObject)

 public:
  const std::optional<PFData>& resourceData() const { return resourceData_; }
  void setResourceData(std::optional<PFData> value) { resourceData_ = std::move(value); }
  std::string description() const override;

 private:
  std::optional<PFData> resourceData_;
};
