/*
 * Gives a test a primitives object whose user defaults live in a suite the test names and whose
 * platform flags the test holds. A read or write through userDefaults() passes a counting wrapper
 * and then the concrete store, which works on the same PFUserDefaults object that defaults() hands
 * out. A test can therefore plant or inspect values directly through defaults() and leave the
 * count to what came through the primitives.
 */
#pragma once
// Test-only: MXK set up with concrete primitives over a named user-defaults
// suite (a file under the test home) and platform flags the test sets.

#include <memory>
#include <string>

#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKConcreteUserDefaultsPrimitives.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "app/LSAApplication.h"
#include "platform/foundation/PFUserDefaults.h"

using LVMTestPlatformFlags = LSAPlatform;

// Forwards to the store and counts the writes.
class LVMCountingUserDefaults : public MXKUserDefaultsPrimitives {
 public:
  explicit LVMCountingUserDefaults(std::shared_ptr<MXKUserDefaultsPrimitives> store) : store_(std::move(store)) {}
  // Goes up on a write even when the value is empty or equal to the stored one; registerDefaults
  // does not count.
  int writes = 0;
  PFValue objectForKey(std::string_view key) override { return store_->objectForKey(key); }
  void setObjectForKey(const PFValue& object, std::string_view key) override {
    ++writes;
    store_->setObjectForKey(object, key);
  }
  void registerDefaults(const PFValue::Dictionary& defaults) override { store_->registerDefaults(defaults); }

 private:
  std::shared_ptr<MXKUserDefaultsPrimitives> store_;
};

class LVMTestPrimitives : public MXKConcretePrimitives {
 public:
  LVMTestPrimitives(const std::string& suiteName, std::shared_ptr<LVMTestPlatformFlags> flags)
      : MXKConcretePrimitives(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              flags),
        defaults_(std::make_shared<PFUserDefaults>(suiteName)),
        userDefaults_(std::make_shared<LVMCountingUserDefaults>(std::make_shared<MXKConcreteUserDefaultsPrimitives>(defaults_))) {}
  std::shared_ptr<MXKUserDefaultsPrimitives> userDefaults() override { return userDefaults_; }
  int writes() const { return userDefaults_->writes; }
  const std::shared_ptr<PFUserDefaults>& defaults() const { return defaults_; }

 private:
  // Must stay declared before userDefaults_: members are initialised in declaration order, and the
  // wrapped store is built from this pointer.
  std::shared_ptr<PFUserDefaults> defaults_;
  std::shared_ptr<LVMCountingUserDefaults> userDefaults_;
};
