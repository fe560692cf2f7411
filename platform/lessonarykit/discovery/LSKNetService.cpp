/*
 * Runs one service instance through its discovery backend: publishing it, with a listener if
 * asked, resolving it once, or monitoring it. Each activity is held by a handle (publication_,
 * resolve_, monitor_), and dropping the handle ends it. Backend callbacks hold only a weak
 * reference and look at the handle before reporting, so a late one tells the delegate nothing.
 * Messages about a call the owner has just made go through the main run loop; results that arrive
 * from the backend mostly reach the delegate directly.
 */
#include "platform/lessonarykit/discovery/LSKNetService.h"

#include <cerrno>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/lessonarykit/discovery/LSKNetServicesError.h"
#include "platform/lessonarykit/discovery/LSKServiceNames.h"
#include "platform/lessonarykit/discovery/LSKTXTRecord.h"

namespace {


// Null selects the shared backend, so backend_ can be used without a check once the constructor
// has run, provided sharedBackend() returns one.
std::shared_ptr<LSKDiscoveryBackend> orShared(std::shared_ptr<LSKDiscoveryBackend> backend) {
  return backend ? std::move(backend) : LSKDiscoveryBackend::sharedBackend();
}

}  // namespace

LSKNetService::LSKNetService(std::string domain, std::string type, std::string name, int port,
                             std::shared_ptr<LSKDiscoveryBackend> backend)
    : backend_(orShared(std::move(backend))),
      domain_(std::move(domain)),
      type_(std::move(type)),
      name_(std::move(name)),
      port_(port) {
  PF_ASSERT_MAIN_THREAD();
}

// Port -1 stands for "not known yet". Resolving fills it in; publishing accepts it only together
// with LSKNetServiceListenForConnections.
LSKNetService::LSKNetService(std::string domain, std::string type, std::string name,
                             std::shared_ptr<LSKDiscoveryBackend> backend)
    : LSKNetService(std::move(domain), std::move(type), std::move(name), -1, std::move(backend)) {}

LSKNetService::~LSKNetService() {
  // The stop is noted here because stop() is not called on destruction. The delegate hears
  // nothing: tellDelegate needs a live shared reference, and the last one is gone by now.
  if (publication_) backend_->noteStopped(identity());
  if (listener_) listener_->invalidate();
}

// Hands the call to the main run loop. The block holds the service weakly, so a waiting message
// does not prolong its life, and it looks up the delegate only when it runs: a delegate set in the
// meantime gets the message, one that has gone is skipped.
template <class F>
void LSKNetService::tellDelegate(F&& call) {
  std::weak_ptr<LSKNetService> weak = weakAs<LSKNetService>();
  PFRunLoop::main().performBlock([weak, call = std::forward<F>(call)] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate_.lock()) call(*self, *delegate);
  });
}

bool LSKNetService::setTXTRecordData(const PFData& data, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  // Empty data passes unparsed and clears the record.
  if (!data.empty() && !LSKTXTRecord::dictionaryFromData(data))
    return PFSetError(error, LSKNetServicesErrorFromDictionary(LSKNetServicesErrorDictionary(
                                 LSKNetServicesBadArgumentError, "The data is not a TXT record.")));
  // The live publication is updated first, so when that fails TXTRecordData_ still matches what
  // was last accepted.
  if (publication_ && !publication_->updateTXTRecordData(data, error)) return false;
  TXTRecordData_ = data;
  return true;
}

