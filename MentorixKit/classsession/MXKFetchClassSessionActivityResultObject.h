#pragma once
// The answer to a class-session activity request: the summary's data.

#include <memory>

#include "MentorixKit/classsession/MXKClassSessionActivity.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class MXKFetchClassSessionActivityResultObject : public KXTTaskResultObject {
 public:
  MXKFetchClassSessionActivityResultObject() = default;
  PF_CODED_FIELDS(MXKFetchClassSessionActivityResultObject)

 public:
  const std::shared_ptr<MXKClassSessionActivity>& classSessionActivity() const { return classSessionActivity_; }
  void setClassSessionActivity(std::shared_ptr<MXKClassSessionActivity> value) {
    classSessionActivity_ = std::move(value);
  }
  std::string description() const override;

 private:
  std::shared_ptr<MXKClassSessionActivity> classSessionActivity_;
};
