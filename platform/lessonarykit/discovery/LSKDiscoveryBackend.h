#pragma once
// Where local-network services are published and looked for. Two backends
// share this interface:
// - Avahi (LSKAvahiDiscoveryBackend): real DNS-SD through the Avahi daemon on
//   the system bus;
// - the one-machine folder (LSKFileDiscoveryBackend): one small file per
//   publication in a folder that every process of the user shares, watched
//   with inotify.
// sharedBackend() picks one the first time it is asked (Avahi when its daemon
// answers, the folder otherwise), logs which, and adds the state of the
// publications to the state dumps. Tests install their own with
// setSharedBackend, and the recording fake (LSKRecordingDiscoveryBackend)
// stands in for both.
//
// All calls are main-thread only. Handlers run on the main loop, never inside
// the call that started the work, and never after their token or publication
// is released.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

// One service instance: name, type ("_x._tcp") and domain. The empty domain
// is the default one, "local.".
struct LSKServiceIdentity {
  std::string name;
  std::string type;
  std::string domain;

  static std::string normalizedDomain(const std::string& domain);
  bool operator==(const LSKServiceIdentity& other) const;
  bool operator<(const LSKServiceIdentity& other) const;
  std::string description() const;  // "name._x._tcp.local."
};

// What resolving a service gives.
struct LSKResolvedService {
  std::string hostName;
  std::vector<std::string> addresses;  // numeric, IPv6 link-local ones with "%interface"
  std::uint16_t port = 0;
  PFData TXTRecordData;

  bool operator==(const LSKResolvedService& other) const = default;
};

class LSKDiscoveryBackend : public PFObject {
 public:
  struct PublishHandlers {
    // The record is on the network under `publishedName` (another name than
    // asked for after a collision, when renaming is allowed).
    std::function<void(const std::string& publishedName)> didPublish;
    // The record is not published (and will not be); an error dictionary.
    std::function<void(const PFValue::Dictionary& errorDictionary)> didNotPublish;
  };
  // A record on the network for as long as the object lives.
  class Publication {
   public:
    virtual ~Publication() = default;
    // Replaces the record's TXT data in place.
    [[nodiscard]] virtual bool updateTXTRecordData(const PFData& data, PFErrorRef* error) = 0;
  };

  struct BrowseHandlers {
    std::function<void(const LSKServiceIdentity& service, bool moreComing)> didFind;
    std::function<void(const LSKServiceIdentity& service, bool moreComing)> didRemove;
    std::function<void(const PFValue::Dictionary& errorDictionary)> didNotSearch;
  };
  struct ResolveHandlers {
    // Called when the service is first resolved and again whenever what it
    // resolves to changes, for as long as the token lives.
    std::function<void(const LSKResolvedService& service)> didResolve;
    std::function<void(const PFValue::Dictionary& errorDictionary)> didNotResolve;
  };

  // For the log and state dumps ("Avahi", "one-machine folder /path").
  virtual std::string backendName() const = 0;
  // The address a service that listens for connections binds to: every
  // interface where the backend reaches the network, loopback for the folder.
  virtual std::string listenAddress() const = 0;
  // The name a service published with the empty name gets: this computer's.
  virtual std::string defaultServiceName() const = 0;

  virtual std::unique_ptr<Publication> publish(const LSKServiceIdentity& service, std::uint16_t port,
                                               const PFData& TXTRecordData, bool allowRename,
                                               PublishHandlers handlers) = 0;
  virtual PFCancelableRef browse(const std::string& type, const std::string& domain, BrowseHandlers handlers) = 0;
  virtual PFCancelableRef resolve(const LSKServiceIdentity& service, ResolveHandlers handlers) = 0;

  // Book-keeping for the state dump, kept by the network services.
  void notePublished(const LSKServiceIdentity& service, std::uint16_t port);
  void noteStopped(const LSKServiceIdentity& service);
  void noteFailure(const LSKServiceIdentity& service, const PFValue::Dictionary& errorDictionary);
  PFValue::Dictionary stateDictionary() const;

  static std::shared_ptr<LSKDiscoveryBackend> sharedBackend();
  // nullptr makes the next sharedBackend() choose again.
  static void setSharedBackend(std::shared_ptr<LSKDiscoveryBackend> backend);

 private:
  struct Note {
    LSKServiceIdentity service;
    std::uint16_t port = 0;
  };
  std::vector<Note> published_;
  std::vector<PFValue> failures_;
};

// The logger every piece of local-network discovery writes to.
const PFLogger& lsk_discoveryLogger();

// Posts `block` to the main loop unless `alive` has gone by then: the way
// backends deliver handlers on a later turn.
void lsk_postIfAlive(std::weak_ptr<void> alive, std::function<void()> block);
