#pragma once
// The class-session beacon of the teacher's computer. Where a tablet would
// send a short-range radio broadcast, this beacon is a DNS-SD record of its
// own (LSKClassSessionBeaconServiceType, published under this computer's
// name) whose TXT record carries what is advertised
// (LSKClassSessionBeaconAdvertisement). It goes through the same discovery
// backend as the class-session service.
//
// A start replaces what was advertised before: the record stays and only its
// TXT data changes, so listeners see a change, not a loss and a new beacon.
// Changing the flags while advertising changes the record the same way. A
// failure to advertise is logged and reported to the delegate; the next
// start tries again. Main-thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/discovery/LSKClassSessionBeaconAdvertisement.h"
#include "platform/lessonarykit/discovery/LSKDiscoveryBackend.h"
#include "platform/lessonarykit/discovery/LSKNetService.h"

class LSKClassSessionBeacon;

class LSKClassSessionBeaconDelegate {
 public:
  virtual ~LSKClassSessionBeaconDelegate() = default;
  // An error of LSKNetServicesErrorDomain.
  virtual void classSessionBeaconDidFailToAdvertise(LSKClassSessionBeacon&, const PFErrorRef& /*error*/) {}
};

class LSKClassSessionBeacon : public PFObject, public LSKNetServiceDelegate {
 public:
  explicit LSKClassSessionBeacon(std::shared_ptr<LSKDiscoveryBackend> backend = nullptr);
  ~LSKClassSessionBeacon() override;

  void setDelegate(std::weak_ptr<LSKClassSessionBeaconDelegate> delegate) { delegate_ = std::move(delegate); }

  std::uint16_t flags() const { return flags_; }
  void setFlags(std::uint16_t flags);

  // Advertises the class session, its leader's address and the flags.
  void startAdvertisingClassSessionWithIdentifier(const FWFControlSessionIdentifierRef& identifier);
  // Advertises the invitation beacon `UUID` with the leader's address and the flags.
  void startAdvertisingWithUUIDIPAddress(const PFUUID& UUID, std::uint32_t IPAddress);
  void stopAdvertising();

  bool isAdvertising() const { return advertisement_.has_value(); }
  // What is advertised now (the flags included).
  const std::optional<LSKClassSessionBeaconAdvertisement>& advertisement() const { return advertisement_; }
  // The record while there is one (its name after a collision).
  const std::shared_ptr<LSKNetService>& service() const { return service_; }

  void netServiceDidNotPublish(LSKNetService& service, const PFValue::Dictionary& errorDictionary) override;

 private:
  void advertise(LSKClassSessionBeaconAdvertisement advertisement);
  void report(const PFErrorRef& error);

  std::weak_ptr<LSKClassSessionBeaconDelegate> delegate_;
  std::shared_ptr<LSKDiscoveryBackend> backend_;
  std::uint16_t flags_ = 0;
  std::optional<LSKClassSessionBeaconAdvertisement> advertisement_;
  std::shared_ptr<LSKNetService> service_;
};
