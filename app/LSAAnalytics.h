#pragma once
// The stand-in app's usage-analytics service: it keeps every event it is
// handed (name and payload), in order, for tests to read.

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/core/primitives/MXKAnalyticsEvent.h"
#include "MentorixKit/core/primitives/MXKAnalyticsPrimitives.h"
#include "platform/foundation/PFObject.h"

class LSAAnalytics : public MXKAnalyticsPrimitives {
 public:
  struct Event {
    std::string name;
    PFValue::Dictionary payload;
  };

  // An object that is not an analytics event is kept with an empty name.
  void sendEvent(const std::shared_ptr<PFObject>& event) override {
    auto analyticsEvent = std::dynamic_pointer_cast<MXKAnalyticsEvent>(event);
    events_.push_back(analyticsEvent ? Event{analyticsEvent->eventName(), analyticsEvent->dictionaryValue()} : Event{});
  }

  const std::vector<Event>& events() const { return events_; }
  void removeAllEvents() { events_.clear(); }

 private:
  std::vector<Event> events_;
};
