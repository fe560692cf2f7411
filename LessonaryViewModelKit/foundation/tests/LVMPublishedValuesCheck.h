#pragma once
// Goes through every published value of a view model whose observable state
// is published properties rather than keys, as a view binds to it: each
// publisher gives its current value at once, and each way of changing a
// source makes the values that follow it publish (exactly once where a
// value is set once per change) and no other value; what a subscriber was
// sent last is what the getter reads afterwards.
//
// A test writes one table per view model: the values with a publisher and a
// getter (read anew for every driver: a driver may replace the row that
// holds them), and the drivers naming what each makes publish.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/AnyPublisher.h"

struct LVMPublishedValue {
  std::string name;
  // Subscribes to the value's publisher; every value it sends reaches `heard`.
  std::function<pub::AnyCancellable(std::function<void(const PFValue&)> heard)> subscribe;
  std::function<PFValue()> value;
};

// `publisher` and `getter` are read anew each time; `convert` turns the
// value into something comparable (lvm_observableValue where it applies).
template <class Publisher, class Getter, class Convert>
LVMPublishedValue lvmPublished(std::string name, Publisher publisher, Getter getter, Convert convert) {
  using Output = typename std::decay_t<std::invoke_result_t<Publisher&>>::OutputType;
  return {std::move(name),
          [publisher, convert](std::function<void(const PFValue&)> heard) {
            return publisher().sink([heard = std::move(heard), convert](const Output& value) { heard(convert(value)); });
          },
          [getter, convert] { return PFValue(convert(getter())); }};
}
template <class Publisher, class Getter>
LVMPublishedValue lvmPublished(std::string name, Publisher publisher, Getter getter) {
  return lvmPublished(std::move(name), std::move(publisher), std::move(getter),
                      [](const auto& value) { return lvm_observableValue(value); });
}

// A value the view reads again each time its object's change signal fires
// (a signal that carries no value, as an observable object's): it gives its
// current value at once and counts as published when a signal finds it
// changed, so a change that no signal follows stays unheard.
template <class Signal, class Getter, class Convert>
LVMPublishedValue lvmReadOnSignal(std::string name, Signal signal, Getter getter, Convert convert) {
  using Output = typename std::decay_t<std::invoke_result_t<Signal&>>::OutputType;
  return {std::move(name),
          [signal, getter, convert](std::function<void(const PFValue&)> heard) {
            auto last = std::make_shared<PFValue>(PFValue(convert(getter())));
            heard(*last);
            return signal().sink([heard = std::move(heard), getter, convert, last](const Output&) {
              PFValue now(convert(getter()));
              if (now == *last) return;
              *last = now;
              heard(now);
            });
          },
          [getter, convert] { return PFValue(convert(getter())); }};
}
template <class Signal, class Getter>
LVMPublishedValue lvmReadOnSignal(std::string name, Signal signal, Getter getter) {
  return lvmReadOnSignal(std::move(name), std::move(signal), std::move(getter),
                         [](const auto& value) { return lvm_observableValue(value); });
}

struct LVMPublishDriver {
  std::string what;              // says what it does, for the failure message
  std::function<void()> change;  // changes the sources, waiting as it must
  std::set<std::string> publishes;                // each published exactly once
  std::set<std::string> publishesInSteps = {};    // published once or more
  std::set<std::string> mayPublish = {};          // published or not
};

struct LVMPublishedValuesCase {
  std::string viewModel;
  std::vector<LVMPublishedValue> values;
  std::vector<LVMPublishDriver> drivers;
};

inline std::size_t lvmCheckPublishedValues(const LVMPublishedValuesCase& check) {
  SCOPED_TRACE(check.viewModel);
  std::set<std::string> names;
  for (const auto& value : check.values) EXPECT_TRUE(names.insert(value.name).second) << value.name << " is listed twice";
  for (const auto& driver : check.drivers)
    for (const auto* set : {&driver.publishes, &driver.publishesInSteps, &driver.mayPublish})
      for (const auto& name : *set) EXPECT_TRUE(names.count(name)) << driver.what << " names " << name << ", no value";

  const auto subscribeAll = [&](std::map<std::string, int>& heard, std::map<std::string, PFValue>& last) {
    std::vector<pub::AnyCancellable> subscriptions;
    for (const auto& value : check.values) {
      const std::string name = value.name;
      subscriptions.push_back(value.subscribe([&heard, &last, name](const PFValue& sent) {
        ++heard[name];
        last[name] = sent;
      }));
    }
    return subscriptions;
  };
  {
    // A subscriber gets the current value at once, and only that.
    std::map<std::string, int> heard;
    std::map<std::string, PFValue> last;
    auto subscriptions = subscribeAll(heard, last);
    for (const auto& value : check.values) {
      EXPECT_EQ(heard[value.name], 1) << value.name << " should give its current value once";
      if (last.count(value.name)) {
        EXPECT_EQ(last[value.name], value.value()) << value.name;
      }
    }
  }
  for (const auto& driver : check.drivers) {
    SCOPED_TRACE(driver.what);
    std::map<std::string, int> heard;
    std::map<std::string, PFValue> last;
    auto subscriptions = subscribeAll(heard, last);
    heard.clear();
    last.clear();
    driver.change();
    for (const auto& value : check.values) {
      const int count = heard.count(value.name) ? heard[value.name] : 0;
      if (driver.publishes.count(value.name)) {
        EXPECT_EQ(count, 1) << value.name << " should publish once";
      } else if (driver.publishesInSteps.count(value.name)) {
        EXPECT_GE(count, 1) << value.name << " should publish";
      } else if (!driver.mayPublish.count(value.name)) {
        EXPECT_EQ(count, 0) << value.name << " should stay silent";
      }
    }
    // Only for the values the driver must make publish: one it may leave
    // alone can have been read from a row the driver replaced.
    for (const auto& value : check.values) {
      if (last.count(value.name) && (driver.publishes.count(value.name) || driver.publishesInSteps.count(value.name))) {
        EXPECT_EQ(last[value.name], value.value()) << value.name << ": what was sent last is what it reads";
      }
    }
  }
  return check.values.size();
}
