#pragma once
// One DNS-SD service instance: published by this process, or found by a
// browser and resolved to its host, addresses, port and TXT record. It goes
// through a discovery backend (LSKDiscoveryBackend::sharedBackend() unless one
// is given).
//
// Publishing with LSKNetServiceListenForConnections listens on the service's
// port (0 picks a free one, which port() then tells) at the backend's listen
// address and hands every accepted connection to the delegate. Without
// LSKNetServiceNoAutoRename a name already taken is replaced by the next free
// "name #N" (name() tells which); with it the collision fails the publication.
// The empty name publishes under this computer's name. Every failure reaches
// the delegate's netServiceDidNotPublish / netServiceDidNotResolve, and the
// log; the service is then stopped and is not retried.
//
// Main-thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/discovery/LSKDiscoveryBackend.h"
#include "platform/lessonarykit/discovery/LSKNetServiceDelegate.h"

enum LSKNetServiceOptions : unsigned {
  LSKNetServiceNoAutoRename = 1u << 0,
  LSKNetServiceListenForConnections = 1u << 1,
  // With LSKNetServiceListenForConnections: when the service's port cannot
  // be listened on (another process holds it), listen on a free port and
  // publish that one, so that whoever resolves the service still reaches it.
  LSKNetServiceListenOnFreePortWhenTaken = 1u << 2,
};

class KXTTCPListener;

class LSKNetService : public PFObject {
 public:
  // For publishing: `port` is the port to publish (or listen on).
  LSKNetService(std::string domain, std::string type, std::string name, int port,
                std::shared_ptr<LSKDiscoveryBackend> backend = nullptr);
  // For resolving a service found by a browser or known by name.
  LSKNetService(std::string domain, std::string type, std::string name,
                std::shared_ptr<LSKDiscoveryBackend> backend = nullptr);
  ~LSKNetService() override;

  void setDelegate(std::weak_ptr<LSKNetServiceDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<LSKNetServiceDelegate> delegate() const { return delegate_.lock(); }

  const std::string& domain() const { return domain_; }
  const std::string& type() const { return type_; }
  // After a publication: the name it went out under.
  const std::string& name() const { return name_; }
  // -1 until known.
  int port() const { return port_; }
  // After resolving.
  const std::string& hostName() const { return hostName_; }
  const std::vector<std::string>& addresses() const { return addresses_; }

  const PFData& TXTRecordData() const { return TXTRecordData_; }
  // Sets the TXT record, and replaces it on the network while published.
  // Fails for bytes that are not a TXT record (LSKTXTRecord).
  [[nodiscard]] bool setTXTRecordData(const PFData& data, PFErrorRef* error = nullptr);

  void publish() { publishWithOptions(0); }
  void publishWithOptions(unsigned options);
  bool isPublishing() const { return publication_ != nullptr; }
  bool isPublished() const { return published_; }
  // Ends publishing (the record leaves the network, the listener closes) and
  // resolving.
  void stop();

  // Resolves once; fails with LSKNetServicesTimeoutError after `seconds`.
  void resolveWithTimeout(double seconds);
  // Reports TXT record changes (netServiceDidUpdateTXTRecordData) until
  // stopMonitoring.
  void startMonitoring();
  void stopMonitoring();

  const std::shared_ptr<LSKDiscoveryBackend>& backend() const { return backend_; }
  std::string description() const override;

 private:
  LSKServiceIdentity identity() const { return {name_, type_, domain_}; }
  void failPublication(PFValue::Dictionary errorDictionary);
  void resolved(const LSKResolvedService& service, bool fromMonitor);
  template <class F>
  void tellDelegate(F&& call);

  std::weak_ptr<LSKNetServiceDelegate> delegate_;
  std::shared_ptr<LSKDiscoveryBackend> backend_;
  std::string domain_;
  std::string type_;
  std::string name_;
  int port_ = -1;
  std::string hostName_;
  std::vector<std::string> addresses_;
  PFData TXTRecordData_;

  std::unique_ptr<LSKDiscoveryBackend::Publication> publication_;
  std::shared_ptr<KXTTCPListener> listener_;
  bool published_ = false;
  PFCancelableRef resolve_;
  PFCancelableRef resolveTimer_;
  PFCancelableRef monitor_;
};
