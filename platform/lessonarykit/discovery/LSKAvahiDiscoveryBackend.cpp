/*
 * Publishes, browses and resolves network services through one connection to the Avahi daemon.
 * make() loads the library and opens the client; each operation is then an object that shares the
 * Impl, registers itself in its set of users and is started right after construction. Avahi's
 * callbacks arrive with raw pointers to the Impl or to an operation, update its state and hand
 * results to lsk_postIfAlive instead of calling the handlers directly. Nothing here takes a lock:
 * make() and the calls that start or change an operation assert the main thread.
 */
#include "platform/lessonarykit/discovery/LSKAvahiDiscoveryBackend.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <net/if.h>

#include <map>
#include <set>
#include <string>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLoadedLibrary.h"
#include "platform/foundation/PFLogger.h"
#include "platform/lessonarykit/discovery/LSKNetServicesError.h"
#include "platform/lessonarykit/discovery/LSKServiceNames.h"
#include "platform/lessonarykit/discovery/detail/LSKAvahiPoll.h"

namespace {

// Avahi's client library and the ones it brings (D-Bus, systemd's, their
// compression and crypto libraries) are loaded when a program first
// publishes or browses, not at every program's start: the tool never does.
// Once for the process, never unloaded.
struct AvahiLibrary {
  decltype(&avahi_address_snprint) address_snprint = nullptr;
  decltype(&avahi_client_errno) client_errno = nullptr;
  decltype(&avahi_client_free) client_free = nullptr;
  decltype(&avahi_client_get_host_name) client_get_host_name = nullptr;
  decltype(&avahi_client_get_state) client_get_state = nullptr;
  decltype(&avahi_client_new) client_new = nullptr;
  decltype(&avahi_entry_group_add_service_strlst) entry_group_add_service_strlst = nullptr;
  decltype(&avahi_entry_group_commit) entry_group_commit = nullptr;
  decltype(&avahi_entry_group_free) entry_group_free = nullptr;
  decltype(&avahi_entry_group_get_client) entry_group_get_client = nullptr;
  decltype(&avahi_entry_group_new) entry_group_new = nullptr;
  decltype(&avahi_entry_group_reset) entry_group_reset = nullptr;
  decltype(&avahi_entry_group_update_service_txt_strlst) entry_group_update_service_txt_strlst = nullptr;
  decltype(&avahi_service_browser_free) service_browser_free = nullptr;
  decltype(&avahi_service_browser_new) service_browser_new = nullptr;
  decltype(&avahi_service_resolver_free) service_resolver_free = nullptr;
  decltype(&avahi_service_resolver_new) service_resolver_new = nullptr;
  decltype(&avahi_strerror) strerror = nullptr;
  decltype(&avahi_string_list_free) string_list_free = nullptr;
  decltype(&avahi_string_list_parse) string_list_parse = nullptr;
  decltype(&avahi_string_list_serialize) string_list_serialize = nullptr;
  // Why it could not be loaded; empty once it is.
  std::string problem;
};

// The load is tried once and its outcome kept, so after a failure each later call sees the same
// problem text. The function pointers may be used only when that text is empty, which make()
// checks before anything else. A function added to the struct needs a bind line here as well.
const AvahiLibrary& avahi() {
  static const AvahiLibrary library = [] {
    AvahiLibrary library;
    // The client library names the common one, whose functions it finds too.
    PFLoadedLibrary loaded("libavahi-client.so.3");
    loaded.bind(library.address_snprint, "avahi_address_snprint");
    loaded.bind(library.client_errno, "avahi_client_errno");
    loaded.bind(library.client_free, "avahi_client_free");
    loaded.bind(library.client_get_host_name, "avahi_client_get_host_name");
    loaded.bind(library.client_get_state, "avahi_client_get_state");
    loaded.bind(library.client_new, "avahi_client_new");
    loaded.bind(library.entry_group_add_service_strlst, "avahi_entry_group_add_service_strlst");
    loaded.bind(library.entry_group_commit, "avahi_entry_group_commit");
    loaded.bind(library.entry_group_free, "avahi_entry_group_free");
    loaded.bind(library.entry_group_get_client, "avahi_entry_group_get_client");
    loaded.bind(library.entry_group_new, "avahi_entry_group_new");
    loaded.bind(library.entry_group_reset, "avahi_entry_group_reset");
    loaded.bind(library.entry_group_update_service_txt_strlst, "avahi_entry_group_update_service_txt_strlst");
    loaded.bind(library.service_browser_free, "avahi_service_browser_free");
    loaded.bind(library.service_browser_new, "avahi_service_browser_new");
    loaded.bind(library.service_resolver_free, "avahi_service_resolver_free");
    loaded.bind(library.service_resolver_new, "avahi_service_resolver_new");
    loaded.bind(library.strerror, "avahi_strerror");
    loaded.bind(library.string_list_free, "avahi_string_list_free");
    loaded.bind(library.string_list_parse, "avahi_string_list_parse");
    loaded.bind(library.string_list_serialize, "avahi_string_list_serialize");
    library.problem = loaded.problem();
    return library;
  }();
  return library;
}

// Needs the loaded library for the error text, so the failure to load it is reported in make()
// without this function.
PFValue::Dictionary avahiFailure(long code, const std::string& what, int avahiError) {
  return LSKNetServicesErrorDictionary(code, what + ": " + avahi().strerror(avahiError));
}

// A null domain asks Avahi for its default domain. Otherwise the result points into `domain`,
// which must outlive the Avahi call; the callers pass strings that are members of the operation.
const char* domainArgument(const std::string& domain) {
  return LSKServiceIdentity::normalizedDomain(domain) == "local." ? nullptr : domain.c_str();
}

// The TXT bytes as Avahi's list (nullptr for none).
AvahiStringList* stringList(const PFData& data) {
  // Null comes back both for an empty record and for bytes that do not parse, so a caller that
  // must tell them apart has to look at the data too. The caller frees the list.
  AvahiStringList* list = nullptr;
  if (!data.empty() && avahi().string_list_parse(data.data(), data.size(), &list) < 0) return nullptr;
  return list;
}

PFData bytesOf(AvahiStringList* list) {
  // The first call, without a buffer, only measures; the second writes into a buffer of exactly
  // that size.
  const std::size_t size = avahi().string_list_serialize(list, nullptr, 0);
  PFData data(size);
  if (size) avahi().string_list_serialize(list, data.data(), size);
  return data;
}

// Anything that lives on the client: told when the server restarts or the
// connection is lost.
class ClientUser {
 public:
  virtual ~ClientUser() = default;
  // Empty by default: only publications act on a restart, as they have to register their entries
  // again. A lost connection concerns every user, so clientFailed has no default.
  virtual void serverRunning() {}
  virtual void serverReset() {}
  virtual void clientFailed(int avahiError) = 0;
};

}  // namespace

