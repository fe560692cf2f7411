/*
 * Keeps one preferred IP address up to date by polling an address source. Each timer firing
 * refreshes the address and schedules the next one, until stop() drops the timer.
 */
#include "platform/lessonarykit/transport/LSKCurrentPlatformIPAddressProvider.h"

#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/transport/LSKLocalDeviceIPAddresses.h"

namespace {
std::optional<std::string> pick(const std::vector<std::string>& addresses) {
  // An empty string means that there is no suitable address, and becomes nullopt.
  std::string preferred = LSKLocalDeviceIPAddresses::preferredIPAddress(addresses);
  return preferred.empty() ? std::nullopt : std::optional<std::string>(std::move(preferred));
}
}  // namespace

LSKCurrentPlatformIPAddressProvider::LSKCurrentPlatformIPAddressProvider()
    : LSKCurrentPlatformIPAddressProvider(&LSKLocalDeviceIPAddresses::allIPAddresses,
                                          std::make_shared<LSKRunLoopTimerPrimitives>(), 5.0) {}

// The address is picked here, so it can be read before start(). This calls source_, which must
// therefore be declared before address_.
LSKCurrentPlatformIPAddressProvider::LSKCurrentPlatformIPAddressProvider(AddressSource source,
                                                                         std::shared_ptr<LSKTimerPrimitives> timers,
                                                                         double pollInterval)
    : source_(std::move(source)), timers_(std::move(timers)), pollInterval_(pollInterval), address_(pick(source_())) {}

LSKCurrentPlatformIPAddressProvider::~LSKCurrentPlatformIPAddressProvider() { stop(); }

PFValue LSKCurrentPlatformIPAddressProvider::valueForKey(std::string_view key) const {
  if (key == LSKIPAddressKey) return address_ ? PFValue(*address_) : PFValue();
  return LSKIPAddressProviding::valueForKey(key);
}

void LSKCurrentPlatformIPAddressProvider::start() {
  PF_ASSERT_MAIN_THREAD();
  // A second start() keeps the running timer and does not begin another chain.
  if (!timer_) scheduleNext();
}

void LSKCurrentPlatformIPAddressProvider::stop() {
  if (timer_) timer_->cancel();
  timer_.reset();
}

void LSKCurrentPlatformIPAddressProvider::refresh() {
  PF_ASSERT_MAIN_THREAD();
  auto address = pick(source_());
  // Observers hear of real changes only, including a change to or from no address.
  if (address != address_) setValueAnnouncing(LSKIPAddressKey, address_, std::move(address));
}

void LSKCurrentPlatformIPAddressProvider::scheduleNext() {
  // The timer does not keep the provider alive. The provider must be owned by a shared_ptr, or the
  // lock fails and no poll runs.
  std::weak_ptr<LSKCurrentPlatformIPAddressProvider> weak = weak_from_this();
  timer_ = timers_->scheduleTimerWithIdentifierTimeIntervalFireHandler("IPAddressPoll", pollInterval_, [weak] {
    auto self = weak.lock();
    if (!self || !self->timer_) return;
    self->refresh();
    self->scheduleNext();
  });
}
