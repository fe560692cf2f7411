#pragma once
// The student side of the class-session beacon: finds the beacon records of
// every teacher computer it reaches and reports each beacon as it appears or
// changes, and when it goes. A record whose TXT data is not a beacon is
// logged and left out (and one that turns unreadable counts as gone).
// Main-thread only.

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/discovery/LSKClassSessionBeaconAdvertisement.h"
#include "platform/lessonarykit/discovery/LSKNetServiceBrowser.h"

class LSKClassSessionBeaconListener;

class LSKClassSessionBeaconListenerDelegate {
 public:
  virtual ~LSKClassSessionBeaconListenerDelegate() = default;
  // A beacon appeared or shows something new (sourceName tells which).
  virtual void beaconListenerDidObserveBeacon(LSKClassSessionBeaconListener&,
                                              const LSKClassSessionBeaconAdvertisement& /*advertisement*/) {}
  virtual void beaconListenerDidLoseBeacon(LSKClassSessionBeaconListener&, const std::string& /*sourceName*/) {}
  // Listening has ended; an error of LSKNetServicesErrorDomain.
  virtual void beaconListenerDidFail(LSKClassSessionBeaconListener&, const PFErrorRef& /*error*/) {}
};

class LSKClassSessionBeaconListener : public PFObject,
                                      public LSKNetServiceBrowserDelegate,
                                      public LSKNetServiceDelegate {
 public:
  explicit LSKClassSessionBeaconListener(std::shared_ptr<LSKDiscoveryBackend> backend = nullptr);
  ~LSKClassSessionBeaconListener() override;

  void setDelegate(std::weak_ptr<LSKClassSessionBeaconListenerDelegate> delegate) { delegate_ = std::move(delegate); }
  void start();
  void stop();

  // The beacons seen now, by source name.
  const std::map<std::string, LSKClassSessionBeaconAdvertisement>& beacons() const { return beacons_; }

  void netServiceBrowserDidFindService(LSKNetServiceBrowser&, const std::shared_ptr<LSKNetService>& service,
                                       bool moreComing) override;
  void netServiceBrowserDidRemoveService(LSKNetServiceBrowser&, const std::shared_ptr<LSKNetService>& service,
                                         bool moreComing) override;
  void netServiceBrowserDidNotSearch(LSKNetServiceBrowser&, const PFValue::Dictionary& errorDictionary) override;
  void netServiceDidUpdateTXTRecordData(LSKNetService& service, const PFData& data) override;
  void netServiceDidNotResolve(LSKNetService& service, const PFValue::Dictionary& errorDictionary) override;

 private:
  void lose(const std::string& name);

  std::weak_ptr<LSKClassSessionBeaconListenerDelegate> delegate_;
  std::shared_ptr<LSKDiscoveryBackend> backend_;
  std::shared_ptr<LSKNetServiceBrowser> browser_;
  std::map<std::string, std::shared_ptr<LSKNetService>> services_;
  std::map<std::string, LSKClassSessionBeaconAdvertisement> beacons_;
};