// The connection and its last known state, shared by the backend and its operations. Since each
// operation holds a shared_ptr to it, the client outlives the Avahi objects made on it, even when
// the backend itself is released first.
struct LSKAvahiDiscoveryBackend::Impl {
  LSKAvahiPoll poll;
  AvahiClient* client = nullptr;
  AvahiClientState state = AVAHI_CLIENT_CONNECTING;
  // Set once and not cleared: after a failure the client is not reopened, and an operation started
  // later fails at once with the stored code.
  bool failed = false;
  int failure = 0;
  // Not owned. An operation adds itself in its constructor and must remove itself before it goes,
  // or clientCallback would call a dead object.
  std::set<ClientUser*> users;

  ~Impl() {
    // The client is freed here in the body, while `poll`, whose API it was created with, still
    // exists; members are destroyed only afterwards.
    if (client) avahi().client_free(client);
  }

  static void clientCallback(AvahiClient* client, AvahiClientState state, void* userdata) {
    auto* impl = static_cast<Impl*>(userdata);
    if (!impl->client) impl->client = client;  // called from inside avahi_client_new
    impl->state = state;
    // Iterates over a copy, because a user's reaction may add or remove users. Testing each one
    // against the live set before the call skips those removed in the meantime.
    std::vector<ClientUser*> users(impl->users.begin(), impl->users.end());
    switch (state) {
      case AVAHI_CLIENT_S_RUNNING:
        for (auto* user : users)
          if (impl->users.count(user)) user->serverRunning();
        break;
      case AVAHI_CLIENT_S_COLLISION:
      // In both states the daemon is settling its host name and the services must be withdrawn;
      // they are registered again when it reports running.
      case AVAHI_CLIENT_S_REGISTERING:
        for (auto* user : users)
          if (impl->users.count(user)) user->serverReset();
        break;
      case AVAHI_CLIENT_FAILURE:
        impl->failed = true;
        impl->failure = avahi().client_errno(client);
        lsk_discoveryLogger().error("The connection to the Avahi daemon failed: %{public}@", std::string(avahi().strerror(impl->failure)));
        for (auto* user : users)
          if (impl->users.count(user)) user->clientFailed(impl->failure);
        break;
      case AVAHI_CLIENT_CONNECTING:
        break;
    }
  }
};

