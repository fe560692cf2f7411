#pragma once
// Advertises the active class on the local network: one listening DNS-SD
// service per class-session port while a session identifier is set, and the
// class-session beacon carrying the session and two flags (bit 1 nearby
// students included, bit 2 class idle; the other bits are kept). While an
// invitation session runs the beacon alternates between the invitation
// beacon and the class-session beacon, never more often than once a second,
// on the timer primitives. Main thread.
//
// Every connection a service accepts gets the teacher's socket options and
// goes to the delegate; the advertiser keeps none and counts none. A service
// that fails to publish is logged, reported to the delegate once and kept in
// the state (publishError(), stateDictionary()) until the services are
// published again.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/classsession/MXKLocalNetworkClassSessionAdvertiserDelegate.h"
#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"
#include "platform/lessonarykit/discovery/LSKClassSessionBeacon.h"
#include "platform/lessonarykit/discovery/LSKDiscoveryBackend.h"
#include "platform/lessonarykit/discovery/LSKNetService.h"
#include "platform/lessonarykit/discovery/LSKNetServiceDelegate.h"

enum MXKClassSessionBeaconFlag : std::uint16_t {
  MXKClassSessionBeaconFlagIncludesNearbyStudents = 1u << 0,
  MXKClassSessionBeaconFlagIsIdle = 1u << 1,
};

class MXKLocalNetworkClassSessionAdvertiser : public PFObject,
                                              public LSKNetServiceDelegate,
                                              public LSKClassSessionBeaconDelegate {
 public:
  struct Configuration {
    // The class-session ports (LSKLessonaryServicePortNumberV2 when empty);
    // 0 picks a free port (tests), and so does a port another process holds:
    // the service then advertises the port it listens on.
    std::vector<std::uint16_t> portNumbers;
    // The shared discovery backend when not given.
    std::shared_ptr<LSKDiscoveryBackend> backend;
    // The installed primitives' timers when not given.
    std::shared_ptr<LSKTimerPrimitives> timers;
  };

  // The class-session service type.
  MXKLocalNetworkClassSessionAdvertiser();
  explicit MXKLocalNetworkClassSessionAdvertiser(std::string serviceType, Configuration configuration = {});
  ~MXKLocalNetworkClassSessionAdvertiser() override;

  std::shared_ptr<MXKLocalNetworkClassSessionAdvertiserDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MXKLocalNetworkClassSessionAdvertiserDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // A different value (two nones are equal) stops the services, publishes
  // them again when set, and updates the beacon.
  void setClassSessionIdentifier(const FWFControlSessionIdentifierRef& identifier);
  const FWFControlSessionIdentifierRef& classSessionIdentifier() const { return classSessionIdentifier_; }
  bool isAdvertising() const { return classSessionIdentifier_ != nullptr; }

  void setIncludeNearbyStudents(bool include);
  bool includeNearbyStudents() const { return includeNearbyStudents_; }
  void setBroadcastsInvitationBeacon(bool broadcasts);
  bool broadcastsInvitationBeacon() const { return broadcastsInvitationBeacon_; }
  void setIsIdle(bool idle);
  bool isIdle() const { return isIdle_; }

  const std::string& serviceType() const { return serviceType_; }
  const std::vector<std::uint16_t>& portNumbers() const { return portNumbers_; }
  // The services while published (one per port), in port order.
  const std::vector<std::shared_ptr<LSKNetService>>& netServices() const { return netServices_; }
  const std::shared_ptr<LSKClassSessionBeacon>& sessionBeacon() const { return beacon_; }
  // The last failure to publish since the services were last published.
  const PFErrorRef& publishError() const { return publishError_; }
  // For the daemon's state dump: "ServiceType", "Advertising", "Services"
  // (name and port of each), "BeaconFlags", "BroadcastsInvitationBeacon",
  // "PublishError" and "BeaconError" when there was one.
  PFValue::Dictionary stateDictionary() const;

  // LSKNetServiceDelegate
  void netServiceDidAcceptConnection(LSKNetService& service, std::shared_ptr<KXTRemoteConnection> connection) override;
  void netServiceDidNotPublish(LSKNetService& service, const PFValue::Dictionary& errorDictionary) override;
  // LSKClassSessionBeaconDelegate
  void classSessionBeaconDidFailToAdvertise(LSKClassSessionBeacon& beacon, const PFErrorRef& error) override;

  // The least time between two alternations of the beacon.
  static constexpr double kToggleInterval = 1.0;

 private:
  std::vector<std::shared_ptr<LSKNetService>> makeNetServices() const;
  void startNetServices();
  void stopNetServices();
  void updateSessionBeacon();
  void toggleBeacon(bool showInvitation);
  void scheduleToggle(bool showInvitation);
  void cancelPendingToggle();
  void setFlag(std::uint16_t flag, bool on);
  LSKTimerPrimitives& timers();

  std::string serviceType_;
  std::vector<std::uint16_t> portNumbers_;
  std::shared_ptr<LSKDiscoveryBackend> backend_;
  std::shared_ptr<LSKTimerPrimitives> timers_;
  std::vector<std::shared_ptr<LSKNetService>> netServices_;
  std::shared_ptr<LSKClassSessionBeacon> beacon_;
  PFUUID invitationBeaconUUID_;
  double lastToggleTime_;
  LSKCancelableRef pendingToggle_;
  bool includeNearbyStudents_ = false;
  bool broadcastsInvitationBeacon_ = false;
  bool isIdle_ = false;
  bool beaconDelegateSet_ = false;
  std::weak_ptr<MXKLocalNetworkClassSessionAdvertiserDelegate> delegate_;
  FWFControlSessionIdentifierRef classSessionIdentifier_;
  PFErrorRef publishError_;
  PFErrorRef beaconError_;
};
