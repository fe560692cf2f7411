#pragma once
// This computer's IP address for peers on the local network, read from its
// interfaces (LSKLocalDeviceIPAddresses::preferredIPAddress). While started
// it looks again every `pollInterval` seconds on the main run loop and
// announces "IPAddress" when the address changed. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/LSKCancelable.h"
#include "platform/lessonarykit/transport/LSKIPAddressProviding.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"

class LSKCurrentPlatformIPAddressProvider : public LSKIPAddressProviding,
                                            public std::enable_shared_from_this<LSKCurrentPlatformIPAddressProvider> {
 public:
  using AddressSource = std::function<std::vector<std::string>()>;

  // The machine's interfaces, looked at every 5 s on the main run loop.
  LSKCurrentPlatformIPAddressProvider();
  // For tests: another list of addresses and other timers.
  LSKCurrentPlatformIPAddressProvider(AddressSource source, std::shared_ptr<LSKTimerPrimitives> timers,
                                      double pollInterval);
  ~LSKCurrentPlatformIPAddressProvider() override;

  std::optional<std::string> IPAddress() const override { return address_; }
  PFValue valueForKey(std::string_view key) const override;

  // Starts or stops looking again periodically (the address is read on creation).
  void start();
  void stop();
  // Reads the interfaces now; announces a change.
  void refresh();

 private:
  void scheduleNext();

  AddressSource source_;
  std::shared_ptr<LSKTimerPrimitives> timers_;
  double pollInterval_;
  std::optional<std::string> address_;
  LSKCancelableRef timer_;
};