namespace {

using Impl = LSKAvahiDiscoveryBackend::Impl;

// One published service. add() registers it as soon as the daemon runs, groupCallback hears the
// outcome, and a name collision leads through collided() back to add() with another name. A daemon
// restart clears added_ so that the next running state registers it again; fail() ends the
// publication for good.
class AvahiPublication final : public LSKDiscoveryBackend::Publication, public ClientUser {
 public:
  AvahiPublication(std::shared_ptr<Impl> impl, LSKServiceIdentity service, std::uint16_t port, PFData txt,
                   bool allowRename, LSKDiscoveryBackend::PublishHandlers handlers)
      : impl_(std::move(impl)),
        service_(std::move(service)),
        port_(port),
        txt_(std::move(txt)),
        allowRename_(allowRename),
        handlers_(std::move(handlers)) {
    impl_->users.insert(this);
  }

  // Leaves the set of users first, then frees the group, which withdraws the service. group_ is
  // null here if fail() has already freed it or the client has failed.
  ~AvahiPublication() override {
    impl_->users.erase(this);
    if (group_) avahi().entry_group_free(group_);
  }

  void start() {
    if (impl_->failed) return clientFailed(impl_->failure);
    // If the daemon is not running yet, nothing is lost: serverRunning() calls add() later.
    if (impl_->state == AVAHI_CLIENT_S_RUNNING) add();
  }

  [[nodiscard]] bool updateTXTRecordData(const PFData& data, PFErrorRef* error) override {
    PF_ASSERT_MAIN_THREAD();
    if (done_) return PFSetError(error, LSKNetServicesErrorFromDictionary(LSKNetServicesErrorDictionary(
                                            LSKNetServicesInvalidError, "The publication has failed.")));
    AvahiStringList* list = stringList(data);
    // The DNS-SD form of an empty record is a single zero byte, which rightly parses to a null
    // list, so it is let through. Any other non-empty data without a list is unreadable.
    if (!data.empty() && !list && data != PFData{0})
      return PFSetError(error, LSKNetServicesErrorFromDictionary(LSKNetServicesErrorDictionary(
                                   LSKNetServicesBadArgumentError, "The TXT record is not readable.")));
    // Kept even when nothing is registered at the moment, because add() builds the record from
    // txt_ the next time it runs.
    txt_ = data;
    int result = 0;
    // The update has to name the entry just as add() registered it, with the same interface,
    // protocol, type and domain. service_.name is the current name, after any renaming.
    if (group_ && added_)
      result = avahi().entry_group_update_service_txt_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                           static_cast<AvahiPublishFlags>(0), service_.name.c_str(),
                                                           service_.type.c_str(), domainArgument(service_.domain), list);
    avahi().string_list_free(list);
    if (result < 0)
      return PFSetError(error, LSKNetServicesErrorFromDictionary(
                                   avahiFailure(LSKNetServicesUnknownError, "The TXT record could not be replaced", result)));
    return true;
  }

  void serverRunning() override {
    // added_ keeps a repeated running state from registering the service twice.
    if (!done_ && !added_) add();
  }
  void serverReset() override {
    // A reset empties the group but keeps it, so add() can fill the same group again.
    if (group_) avahi().entry_group_reset(group_);
    added_ = false;
  }
  void clientFailed(int avahiError) override {
    // Cleared before fail(), which would otherwise free the group itself.
    group_ = nullptr;  // freed with the client
    fail(avahiFailure(LSKNetServicesUnknownError, "The Avahi daemon is not reachable", avahiError));
  }

