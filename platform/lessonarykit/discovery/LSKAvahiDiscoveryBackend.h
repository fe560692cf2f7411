#pragma once
// DNS-SD through the Avahi daemon (libavahi-client over the system bus),
// driven by the main run loop.
//
// - make() connects and fails at once when no Avahi daemon answers; that is
//   how the shared backend decides between Avahi and the one-machine folder.
// - Publications are entry groups. Until the daemon's server runs (host name
//   established) they wait; when the daemon has to pick a new host name they
//   are withdrawn and put back. A name already taken on the network (or by
//   another publication of this daemon) is a collision: renamed "name #2"
//   when renaming is allowed, otherwise the publication fails with
//   LSKNetServicesCollisionError.
// - When the connection to the daemon is lost every publication, browse and
//   resolve fails with an error dictionary; nothing is retried.
// - Browsing reports each service once, however many interfaces and
//   protocols it is seen on; resolving reports again when the TXT record,
//   address or port change.

#include <memory>

#include "platform/lessonarykit/discovery/LSKDiscoveryBackend.h"

class LSKAvahiDiscoveryBackend : public LSKDiscoveryBackend {
 public:
  static std::shared_ptr<LSKAvahiDiscoveryBackend> make(PFErrorRef* error);
  ~LSKAvahiDiscoveryBackend() override;

  // The daemon's server runs: publications go out now rather than later.
  bool isServerRunning() const;

  std::string backendName() const override { return "Avahi"; }
  std::string listenAddress() const override { return "::"; }
  std::string defaultServiceName() const override;

  std::unique_ptr<Publication> publish(const LSKServiceIdentity& service, std::uint16_t port,
                                       const PFData& TXTRecordData, bool allowRename,
                                       PublishHandlers handlers) override;
  PFCancelableRef browse(const std::string& type, const std::string& domain, BrowseHandlers handlers) override;
  PFCancelableRef resolve(const LSKServiceIdentity& service, ResolveHandlers handlers) override;

  struct Impl;
  LSKAvahiDiscoveryBackend();

 private:
  std::shared_ptr<Impl> impl_;
};
