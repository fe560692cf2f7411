#pragma once
// A discovery backend for tests of the class session and of the devices: it
// keeps its publications in memory, records every change with the time of the
// main loop's clock (a manual one in tests), and lets a test make a
// publication fail. Browsing and resolving on it see its own publications, so
// one fake serves both the publisher and a device in the same test.
// Services that listen for connections bind to 127.0.0.1.

#include <optional>
#include <set>
#include <vector>

#include "platform/lessonarykit/discovery/LSKClassSessionBeaconAdvertisement.h"
#include "platform/lessonarykit/discovery/LSKDiscoveryBackend.h"

class LSKRecordingDiscoveryBackend : public LSKDiscoveryBackend {
 public:
  struct Event {
    enum class Kind { Published, UpdatedTXTRecord, Removed, Failed };
    Kind kind;
    LSKServiceIdentity service;
    std::uint16_t port = 0;
    PFData TXTRecordData;
    PFValue::Dictionary errorDictionary;  // Failed only
    double time = 0;
  };
  struct Record {
    LSKServiceIdentity service;
    std::uint16_t port = 0;
    PFData TXTRecordData;
  };
  // One change of what the beacon shows: the advertisement, or nothing when
  // it stopped.
  struct BeaconChange {
    std::optional<LSKClassSessionBeaconAdvertisement> advertisement;
    double time = 0;
  };

  LSKRecordingDiscoveryBackend();
  ~LSKRecordingDiscoveryBackend() override;

  const std::vector<Event>& events() const { return events_; }
  // What is published now, in order of publication.
  std::vector<Record> publications() const;
  std::vector<Record> publicationsOfType(const std::string& type) const;
  // The beacon records' changes, in order (records that are not beacons are left out).
  std::vector<BeaconChange> beaconChanges() const;

  // The next publication of `type` (any type when empty) fails with `code`.
  void failNextPublication(long code, const std::string& type = {});
  // The live publications of `type` fail now with `code` (as when the daemon goes).
  void failPublicationsOfType(const std::string& type, long code);

  std::string backendName() const override { return "recording fake"; }
  std::string listenAddress() const override { return "127.0.0.1"; }
  std::string defaultServiceName() const override { return "Teacher's Computer"; }

  std::unique_ptr<Publication> publish(const LSKServiceIdentity& service, std::uint16_t port,
                                       const PFData& TXTRecordData, bool allowRename,
                                       PublishHandlers handlers) override;
  PFCancelableRef browse(const std::string& type, const std::string& domain, BrowseHandlers handlers) override;
  PFCancelableRef resolve(const LSKServiceIdentity& service, ResolveHandlers handlers) override;

  struct Live;
  struct Watch;

 private:
  friend struct Live;
  std::weak_ptr<LSKRecordingDiscoveryBackend> weakSelf() {
    return sharedAs<LSKRecordingDiscoveryBackend>();
  }
  void record(Event::Kind kind, const Record& record, PFValue::Dictionary errorDictionary = {});
  void changed();

  std::vector<Event> events_;
  std::vector<Live*> live_;
  std::vector<Watch*> watches_;
  std::vector<std::pair<std::string, long>> pendingFailures_;
};