 private:
  static void groupCallback(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
    auto* self = static_cast<AvahiPublication*>(userdata);
    // Avahi can report the first state before avahi_entry_group_new has returned, when add() has
    // not stored the group yet.
    if (!self->group_) self->group_ = group;
    switch (state) {
      case AVAHI_ENTRY_GROUP_ESTABLISHED: {
        // Name and handlers are copied, so the posted call does not touch this object. The name
        // may differ from the one asked for. After a daemon restart the group is established
        // again, and didPublish is called again.
        const std::string name = self->service_.name;
        auto handlers = self->handlers_;
        lsk_postIfAlive(self->alive_, [handlers, name] {
          if (handlers.didPublish) handlers.didPublish(name);
        });
        break;
      }
      case AVAHI_ENTRY_GROUP_COLLISION:
        self->collided();
        break;
      case AVAHI_ENTRY_GROUP_FAILURE:
        // The error code is read through the group while it still exists; the argument is
        // evaluated before fail() frees the group.
        self->fail(avahiFailure(LSKNetServicesUnknownError, "The service could not be published",
                                avahi().client_errno(avahi().entry_group_get_client(group))));
        break;
      case AVAHI_ENTRY_GROUP_UNCOMMITED:
      case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
  }

  // Reached from groupCallback when another host holds the name, and straight from add() when
  // Avahi refuses it at once. Without leave to rename, the first collision is final.
  void collided() {
    if (!allowRename_)
      return fail(LSKNetServicesErrorDictionary(LSKNetServicesCollisionError,
                                                "Another service on the network uses the name " + service_.description()));
    service_.name = lsk_alternativeServiceName(service_.name);
    lsk_discoveryLogger().info("Service name collision, renaming to %{public}@", service_.name);
    // The group still holds the entry under the old name, which has to go before add() puts in the
    // new one.
    if (group_) avahi().entry_group_reset(group_);
    added_ = false;
    // Bounds the loop between add() and collided(). Up to 64 new names are tried; the next
    // collision raises the count to 65 and ends the publication. The count covers the whole life
    // of the object, restarts included.
    if (++renames_ > 64) return fail(LSKNetServicesErrorDictionary(LSKNetServicesCollisionError, "No free name was found."));
    add();
  }

  void add() {
    if (done_) return;
    // Made once and reused after each reset, since serverReset() and collided() empty the group
    // but do not free it.
    if (!group_) group_ = avahi().entry_group_new(impl_->client, groupCallback, this);
    if (!group_)
      return fail(avahiFailure(LSKNetServicesUnknownError, "The service could not be published",
                               avahi().client_errno(impl_->client)));
    AvahiStringList* list = stringList(txt_);
    const int added = avahi().entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                           static_cast<AvahiPublishFlags>(0), service_.name.c_str(),
                                                           service_.type.c_str(), domainArgument(service_.domain),
                                                           nullptr, port_, list);
    avahi().string_list_free(list);
    if (added == AVAHI_ERR_COLLISION) return collided();
    if (added < 0) return fail(avahiFailure(LSKNetServicesBadArgumentError, "The service could not be published", added));
    // Entries are not announced before the commit, and its success only means that registration
    // has begun. Whether the name is accepted comes later, through groupCallback.
    const int committed = avahi().entry_group_commit(group_);
    if (committed < 0)
      return fail(avahiFailure(LSKNetServicesUnknownError, "The service could not be published", committed));
    added_ = true;
  }

  void fail(PFValue::Dictionary failure) {
    // Several paths can report a failure for the same publication; the flag lets just the first
    // reach didNotPublish and stops add() and TXT updates from then on.
    if (done_) return;
    done_ = true;
    if (group_) {
      avahi().entry_group_free(group_);
      group_ = nullptr;
    }
    auto handlers = handlers_;
    lsk_postIfAlive(alive_, [handlers, failure] {
      if (handlers.didNotPublish) handlers.didNotPublish(failure);
    });
  }

