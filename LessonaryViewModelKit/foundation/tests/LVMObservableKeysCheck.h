#pragma once
// Goes through every observable key a view model declares, as a view binds
// to it: valueForKey answers the getter's value, and each way of changing a
// source announces the keys that follow it exactly once (and no other key).
//
// A test writes one table per view model: the keys with their getters, as
// the app reads them, and the drivers, each naming the sources it changes
// and the keys it must announce. The check fails for a declared key without
// a getter row, a getter row the view model does not declare, and a source
// no driver changes, so a key added later is either tested or fails here;
// and for a key whose value a driver moved without a word to its observers
// (a silent key). The library's check (cmake/CheckObservableKeys.cmake)
// sees that every table goes through here.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "platform/foundation/PFObservable.h"

struct LVMKeyGetter {
  std::string key;
  std::function<PFValue()> value;
};

struct LVMSourceDriver {
  std::string what;                  // says what it does, for the failure message
  std::vector<std::string> sources;  // the table's sources this changes
  std::function<void()> change;      // changes them, waiting as it must
  std::set<std::string> announces;   // each announced exactly once
  std::set<std::string> mayAnnounce = {};  // announced or not (a device's other values)
  // Announced, once or more: a source that itself changes in steps.
  std::set<std::string> announcesInSteps = {};
  // Changed without a word on purpose: the view made the change itself (a
  // row it moved), so telling it would move the row twice.
  std::set<std::string> changedByTheView = {};
};

struct LVMObservableKeysCase {
  std::string viewModel;
  std::function<PFObservable&()> object;  // read anew: a driver may replace it
  const LVMObservableKeyTable& table;
  std::vector<LVMKeyGetter> getters;
  std::vector<LVMSourceDriver> drivers;
};

struct LVMObservableKeysFigures {
  std::size_t keys = 0;
  std::size_t drivers = 0;
};

inline void lvmExpectValuesMatchGetters(const LVMObservableKeysCase& check) {
  for (const auto& getter : check.getters)
    EXPECT_EQ(check.object().valueForKey(getter.key), getter.value()) << check.viewModel << "." << getter.key;
}

inline LVMObservableKeysFigures lvmCheckObservableKeys(const LVMObservableKeysCase& check) {
  SCOPED_TRACE(check.viewModel);
  std::set<std::string> declared;
  for (const auto& key : check.table.keys()) declared.insert(key.name);
  std::set<std::string> listed;
  for (const auto& getter : check.getters) {
    EXPECT_TRUE(listed.insert(getter.key).second) << getter.key << " is listed twice";
    EXPECT_TRUE(declared.count(getter.key)) << getter.key << " is not a declared key";
  }
  for (const auto& key : declared) EXPECT_TRUE(listed.count(key)) << key << " has no getter row";
  std::set<std::string> driven;
  for (const auto& driver : check.drivers) driven.insert(driver.sources.begin(), driver.sources.end());
  for (const auto& source : check.table.allSources()) EXPECT_TRUE(driven.count(source)) << "no driver changes " << source;

  lvmExpectValuesMatchGetters(check);

  for (const auto& driver : check.drivers) {
    SCOPED_TRACE(driver.what);
    PFObservable& object = check.object();
    std::map<std::string, int> heard;
    // The last whole value an observer was told; an indexed change tells
    // only the elements it moved.
    std::map<std::string, PFValue> lastNew;
    std::vector<PFCancelableRef> tokens;
    for (const auto& key : declared) {
      tokens.push_back(object.addObserver(key, PFKeyValueObservingOptionNew, [&heard, &lastNew, key](const PFKeyValueChange& change) {
        ++heard[key];
        if (change.kind == PFKeyValueChangeKind::Setting) lastNew[key] = change.newValue.value_or(PFValue());
        else lastNew.erase(key);
      }));
    }
    // The values before, read once every key is observed, as a view reads
    // them on binding.
    std::map<std::string, PFValue> before;
    for (const auto& key : declared) before[key] = object.valueForKey(key);
    driver.change();
    for (const auto& key : declared) {
      const int count = heard.count(key) ? heard[key] : 0;
      // A value that moved without a word leaves a bound view showing the
      // old one.
      if (count == 0 && &check.object() == &object && !driver.changedByTheView.count(key)) {
        EXPECT_EQ(object.valueForKey(key), before[key]) << key << " changed without telling its observers";
      }
      if (driver.announces.count(key)) {
        EXPECT_EQ(count, 1) << key << " should be announced once";
      } else if (driver.announcesInSteps.count(key)) {
        EXPECT_GE(count, 1) << key << " should be announced";
      } else if (!driver.mayAnnounce.count(key)) {
        EXPECT_EQ(count, 0) << key << " should stay silent";
      }
      // What an observer was told last is what the view model answers now.
      if (count > 0 && lastNew.count(key) && &check.object() == &object) {
        EXPECT_EQ(lastNew[key], object.valueForKey(key)) << key;
      }
    }
    for (auto& token : tokens) token->cancel();
    lvmExpectValuesMatchGetters(check);
  }
  return {declared.size(), check.drivers.size()};
}
