#pragma once
// A device's event log for one stretch of time: its start and end and the
// events that happened, each event once. Two logs are equal when their dates
// are and they hold the same events, in any order.

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/values/LSKLogEvent.h"

class LSKEventLog : public PFObject {
 public:
  LSKEventLog() = default;
  // initWithStartDate:endDate:events: (repeated equal events are kept once,
  // the first one met).
  LSKEventLog(std::optional<PFDate> startDate, std::optional<PFDate> endDate,
              std::vector<std::shared_ptr<LSKLogEvent>> events);
  explicit LSKEventLog(PFCoder& coder);

  const std::optional<PFDate>& startDate() const { return startDate_; }
  const std::optional<PFDate>& endDate() const { return endDate_; }
  // The set of events, in no particular order.
  const std::vector<std::shared_ptr<LSKLogEvent>>& events() const { return events_; }

  std::string description() const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::optional<PFDate> startDate_;
  std::optional<PFDate> endDate_;
  std::vector<std::shared_ptr<LSKLogEvent>> events_;
};
