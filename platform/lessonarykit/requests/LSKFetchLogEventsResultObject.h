/*
 * Bundles an event log with the session token and date that go with it. Each part can be missing
 * on its own: the log is then a null pointer, the other two are empty optionals, so test each
 * before use.
 */
#pragma once
// A student device's log events, its session token and its clock when it
// answered.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/lessonarykit/values/LSKEventLog.h"

class LSKFetchLogEventsResultObject : public KXTTaskResultObject {
 public:
  LSKFetchLogEventsResultObject() = default;
  PF_CODED_FIELDS(LSKFetchLogEventsResultObject)

 public:
  // Gives a reference to the stored pointer, null until a log is set or decoded. Copying the
  // pointer shares the log instead of duplicating it.
  const std::shared_ptr<LSKEventLog>& eventLog() const { return eventLog_; }
  void setEventLog(std::shared_ptr<LSKEventLog> value) { eventLog_ = std::move(value); }
  const std::optional<std::string>& sessionToken() const { return sessionToken_; }
  void setSessionToken(std::optional<std::string> value) { sessionToken_ = std::move(value); }
  const std::optional<PFDate>& currentDate() const { return currentDate_; }
  void setCurrentDate(std::optional<PFDate> value) { currentDate_ = std::move(value); }
  std::string description() const override;

 private:
  std::shared_ptr<LSKEventLog> eventLog_;
  std::optional<std::string> sessionToken_;
  std::optional<PFDate> currentDate_;
};
