/*
 * Fills the slots of the primitives bundle, either from constructor arguments or on demand. An
 * accessor with a default checks its slot, makes the object if the slot is empty, stores it and
 * returns a shared copy of the pointer, so later reads give the same object. Most defaults are
 * built through one helper template; the timer and the feature data store come from provider
 * objects instead. Nothing is built during construction, so a service that is never read costs
 * nothing.
 */
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"

#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcreteOSVariantPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcreteProcessPrimitives.h"
#include "MentorixKit/core/timers/MXKConcreteTimerPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcreteUserDefaultsPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcreteUserNotificationPrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpUIPrimitives.h"
#include "platform/lessonarykit/configuration/LSKFeatureDataStoreProvider.h"
#include "platform/lessonarykit/transport/LSKKestrixNetworkPowerPrimitives.h"
#include "platform/lessonarykit/LSKTimerPrimitivesProvider.h"

namespace {
// Concrete is named by the caller and Slot is deduced from the argument, so a call such as
// madeOnFirstRead<MXKNoOpUIPrimitives>(UI_) stores the concrete object as its interface type.
// Concrete must convert to Slot and be constructible without arguments.
template <class Concrete, class Slot>
const std::shared_ptr<Slot>& madeOnFirstRead(std::shared_ptr<Slot>& slot) {
  // The slot is a reference to the member itself, so the assignment is what makes the next read
  // find the object. The check and the assignment are two separate steps with no lock around them.
  if (!slot) slot = std::make_shared<Concrete>();
  return slot;
}
}  // namespace

// Delegates with eleven nulls, one for each parameter of the other constructor, so both routes
// share a single initializer list. A parameter added there needs another null here.
MXKConcretePrimitives::MXKConcretePrimitives()
    : MXKConcretePrimitives(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr) {}

// The pointers are taken by value and moved into the slots, so a caller that passes temporaries
// pays for no extra reference counting. Null is accepted throughout and simply leaves the slot
// empty.
MXKConcretePrimitives::MXKConcretePrimitives(
    std::shared_ptr<MXKUIPrimitives> UIPrimitives, std::shared_ptr<MXKWorkspacePrimitives> workspacePrimitives,
    std::shared_ptr<MXKAnalyticsPrimitives> analyticsPrimitives,
    std::shared_ptr<MXKNetworkPermissionPrimitives> networkPermissionPrimitives,
    std::shared_ptr<MXKQPFPrimitives> QPFPrimitives,
    std::shared_ptr<MXKVorelIDAuthenticationPrimitives> vorelIDAuthenticationPrimitives,
    std::shared_ptr<MXKDisplayScalePrimitives> displayScalePrimitives,
    std::shared_ptr<MXKFileSystemPrimitives> fileSystemPrimitives,
    std::shared_ptr<MXKTimerPrimitives> mxkTimerPrimitives,
    std::shared_ptr<MXKUserNotificationPrimitives> userNotificationPrimitives,
    std::shared_ptr<MXKPlatformPrimitives> platformPrimitives)
    : UI_(std::move(UIPrimitives)),
      fileSystem_(std::move(fileSystemPrimitives)),
      userNotification_(std::move(userNotificationPrimitives)),
      mxkTimer_(std::move(mxkTimerPrimitives)),
      platform_(std::move(platformPrimitives)),
      workspace_(std::move(workspacePrimitives)),
      analytics_(std::move(analyticsPrimitives)),
      networkPermission_(std::move(networkPermissionPrimitives)),
      QPF_(std::move(QPFPrimitives)),
      vorelIDAuthentication_(std::move(vorelIDAuthenticationPrimitives)),
      displayScale_(std::move(displayScalePrimitives)) {}

MXKConcretePrimitives::~MXKConcretePrimitives() = default;

// With no UI injected, callers get the no-op implementation rather than null.
std::shared_ptr<MXKUIPrimitives> MXKConcretePrimitives::UI() { return madeOnFirstRead<MXKNoOpUIPrimitives>(UI_); }

std::shared_ptr<MXKUserDefaultsPrimitives> MXKConcretePrimitives::userDefaults() {
  return madeOnFirstRead<MXKConcreteUserDefaultsPrimitives>(userDefaults_);
}

std::shared_ptr<MXKOSVariantPrimitives> MXKConcretePrimitives::OSVariant() {
  return madeOnFirstRead<MXKConcreteOSVariantPrimitives>(OSVariant_);
}

std::shared_ptr<MXKFileSystemPrimitives> MXKConcretePrimitives::fileSystem() {
  return madeOnFirstRead<MXKConcreteFileSystemPrimitives>(fileSystem_);
}

std::shared_ptr<MXKProcessPrimitives> MXKConcretePrimitives::process() {
  return madeOnFirstRead<MXKConcreteProcessPrimitives>(process_);
}

std::shared_ptr<MXKUserNotificationPrimitives> MXKConcretePrimitives::userNotification() {
  return madeOnFirstRead<MXKConcreteUserNotificationPrimitives>(userNotification_);
}

std::shared_ptr<MXKTimerPrimitives> MXKConcretePrimitives::mxkTimer() {
  return madeOnFirstRead<MXKConcreteTimerPrimitives>(mxkTimer_);
}

std::shared_ptr<MXKPlatformPrimitives> MXKConcretePrimitives::platform() {
  return madeOnFirstRead<MXKConcretePlatformPrimitives>(platform_);
}

// The provider is a temporary that is gone after this statement; only what it made is kept. Should
// it return null, the slot stays empty and the next read asks again.
std::shared_ptr<LSKTimerPrimitives> MXKConcretePrimitives::timer() {
  if (!timer_) timer_ = LSKTimerPrimitivesProvider().makePrimitives();
  return timer_;
}

// Same pattern as timer(): the result is stored, so callers share one data store rather than
// getting a new one on each read.
std::shared_ptr<LSKFeatureDataStoreProtocol> MXKConcretePrimitives::featureDataStore() {
  if (!featureDataStore_) featureDataStore_ = LSKFeatureDataStoreProvider().makeFeatureDataStore();
  return featureDataStore_;
}

std::shared_ptr<KXTNetworkPowerPrimitives> MXKConcretePrimitives::networkPower() {
  return madeOnFirstRead<LSKKestrixNetworkPowerPrimitives>(networkPower_);
}
