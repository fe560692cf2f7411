/*
 * Runs one search at a time through a discovery backend and keeps an LSKNetService for each
 * identity found, so a removal hands the delegate the same object that the find did. search_ marks
 * the running search: the backend's callbacks do nothing while it is null.
 */
#include "platform/lessonarykit/discovery/LSKNetServiceBrowser.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/discovery/LSKNetServicesError.h"

LSKNetServiceBrowser::LSKNetServiceBrowser(std::shared_ptr<LSKDiscoveryBackend> backend)
    : backend_(backend ? std::move(backend) : LSKDiscoveryBackend::sharedBackend()) {
  PF_ASSERT_MAIN_THREAD();
}

LSKNetServiceBrowser::~LSKNetServiceBrowser() = default;

void LSKNetServiceBrowser::searchForServicesOfTypeInDomain(const std::string& type, const std::string& domain) {
  PF_ASSERT_MAIN_THREAD();
  std::weak_ptr<LSKNetServiceBrowser> weak = weakAs<LSKNetServiceBrowser>();
  // The running search and its services stay untouched; only the new request is refused.
  if (search_) {
    PFRunLoop::main().performBlock([weak] {
      auto self = weak.lock();
      if (!self) return;
      if (auto delegate = self->delegate_.lock())
        delegate->netServiceBrowserDidNotSearch(
            *self, LSKNetServicesErrorDictionary(LSKNetServicesActivityInProgress, "The browser is searching already."));
    });
    return;
  }
  PFRunLoop::main().performBlock([weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate_.lock()) delegate->netServiceBrowserWillSearch(*self);
  });
  LSKDiscoveryBackend::BrowseHandlers handlers;
  handlers.didFind = [weak](const LSKServiceIdentity& found, bool moreComing) {
    auto self = weak.lock();
    if (!self || !self->search_) return;
    // A first find creates the entry, a repeated one reuses its object. The service gets this
    // browser's backend, so it resolves where it was found.
    auto& service = self->services_[found];
    if (!service) service = std::make_shared<LSKNetService>(found.domain, found.type, found.name, self->backend_);
    // The delegate may call stop(), which clears services_ and leaves the reference dangling; this
    // copy keeps the service alive through the call.
    auto keep = service;
    if (auto delegate = self->delegate_.lock()) delegate->netServiceBrowserDidFindService(*self, keep, moreComing);
  };
  handlers.didRemove = [weak](const LSKServiceIdentity& gone, bool moreComing) {
    auto self = weak.lock();
    if (!self || !self->search_) return;
    auto it = self->services_.find(gone);
    if (it == self->services_.end()) return;
    auto service = it->second;
    // Erased before the delegate is told, so a find of the same identity later makes a new object.
    self->services_.erase(it);
    if (auto delegate = self->delegate_.lock()) delegate->netServiceBrowserDidRemoveService(*self, service, moreComing);
  };
  handlers.didNotSearch = [weak](const PFValue::Dictionary& errorDictionary) {
    auto self = weak.lock();
    if (!self || !self->search_) return;
    lsk_discoveryLogger().error("Browsing for services failed: %{public}@",
                   LSKNetServicesErrorFromDictionary(errorDictionary)->verboseDescription());
    // Cleared first, so the delegate can start a new search from its callback. The services found
    // are dropped without removal messages.
    self->search_.reset();
    self->services_.clear();
    if (auto delegate = self->delegate_.lock()) delegate->netServiceBrowserDidNotSearch(*self, errorDictionary);
  };
  search_ = backend_->browse(type, domain, std::move(handlers));
}

void LSKNetServiceBrowser::stop() {
  PF_ASSERT_MAIN_THREAD();
  // Without a running search there is no stop message either.
  if (!search_) return;
  search_.reset();
  // The delegate gets one stop message, not a removal for each service.
  services_.clear();
  std::weak_ptr<LSKNetServiceBrowser> weak = weakAs<LSKNetServiceBrowser>();
  PFRunLoop::main().performBlock([weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate_.lock()) delegate->netServiceBrowserDidStopSearch(*self);
  });
}
