/*
 * Holds a device's events for a time span as a vector without repeats, and writes it to a coder as
 * a set. The public constructor and the decoding one both pass their events through uniqueEvents,
 * which drops nulls and repeats. isEqual depends on that, since it compares sizes and then looks
 * for inclusion one way only.
 */
#include "platform/lessonarykit/values/LSKEventLog.h"

#include <unordered_set>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(LSKEventLog, PFObject);

namespace {
// Hashes the event behind the pointer, not the address, so that separate objects with equal
// content meet in one bucket. It must stay consistent with EventEqual.
struct EventHash {
  std::size_t operator()(const LSKLogEvent* e) const { return e->hash(); }
};
struct EventEqual {
  bool operator()(const LSKLogEvent* a, const LSKLogEvent* b) const { return a->isEqual(*b); }
};

std::vector<std::shared_ptr<LSKLogEvent>> uniqueEvents(std::vector<std::shared_ptr<LSKLogEvent>> events) {
  // Raw pointers are enough here: moving a shared_ptr into the result leaves the event itself
  // where it is, so they stay valid for the whole loop.
  std::unordered_set<const LSKLogEvent*, EventHash, EventEqual> seen;
  std::vector<std::shared_ptr<LSKLogEvent>> result;
  result.reserve(events.size());
  // Input A, null, B, A gives A, B: the null is skipped before the insert could hash it, and the
  // second A is refused by the insert.
  for (auto& event : events)
    if (event && seen.insert(event.get()).second) result.push_back(std::move(event));
  return result;
}
}  // namespace

LSKEventLog::LSKEventLog(std::optional<PFDate> startDate, std::optional<PFDate> endDate,
                         std::vector<std::shared_ptr<LSKLogEvent>> events)
    : startDate_(startDate), endDate_(endDate), events_(uniqueEvents(std::move(events))) {}

LSKEventLog::LSKEventLog(PFCoder& coder)
    : startDate_(coder.decodeDateForKey("startDate")), endDate_(coder.decodeDateForKey("endDate")) {
  // Without a decoded set the log simply has no events. Members that are not log events are
  // skipped.
  if (auto set = coder.decodeSetOfClasses({"LSKLogEvent"}, "events")) {
    std::vector<std::shared_ptr<LSKLogEvent>> events;
    events.reserve(set->members.size());
    for (const PFValue& member : set->members)
      if (auto event = member.objectAs<LSKLogEvent>()) events.push_back(std::move(event));
    events_ = uniqueEvents(std::move(events));
  }
}

void LSKEventLog::encodeWithCoder(PFCoder& coder) const {
  // An absent date writes no key at all.
  if (startDate_) coder.encodeValue(*startDate_, "startDate");
  if (endDate_) coder.encodeValue(*endDate_, "endDate");
  PFValue::Set set;
  set.members.reserve(events_.size());
  for (const auto& event : events_) set.members.emplace_back(event);
  coder.encodeValue(PFValue(std::move(set)), "events");
}

std::string LSKEventLog::description() const {
  return PFFormat("<%@: %@ to %@, %lu events>", className(), startDate_ ? PFValue(*startDate_) : PFValue(),
                  endDate_ ? PFValue(*endDate_) : PFValue(), static_cast<unsigned long>(events_.size()));
}

bool LSKEventLog::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* log = dynamic_cast<const LSKEventLog*>(&other);
  // The class names must match too, so a subclass object never equals a plain log.
  if (!log || log->className() != className() || log->startDate_ != startDate_ || log->endDate_ != endDate_ ||
      log->events_.size() != events_.size())
    return false;
  // Each side holds every event once, so equal sizes and inclusion make equal sets.
  std::unordered_set<const LSKLogEvent*, EventHash, EventEqual> mine;
  for (const auto& event : events_) mine.insert(event.get());
  for (const auto& event : log->events_)
    if (!mine.count(event.get())) return false;
  return true;
}

std::size_t LSKEventLog::hash() const {
  // Only the count and the dates are mixed in. Equal logs may hold their events in different
  // orders, so an order-dependent mix would break the match with isEqual.
  std::size_t hash = std::hash<std::size_t>()(events_.size());
  if (startDate_) hash ^= std::hash<double>()(startDate_->timeIntervalSinceReferenceDate());
  // The shift keeps equal start and end dates from cancelling each other out in the XOR.
  if (endDate_) hash ^= std::hash<double>()(endDate_->timeIntervalSinceReferenceDate()) << 1;
  return hash;
}
