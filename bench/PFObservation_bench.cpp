/*
 * Measures a debug log call under an Error threshold, a key-value setter with no observer, and the
 * same setter with one observer asking for old and new values. The two setter cases share Counter,
 * so the gap between them is what one observer adds.
 */
#include <benchmark/benchmark.h>

#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFObservable.h"

namespace {

class Counter : public PFObservable {
 public:
  void setCount(long value) { setValueAnnouncing("count", count_, value); }
  PFValue valueForKey(std::string_view key) const override {
    return key == "count" ? PFValue(count_) : PFObservable::valueForKey(key);
  }

 private:
  long count_ = 0;
};

void BM_LogBelowThreshold(benchmark::State& state) {
  PFScopedLogThreshold threshold(PFLogLevel::Error);
  const PFLogger log("com.vorel.lessonary", "General");
  const std::string name = "device-1";
  for (auto _ : state) log.debug("%{public}@ changed to %ld", name, 42L);
}
BENCHMARK(BM_LogBelowThreshold);

void BM_SetterWithoutObservers(benchmark::State& state) {
  Counter counter;
  long i = 0;
  // The increment comes first, so every set differs from the stored value: 0 becomes 1, then 2.
  for (auto _ : state) counter.setCount(++i);
}
BENCHMARK(BM_SetterWithoutObservers);

void BM_SetterWithOldNewObserver(benchmark::State& state) {
  Counter counter;
  long seen = 0;
  auto token = counter.addObserver("count", PFKeyValueObservingOptionOld | PFKeyValueObservingOptionNew,
                                   [&](const PFKeyValueChange& c) { seen += *c.newValue->integerValue(); });
  long i = 0;
  for (auto _ : state) counter.setCount(++i);
  // Uses the sum, so the observer's additions can't be dropped as dead code.
  benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_SetterWithOldNewObserver);

}  // namespace
