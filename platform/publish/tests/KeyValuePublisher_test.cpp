/*
 * Observes one key of a small observable object through a publisher, covering the replay of the
 * current value, the end of observation on cancel, and an object that is gone before anyone
 * subscribes.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PFObject.h"
#include "platform/publish/KeyValuePublisher.h"
#include "platform/publish/Publish.h"

namespace {
class Counter : public PFObject, public PFObservable {
 public:
  // Any key other than "count" gives an empty PFValue.
  PFValue valueForKey(std::string_view key) const override { return key == "count" ? PFValue(count_) : PFValue(); }
  void setCount(int v) { setValueAnnouncing("count", count_, v); }
  bool observed() const { return hasObserversForKey("count"); }

 private:
  int count_ = 0;
};
}  // namespace

TEST(KeyValuePublisher, SendsTheCurrentValueThenChangesAndStopsOnCancel) {
  auto counter = std::make_shared<Counter>();
  std::vector<PFValue> seen;
  auto token = pub::keyValuePublisher(counter, "count").sink([&](const PFValue& v) { seen.push_back(v); });
  counter->setCount(1);
  counter->setCount(2);
  // The leading 0 is the value held at the time of subscribing; the other two are the changes.
  EXPECT_EQ(seen, (std::vector<PFValue>{0, 1, 2}));
  EXPECT_TRUE(counter->observed());
  token.cancel();
  EXPECT_FALSE(counter->observed());
  counter->setCount(3);
  EXPECT_EQ(seen.size(), 3u);
}

TEST(KeyValuePublisher, AnObjectGoneBeforeSubscribingFinishesAtOnce) {
  auto counter = std::make_shared<Counter>();
  auto publisher = pub::keyValuePublisher(counter, "count");
  // Drops the test's only reference. The publisher must not keep the object alive, or subscribing
  // below would deliver a value and not finish.
  counter.reset();
  int values = 0;
  bool finished = false;
  auto token = publisher.sink([&](const pub::Completion<pub::Never>&) { finished = true; },
                              [&](const PFValue&) { ++values; });
  EXPECT_TRUE(finished);
  EXPECT_EQ(values, 0);
}