  std::shared_ptr<Impl> impl_;
  LSKServiceIdentity service_;
  std::uint16_t port_;
  PFData txt_;
  bool allowRename_;
  LSKDiscoveryBackend::PublishHandlers handlers_;
  AvahiEntryGroup* group_ = nullptr;
  bool added_ = false;
  bool done_ = false;
  int renames_ = 0;
  // Goes with every posted handler call as the sign that this object still exists.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// One running search. Avahi reports a service separately for each interface and protocol it is
// seen on; seen_ counts these sightings, so the handlers hear of the first one and of the loss of
// the last.
class AvahiBrowse final : public PFCancelable, public ClientUser {
 public:
  AvahiBrowse(std::shared_ptr<Impl> impl, std::string type, std::string domain, LSKDiscoveryBackend::BrowseHandlers handlers)
      : impl_(std::move(impl)), type_(std::move(type)), domain_(std::move(domain)), handlers_(std::move(handlers)) {
    impl_->users.insert(this);
  }
  ~AvahiBrowse() override { cancel(); }

  void start() {
    if (impl_->failed) return clientFailed(impl_->failure);
    // Unspecified interface and protocol search all networks over IPv4 and IPv6. `this` goes along
    // as a raw pointer, so the browser must be freed before the object goes, which cancel() sees
    // to.
    browser_ = avahi().service_browser_new(impl_->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.c_str(),
                                         domainArgument(domain_), static_cast<AvahiLookupFlags>(0), callback, this);
    if (!browser_) failed(avahiFailure(LSKNetServicesBadArgumentError, "Browsing could not start",
                                       avahi().client_errno(impl_->client)));
  }

  void cancel() override {
    // Makes a second call harmless: the destructor calls cancel() too, after the owner may already
    // have done so.
    if (cancelled_) return;
    cancelled_ = true;
    impl_->users.erase(this);
    // Handler calls posted earlier may still be waiting; giving up the token marks their owner as
    // gone.
    alive_.reset();
    if (browser_) avahi().service_browser_free(browser_);
    browser_ = nullptr;
  }

  void clientFailed(int avahiError) override {
    browser_ = nullptr;  // freed with the client
    failed(avahiFailure(LSKNetServicesUnknownError, "The Avahi daemon is not reachable", avahiError));
  }

 private:
  static void callback(AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char* name,
                       const char* type, const char* domain, AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<AvahiBrowse*>(userdata);
    if (self->cancelled_) return;
    auto handlers = self->handlers_;
    switch (event) {
      case AVAHI_BROWSER_NEW: {
        // Built inside the cases that need it, because Avahi passes null names with events that
        // are not about a service.
        LSKServiceIdentity service{name, type, LSKServiceIdentity::normalizedDomain(domain)};
        // Seen over IPv4 and IPv6 on one interface, a service arrives twice: the count goes to 1,
        // which posts didFind, and then to 2, which posts nothing.
        if (++self->seen_[service] == 1)
          lsk_postIfAlive(self->alive_, [handlers, service] {
            if (handlers.didFind) handlers.didFind(service, false);
          });
        break;
      }
      case AVAHI_BROWSER_REMOVE: {
        LSKServiceIdentity service{name, type, LSKServiceIdentity::normalizedDomain(domain)};
        auto it = self->seen_.find(service);
        // From a count of 2, the first removal leaves 1 and stops here; the second reaches 0,
        // drops the entry and posts didRemove. A removal for a service not in the map is ignored.
        if (it == self->seen_.end() || --it->second > 0) break;
        self->seen_.erase(it);
        lsk_postIfAlive(self->alive_, [handlers, service] {
          if (handlers.didRemove) handlers.didRemove(service, false);
        });
        break;
      }
      case AVAHI_BROWSER_FAILURE:
        self->failed(avahiFailure(LSKNetServicesUnknownError, "Browsing failed", avahi().client_errno(self->impl_->client)));
        break;
      case AVAHI_BROWSER_ALL_FOR_NOW:
      case AVAHI_BROWSER_CACHE_EXHAUSTED:
        break;
    }
  }

  // Only reports the failure. A browser that still exists is left for cancel() to free.
  void failed(PFValue::Dictionary failure) {
    auto handlers = handlers_;
    lsk_postIfAlive(alive_, [handlers, failure] {
      if (handlers.didNotSearch) handlers.didNotSearch(failure);
    });
  }