void LSKNetService::publishWithOptions(unsigned options) {
  PF_ASSERT_MAIN_THREAD();
  // A second call is answered with an error but leaves the running publication alone. It must not
  // go through failPublication, which would tear that publication down.
  if (publication_) {
    tellDelegate([](LSKNetService& self, LSKNetServiceDelegate& delegate) {
      delegate.netServiceDidNotPublish(
          self, LSKNetServicesErrorDictionary(LSKNetServicesActivityInProgress, "The service is publishing already."));
    });
    return;
  }
  tellDelegate([](LSKNetService& self, LSKNetServiceDelegate& delegate) { delegate.netServiceWillPublish(self); });
  // The default name is stored before anything can fail, so every later identity(), in errors and
  // notes too, carries it.
  if (name_.empty()) name_ = backend_->defaultServiceName();
  if (!lsk_isValidServiceType(type_) || !lsk_isValidServiceName(name_))
    return failPublication(LSKNetServicesErrorDictionary(
        LSKNetServicesBadArgumentError, PFFormat("The service type or name of %@ is not valid.", identity().description())));
  // With listening, -1 passes and becomes "any free port" below; without it, -1 fails here. 65535
  // is the highest port accepted, since the value is later cast to 16 bits.
  if (port_ > 65535 || (port_ < 0 && !(options & LSKNetServiceListenForConnections)))
    return failPublication(LSKNetServicesErrorDictionary(
        LSKNetServicesBadArgumentError, PFFormat("The service %@ cannot be published with port %d.", identity().description(), port_)));

  if (options & LSKNetServiceListenForConnections) {
    std::weak_ptr<LSKNetService> weak = weakAs<LSKNetService>();
    // The service owns the listener and the listener keeps this handler, so a strong reference
    // here would be a cycle that keeps both alive.
    auto handler = [weak](std::shared_ptr<KXTRemoteConnection> connection) {
      auto self = weak.lock();
      if (!self) return;
      auto delegate = self->delegate_.lock();
      if (!delegate) return;  // nobody to own it: dropping it closes it
      delegate->netServiceDidAcceptConnection(*self, std::move(connection));
    };
    const auto port = static_cast<unsigned short>(port_ < 0 ? 0 : port_);
    PFErrorRef error;
    std::string address = backend_->listenAddress();
    listener_ = KXTTCPListener::listenForConnectionsOnAddressPort(address, port, nullptr, handler, &error);
    if (!listener_ && address == "::") {
      // No IPv6 on this computer: every IPv4 interface then.
      address = "0.0.0.0";
      listener_ = KXTTCPListener::listenForConnectionsOnAddressPort(address, port, nullptr, handler, &error);
    }
    // Port 0 already asked for a free port, so trying again with 0 would gain nothing. The retry
    // uses the address tried last.
    if (!listener_ && port != 0 && (options & LSKNetServiceListenOnFreePortWhenTaken)) {
      lsk_discoveryLogger().info("The service %{public}@ cannot listen on %{public}@ port %u (%{public}@); listening on a free port",
                                 identity().description(), address, port, PFVerboseDescription(error));
      listener_ = KXTTCPListener::listenForConnectionsOnAddressPort(address, 0, nullptr, handler, &error);
    }
    if (!listener_)
      return failPublication(LSKNetServicesErrorDictionary(
          LSKNetServicesUnknownError, PFFormat("Could not listen for connections on %@ port %u.", address, port), error));
    // This must come before the publication, which has to carry the port really bound: a port_ of
    // -1 listens on 0 and takes the listener's number here.
    port_ = listener_->port();
  }

  std::weak_ptr<LSKNetService> weak = weakAs<LSKNetService>();
  LSKDiscoveryBackend::PublishHandlers handlers;
  // publication_ is set only when publish() returns, so a backend has to report after that; a
  // report made from inside the call would be ignored.
  handlers.didPublish = [weak](const std::string& publishedName) {
    auto self = weak.lock();
    if (!self || !self->publication_) return;
    if (publishedName != self->name_) {
      lsk_discoveryLogger().info("The service %{public}@ is published as \"%{public}@\"", self->identity().description(), publishedName);
      // identity() is built from name_, so the old name is noted as stopped before name_ changes.
      // If "Room" is taken and goes out as "Room #2", "Room" is noted stopped and "Room #2"
      // published.
      self->backend_->noteStopped(self->identity());
      self->name_ = publishedName;
    }
    self->published_ = true;
    self->backend_->notePublished(self->identity(), static_cast<std::uint16_t>(self->port_));
    if (auto delegate = self->delegate_.lock()) delegate->netServiceDidPublish(*self);
  };
  handlers.didNotPublish = [weak](const PFValue::Dictionary& errorDictionary) {
    if (auto self = weak.lock(); self && self->publication_) self->failPublication(errorDictionary);
  };
  publication_ = backend_->publish(identity(), static_cast<std::uint16_t>(port_), TXTRecordData_,
                                   !(options & LSKNetServiceNoAutoRename), std::move(handlers));
}

// The common end of a failed publication, reached both before publication_ exists and from the
// backend's callback. It clears publication and listener, so publishWithOptions can be called
// again. The dictionary is taken by value because dropping publication_ may destroy what the
// backend's reference points to.
void LSKNetService::failPublication(PFValue::Dictionary errorDictionary) {
  const auto error = LSKNetServicesErrorFromDictionary(errorDictionary);
  lsk_discoveryLogger().error("The service %{public}@ was not published: %{public}@", identity().description(),
                 error->verboseDescription());
  backend_->noteStopped(identity());
  backend_->noteFailure(identity(), errorDictionary);
  publication_.reset();
  published_ = false;
  if (listener_) listener_->invalidate();
  listener_.reset();
  tellDelegate([errorDictionary](LSKNetService& self, LSKNetServiceDelegate& delegate) {
    delegate.netServiceDidNotPublish(self, errorDictionary);
  });
}

