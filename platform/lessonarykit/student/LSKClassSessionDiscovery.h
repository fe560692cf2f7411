#pragma once
// Finding a class on the local network from the devices' side, through the
// discovery layer (Avahi or the one-machine folder): the class-session and
// invitation beacons of teacher computers, and the class-session service
// (LSKClassSessionServiceType) each teacher computer publishes under the
// same name as its beacon, resolved to an address and port.
//
// One LSKClassSessionDiscovery serves every device of a process (one
// listener, one browser); each device asks through its own
// LSKDiscoveryClassLocator with what it is looking for: a session of a
// course it belongs to, or an invitation while its student has a PIN.
// Main thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/discovery/LSKClassSessionBeaconListener.h"
#include "platform/lessonarykit/discovery/LSKDiscoveryBackend.h"
#include "platform/lessonarykit/discovery/LSKNetService.h"
#include "platform/lessonarykit/discovery/LSKNetServiceBrowser.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

class LSKClassSessionDiscovery : public PFObject,
                                 public LSKClassSessionBeaconListenerDelegate,
                                 public LSKNetServiceBrowserDelegate,
                                 public LSKNetServiceDelegate {
 public:
  using Predicate = std::function<bool(const LSKClassSessionBeaconAdvertisement&)>;
  using Completion = LSKClassLocating::Completion;
  static constexpr double kResolveTimeout = 5.0;

  // The shared backend unless one is given.
  explicit LSKClassSessionDiscovery(std::shared_ptr<LSKDiscoveryBackend> backend = nullptr);
  ~LSKClassSessionDiscovery() override;

  // Calls `completion` once, on a later turn, with the address of the class
  // of the first beacon `wanted` accepts (waiting for one as long as it
  // takes), or with the error that ended listening. Cancelling the token
  // withdraws the question.
  PFCancelableRef findClass(Predicate wanted, Completion completion);

  void beaconListenerDidObserveBeacon(LSKClassSessionBeaconListener&, const LSKClassSessionBeaconAdvertisement&) override;
  void beaconListenerDidLoseBeacon(LSKClassSessionBeaconListener&, const std::string&) override;
  void beaconListenerDidFail(LSKClassSessionBeaconListener&, const PFErrorRef& error) override;
  void netServiceBrowserDidFindService(LSKNetServiceBrowser&, const std::shared_ptr<LSKNetService>& service,
                                       bool moreComing) override;
  void netServiceBrowserDidRemoveService(LSKNetServiceBrowser&, const std::shared_ptr<LSKNetService>& service,
                                         bool moreComing) override;
  void netServiceBrowserDidNotSearch(LSKNetServiceBrowser&, const PFValue::Dictionary& errorDictionary) override;
  void netServiceDidResolveAddress(LSKNetService& service) override;
  void netServiceDidNotResolve(LSKNetService& service, const PFValue::Dictionary& errorDictionary) override;

 private:
  struct Question {
    std::uint64_t number;
    Predicate wanted;
    Completion completion;
  };
  struct Service {
    std::shared_ptr<LSKNetService> service;
    std::optional<LSKClassAddress> address;
    bool resolving = false;
  };
  void start();
  void answer();
  void failAll(const PFErrorRef& error);
  Service* serviceForBeacon(const LSKClassSessionBeaconAdvertisement& beacon);

  std::shared_ptr<LSKDiscoveryBackend> backend_;
  std::shared_ptr<LSKClassSessionBeaconListener> listener_;
  std::shared_ptr<LSKNetServiceBrowser> browser_;
  std::map<std::string, Service> services_;
  std::vector<Question> questions_;
  std::uint64_t nextQuestion_ = 1;
  bool started_ = false;
};

// A device's locator over the shared discovery.
class LSKDiscoveryClassLocator : public LSKClassLocating {
 public:
  LSKDiscoveryClassLocator(std::shared_ptr<LSKClassSessionDiscovery> discovery, LSKClassSessionDiscovery::Predicate wanted);
  ~LSKDiscoveryClassLocator() override;
  void locateClassWithCompletion(Completion completion) override;

 private:
  std::shared_ptr<LSKClassSessionDiscovery> discovery_;
  LSKClassSessionDiscovery::Predicate wanted_;
  PFCancelableRef question_;
};