  std::shared_ptr<Impl> impl_;
  std::string type_;
  std::string domain_;
  LSKDiscoveryBackend::BrowseHandlers handlers_;
  AvahiServiceBrowser* browser_ = nullptr;
  std::map<LSKServiceIdentity, int> seen_;
  bool cancelled_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Resolves one service to host, port, TXT record and address. The resolver stays open after its
// first answer, so didResolve can be called again whenever the answer changes, until cancel().
class AvahiResolve final : public PFCancelable, public ClientUser {
 public:
  AvahiResolve(std::shared_ptr<Impl> impl, LSKServiceIdentity service, LSKDiscoveryBackend::ResolveHandlers handlers)
      : impl_(std::move(impl)), service_(std::move(service)), handlers_(std::move(handlers)) {
    impl_->users.insert(this);
  }
  ~AvahiResolve() override { cancel(); }

  void start() {
    if (impl_->failed) return clientFailed(impl_->failure);
    // The second unspecified protocol is the one for the address, so either an IPv4 or an IPv6
    // address may come back.
    resolver_ = avahi().service_resolver_new(impl_->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, service_.name.c_str(),
                                           service_.type.c_str(), domainArgument(service_.domain), AVAHI_PROTO_UNSPEC,
                                           static_cast<AvahiLookupFlags>(0), callback, this);
    if (!resolver_)
      failed(avahiFailure(LSKNetServicesBadArgumentError, "Resolving could not start", avahi().client_errno(impl_->client)));
  }

  void cancel() override {
    if (cancelled_) return;
    cancelled_ = true;
    impl_->users.erase(this);
    alive_.reset();
    if (resolver_) avahi().service_resolver_free(resolver_);
    resolver_ = nullptr;
  }

  void clientFailed(int avahiError) override {
    // As with the browser, the resolver goes with the client and must not be freed again by
    // cancel().
    resolver_ = nullptr;
    failed(avahiFailure(LSKNetServicesUnknownError, "The Avahi daemon is not reachable", avahiError));
  }

 private:
  static void callback(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                       const char*, const char*, const char*, const char* hostName, const AvahiAddress* address,
                       std::uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<AvahiResolve*>(userdata);
    if (self->cancelled_) return;
    if (event == AVAHI_RESOLVER_FAILURE) {
      // Read at once, before another call on the client can replace the code. A timeout keeps its
      // own error; all other causes are reported as not found.
      const int error = avahi().client_errno(self->impl_->client);
      return self->failed(avahiFailure(error == AVAHI_ERR_TIMEOUT ? LSKNetServicesTimeoutError : LSKNetServicesNotFoundError,
                                       "The service could not be resolved", error));
    }
    LSKResolvedService resolved;
    resolved.hostName = hostName ? hostName : "";
    resolved.port = port;
    resolved.TXTRecordData = bytesOf(txt);
    if (address) {
      char text[AVAHI_ADDRESS_STR_MAX];
      avahi().address_snprint(text, sizeof text, address);
      std::string numeric = text;
      // A link-local IPv6 address needs its interface to be reached.
      if (address->proto == AVAHI_PROTO_INET6 && address->data.ipv6.address[0] == 0xFE &&
          (address->data.ipv6.address[1] & 0xC0) == 0x80) {
        char name[IF_NAMESIZE];
        // Gives "fe80::1%eth0", for example. A negative index means no particular interface, and
        // an index without a name leaves the address as it is.
        if (interface >= 0 && if_indextoname(static_cast<unsigned>(interface), name)) numeric += std::string("%") + name;
      }
      resolved.addresses.push_back(numeric);
    }
    // Compares with the last answer only: repeats in a row are dropped, while a change and a
    // change back are both reported. One answer carries at most one address.
    if (self->last_ && *self->last_ == resolved) return;
    self->last_ = resolved;
    auto handlers = self->handlers_;
    lsk_postIfAlive(self->alive_, [handlers, resolved] {
      if (handlers.didResolve) handlers.didResolve(resolved);
    });
  }

