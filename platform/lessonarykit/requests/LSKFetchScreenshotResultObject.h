#pragma once
// A student device's screen as PNG data; empty when it has nothing to show.

#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class LSKFetchScreenshotResultObject : public KXTTaskResultObject {
 public:
  LSKFetchScreenshotResultObject() = default;
  PF_CODED_FIELDS(LSKFetchScreenshotResultObject)

 public:
  const std::optional<PFData>& screenshotData() const { return screenshotData_; }
  void setScreenshotData(std::optional<PFData> value) { screenshotData_ = std::move(value); }
  std::string description() const override;

 private:
  std::optional<PFData> screenshotData_;
};
