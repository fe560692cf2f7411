#pragma once
// Asks a student device for a picture of its screen, no larger than the
// given size (points).

#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKFetchScreenshotRequest : public KXTTaskRequest {
 public:
  LSKFetchScreenshotRequest() = default;
  PF_CODED_FIELDS(LSKFetchScreenshotRequest)

 public:
  double maxWidth() const { return maxWidth_; }
  void setMaxWidth(double value) { maxWidth_ = value; }
  double maxHeight() const { return maxHeight_; }
  void setMaxHeight(double value) { maxHeight_ = value; }

  std::string whitelistedClassForResultObject() const override { return "LSKFetchScreenshotResultObject"; }
  std::string description() const override;

 private:
  double maxWidth_ = 0.0;
  double maxHeight_ = 0.0;
};