  void failed(PFValue::Dictionary failure) {
    auto handlers = handlers_;
    lsk_postIfAlive(alive_, [handlers, failure] {
      if (handlers.didNotResolve) handlers.didNotResolve(failure);
    });
  }

  std::shared_ptr<Impl> impl_;
  LSKServiceIdentity service_;
  LSKDiscoveryBackend::ResolveHandlers handlers_;
  AvahiServiceResolver* resolver_ = nullptr;
  std::optional<LSKResolvedService> last_;
  bool cancelled_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

LSKAvahiDiscoveryBackend::LSKAvahiDiscoveryBackend() : impl_(std::make_shared<Impl>()) {}
// Releases only the backend's share of the Impl. Operations still held elsewhere keep the
// connection open until the last of them is gone.
LSKAvahiDiscoveryBackend::~LSKAvahiDiscoveryBackend() = default;

std::shared_ptr<LSKAvahiDiscoveryBackend> LSKAvahiDiscoveryBackend::make(PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  if (!avahi().problem.empty())
    return PFSetError(error, LSKNetServicesErrorFromDictionary(LSKNetServicesErrorDictionary(
                                 LSKNetServicesUnknownError, "Avahi's client library cannot be loaded: " + avahi().problem))),
           nullptr;
  // Made before the client, because avahi_client_new needs the poll API and the Impl's address and
  // may call clientCallback before it returns.
  auto backend = std::make_shared<LSKAvahiDiscoveryBackend>();
  int avahiError = 0;
  // With no flags set, creation fails when the daemon is not running, instead of waiting for it to
  // appear.
  AvahiClient* client = avahi().client_new(backend->impl_->poll.api(), static_cast<AvahiClientFlags>(0),
                                         Impl::clientCallback, backend->impl_.get(), &avahiError);
  if (!client) {
    // A state callback during the failed creation may have seen the client
    // that avahi_client_new has freed again.
    backend->impl_->client = nullptr;
    return PFSetError(error, LSKNetServicesErrorFromDictionary(avahiFailure(
                                 LSKNetServicesUnknownError, "No Avahi daemon answers on the system bus", avahiError))),
           nullptr;
  }
  backend->impl_->client = client;
  backend->impl_->state = avahi().client_get_state(client);
  return backend;
}

bool LSKAvahiDiscoveryBackend::isServerRunning() const {
  return !impl_->failed && impl_->state == AVAHI_CLIENT_S_RUNNING;
}

std::string LSKAvahiDiscoveryBackend::defaultServiceName() const {
  // A failed client is not asked. Without a name from Avahi, or with an empty one, the answer is
  // "localhost".
  const char* name = impl_->failed ? nullptr : avahi().client_get_host_name(impl_->client);
  return name && *name ? name : "localhost";
}

std::unique_ptr<LSKDiscoveryBackend::Publication> LSKAvahiDiscoveryBackend::publish(
    const LSKServiceIdentity& service, std::uint16_t port, const PFData& TXTRecordData, bool allowRename,
    PublishHandlers handlers) {
  PF_ASSERT_MAIN_THREAD();
  // Kept on the heap because Avahi and the set of users hold its address. A publication that fails
  // in start() is still returned; the caller learns of it through didNotPublish.
  auto publication = std::make_unique<AvahiPublication>(impl_, service, port, TXTRecordData, allowRename, std::move(handlers));
  publication->start();
  return publication;
}

PFCancelableRef LSKAvahiDiscoveryBackend::browse(const std::string& type, const std::string& domain,
                                                 BrowseHandlers handlers) {
  PF_ASSERT_MAIN_THREAD();
  // The caller owns the search: dropping the last reference cancels it through the destructor.
  auto browse = std::make_shared<AvahiBrowse>(impl_, type, domain, std::move(handlers));
  browse->start();
  return browse;
}

PFCancelableRef LSKAvahiDiscoveryBackend::resolve(const LSKServiceIdentity& service, ResolveHandlers handlers) {
  PF_ASSERT_MAIN_THREAD();
  auto resolve = std::make_shared<AvahiResolve>(impl_, service, std::move(handlers));
  // Like browse(), this returns an object even when the start failed, and the error goes to
  // didNotResolve.
  resolve->start();
  return resolve;
}