void LSKNetService::stop() {
  PF_ASSERT_MAIN_THREAD();
  // Remembered before the handles are dropped, since afterwards nothing shows whether there was
  // something to stop. Monitoring does not count and goes on; stopMonitoring ends it.
  const bool active = publication_ || resolve_;
  if (publication_) backend_->noteStopped(identity());
  publication_.reset();
  published_ = false;
  if (listener_) listener_->invalidate();
  listener_.reset();
  resolve_.reset();
  resolveTimer_.reset();
  if (active)
    tellDelegate([](LSKNetService& self, LSKNetServiceDelegate& delegate) { delegate.netServiceDidStop(self); });
}

void LSKNetService::resolveWithTimeout(double seconds) {
  PF_ASSERT_MAIN_THREAD();
  if (resolve_) {
    tellDelegate([](LSKNetService& self, LSKNetServiceDelegate& delegate) {
      delegate.netServiceDidNotResolve(
          self, LSKNetServicesErrorDictionary(LSKNetServicesActivityInProgress, "The service is resolving already."));
    });
    return;
  }
  tellDelegate([](LSKNetService& self, LSKNetServiceDelegate& delegate) { delegate.netServiceWillResolve(self); });
  std::weak_ptr<LSKNetService> weak = weakAs<LSKNetService>();
  // Shared by the backend's failure and the timer. Whichever comes first clears resolve_, and the
  // other then finds it null and does nothing, so one resolve gives one failure message.
  auto fail = [weak](const PFValue::Dictionary& errorDictionary) {
    auto self = weak.lock();
    if (!self || !self->resolve_) return;
    self->resolve_.reset();
    self->resolveTimer_.reset();
    if (auto delegate = self->delegate_.lock()) delegate->netServiceDidNotResolve(*self, errorDictionary);
  };
  LSKDiscoveryBackend::ResolveHandlers handlers;
  handlers.didResolve = [weak](const LSKResolvedService& service) {
    if (auto self = weak.lock()) self->resolved(service, false);
  };
  handlers.didNotResolve = fail;
  resolve_ = backend_->resolve(identity(), std::move(handlers));
  resolveTimer_ = PFRunLoop::main().scheduleTimer(seconds, [fail] {
    fail(LSKNetServicesErrorDictionary(LSKNetServicesTimeoutError, "The service did not resolve in time."));
  });
}

// Takes over a result from either the single resolve or the monitor. The TXT comparison has to
// precede the assignments, which overwrite the old record.
void LSKNetService::resolved(const LSKResolvedService& service, bool fromMonitor) {
  const bool TXTChanged = service.TXTRecordData != TXTRecordData_;
  hostName_ = service.hostName;
  // A result without addresses keeps those already known.
  if (!service.addresses.empty()) addresses_ = service.addresses;
  port_ = service.port;
  TXTRecordData_ = service.TXTRecordData;
  if (!fromMonitor) {
    if (!resolve_) return;
    // Cleared before the delegate is called, so the delegate can start another resolve from inside
    // the callback without getting the "in progress" error.
    resolve_.reset();
    resolveTimer_.reset();
    if (auto delegate = delegate_.lock()) delegate->netServiceDidResolveAddress(*this);
    return;
  }
  // While monitoring, a new host, address or port is stored silently; only a changed TXT record is
  // reported. A first report that equals the record already held is therefore no change.
  if (TXTChanged)
    if (auto delegate = delegate_.lock()) delegate->netServiceDidUpdateTXTRecordData(*this, TXTRecordData_);
}

// Independent of resolveWithTimeout: both can run at once, and this one has no time limit. Calling
// it again while monitoring does nothing.
void LSKNetService::startMonitoring() {
  PF_ASSERT_MAIN_THREAD();
  if (monitor_) return;
  std::weak_ptr<LSKNetService> weak = weakAs<LSKNetService>();
  LSKDiscoveryBackend::ResolveHandlers handlers;
  handlers.didResolve = [weak](const LSKResolvedService& service) {
    if (auto self = weak.lock(); self && self->monitor_) self->resolved(service, true);
  };
  handlers.didNotResolve = [weak](const PFValue::Dictionary& errorDictionary) {
    auto self = weak.lock();
    if (!self || !self->monitor_) return;
    lsk_discoveryLogger().error("Monitoring the service %{public}@ failed: %{public}@", self->identity().description(),
                   LSKNetServicesErrorFromDictionary(errorDictionary)->verboseDescription());
    // A failure ends the monitoring, so startMonitoring has to be called again to resume. The
    // delegate gets the same message as for a failed single resolve.
    self->monitor_.reset();
    if (auto delegate = self->delegate_.lock()) delegate->netServiceDidNotResolve(*self, errorDictionary);
  };
  monitor_ = backend_->resolve(identity(), std::move(handlers));
}

void LSKNetService::stopMonitoring() {
  PF_ASSERT_MAIN_THREAD();
  monitor_.reset();
}

std::string LSKNetService::description() const {
  return PFFormat("<%@: %@ port %d>", className(), identity().description(), port_);
}
