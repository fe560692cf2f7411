#pragma once
// The answer to a student event-log request: the pair's merged log on the
// teacher's clock, none when the pair has no records.

#include <memory>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/lessonarykit/values/LSKEventLog.h"

class MXKFetchStudentEventLogResultObject : public KXTTaskResultObject {
 public:
  MXKFetchStudentEventLogResultObject() = default;
  PF_CODED_FIELDS(MXKFetchStudentEventLogResultObject)

 public:
  const std::shared_ptr<LSKEventLog>& eventLog() const { return eventLog_; }
  void setEventLog(std::shared_ptr<LSKEventLog> value) { eventLog_ = std::move(value); }
  std::string description() const override;

 private:
  std::shared_ptr<LSKEventLog> eventLog_;
};
