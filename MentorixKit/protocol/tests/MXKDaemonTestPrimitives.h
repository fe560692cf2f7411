/*
 * Replaces services of the process with plain objects that a test can set directly. A test calls
 * install(), keeps the returned bundle and changes its public fields; the overrides hand out those
 * same objects, so code under test sees a change the next time it asks. Slots that are not
 * overridden keep the behaviour of the concrete bundle.
 */
#pragma once
// Test primitives: the standard bundle with in-memory user defaults and
// replaceable OS-variant, platform, QPF and feature-data-store slots.
// Installing it starts a fresh whiteboard.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKOSVariantPrimitives.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKQPFPrimitives.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "platform/lessonarykit/configuration/LSKFeatureDataStore.h"

// Keeps explicitly set values apart from registered defaults and looks at the set ones first. One
// mutex guards both tables, so each call sees them in a consistent state.
class MXKTestUserDefaults : public MXKUserDefaultsPrimitives {
 public:
  PFValue objectForKey(std::string_view key) override {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return {};
  }
  void setObjectForKey(const PFValue& object, std::string_view key) override {
    std::lock_guard lock(mutex_);
    // Null removes the set value and so uncovers the default again: with 1 registered and 2 set, a
    // read gives 2, and after setting null it gives 1.
    if (object.isNull()) {
      if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    } else {
      values_[std::string(key)] = object;
    }
  }
  void registerDefaults(const PFValue::Dictionary& defaults) override {
    std::lock_guard lock(mutex_);
    // A later registration replaces the default of the same key and leaves other defaults and the
    // set values alone.
    for (const auto& [k, v] : defaults) registered_[k] = v;
  }

 private:
  std::mutex mutex_;
  PFValue::Dictionary values_;
  PFValue::Dictionary registered_;
};

class MXKTestOSVariant : public MXKOSVariantPrimitives {
 public:
  bool internal = false;
  // Holds the subsystem of the latest query only, and is empty until the first one.
  std::string askedSubsystem;
  bool isSubsystemInternal(std::string_view subsystem) override {
    askedSubsystem = std::string(subsystem);
    return internal;
  }
};

class MXKTestPlatform : public MXKPlatformPrimitives {
 public:
  bool tabrix = false;
  // One flag drives both answers, so exactly one of isVarnix and isTabrix is true at a time.
  bool isVarnix() override { return !tabrix; }
  bool isTabrix() override { return tabrix; }
  bool isTabrixSimulator() override { return false; }
  bool isDeskonKestrix() override { return false; }
  bool isTabrixSDKProcess() override { return false; }
};

class MXKTestFeatureDataStore : public LSKFeatureDataStoreProtocol {
 public:
  std::map<std::string, LSKRestrictionValue> restrictions;
  LSKRestrictionValue boolRestrictionForFeature(const std::string& feature) const override {
    // A feature without an entry reads as NotSet, so a test lists only the features it cares
    // about.
    auto it = restrictions.find(feature);
    return it == restrictions.end() ? LSKRestrictionValue::NotSet : it->second;
  }
};

class MXKTestPrimitives : public MXKConcretePrimitives {
 public:
  std::shared_ptr<MXKTestUserDefaults> defaults = std::make_shared<MXKTestUserDefaults>();
  std::shared_ptr<MXKTestOSVariant> variant = std::make_shared<MXKTestOSVariant>();
  std::shared_ptr<MXKTestPlatform> platformPrimitives = std::make_shared<MXKTestPlatform>();
  std::shared_ptr<MXKTestFeatureDataStore> features = std::make_shared<MXKTestFeatureDataStore>();
  // Null until a test assigns one, so QPF() returns null by default.
  std::shared_ptr<MXKQPFPrimitives> qpf;

  std::shared_ptr<MXKUserDefaultsPrimitives> userDefaults() override { return defaults; }
  std::shared_ptr<MXKOSVariantPrimitives> OSVariant() override { return variant; }
  std::shared_ptr<MXKPlatformPrimitives> platform() override { return platformPrimitives; }
  std::shared_ptr<MXKQPFPrimitives> QPF() override { return qpf; }
  std::shared_ptr<LSKFeatureDataStoreProtocol> featureDataStore() override { return features; }

  // Makes and installs a new bundle.
  static std::shared_ptr<MXKTestPrimitives> install() {
    auto primitives = std::make_shared<MXKTestPrimitives>();
    MXK::setUpWithPrimitives(primitives);
    return primitives;
  }
};
