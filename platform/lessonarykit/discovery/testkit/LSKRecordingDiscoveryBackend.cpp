/*
 * Plays the discovery service in memory. Publishing adds a publication to a live list and an event
 * to a log, then prompts the open browses and resolves. Each of these later compares the live list
 * with what it last reported and tells its handlers only the difference. Publications and watches
 * belong to their callers; the backend holds bare pointers to them, which their destructors take
 * out again. Handlers are called from posted blocks, not from inside publish, browse or resolve.
 */
#include "platform/lessonarykit/discovery/testkit/LSKRecordingDiscoveryBackend.h"

#include <algorithm>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/discovery/LSKLessonaryServiceConstants.h"
#include "platform/lessonarykit/discovery/LSKNetServicesError.h"
#include "platform/lessonarykit/discovery/LSKServiceNames.h"

// One publication, owned by the caller of publish(). It is in live_ only while it counts as
// published; one that is refused or has failed can still exist outside the list.
struct LSKRecordingDiscoveryBackend::Live final : Publication {
  std::weak_ptr<LSKRecordingDiscoveryBackend> backend;
  Record record;
  PublishHandlers handlers;
  // Posted blocks are tied to this token, which goes with the publication, so a block still
  // waiting then does not touch a destroyed object.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  bool failed = false;

  ~Live() override {
    auto owner = backend.lock();
    if (!owner) return;
    auto& live = owner->live_;
    // A publication that failed has already left the list, and a refused one never entered it, so
    // neither logs a Removed event after its failure.
    if (std::find(live.begin(), live.end(), this) == live.end()) return;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    owner->record(Event::Kind::Removed, record);
    owner->changed();
  }

  [[nodiscard]] bool updateTXTRecordData(const PFData& data, PFErrorRef* error) override {
    auto owner = backend.lock();
    if (!owner || failed)
      return PFSetError(error, LSKNetServicesErrorFromDictionary(LSKNetServicesErrorDictionary(LSKNetServicesInvalidError)));
    record.TXTRecordData = data;
    owner->record(Event::Kind::UpdatedTXTRecord, record);
    owner->changed();
    return true;
  }

  // Takes the publication off the list before prompting the watches, and tells the owner on a
  // later turn. It serves both a live publication and one refused by publish(), for which the
  // erase finds nothing.
  void fail(long code) {
    auto owner = backend.lock();
    failed = true;
    const auto failure = LSKNetServicesErrorDictionary(code, "Failed by the test.");
    if (owner) {
      owner->live_.erase(std::remove(owner->live_.begin(), owner->live_.end(), this), owner->live_.end());
      owner->record(Event::Kind::Failed, record, failure);
      owner->changed();
    }
    // The block holds its own copy of the handlers, so didNotPublish may destroy this publication
    // while it runs.
    auto h = handlers;
    lsk_postIfAlive(alive, [h, failure] {
      if (h.didNotPublish) h.didNotPublish(failure);
    });
  }
};

// A browse or resolve: told of every change on a later turn.
struct LSKRecordingDiscoveryBackend::Watch final : PFCancelable {
  std::weak_ptr<LSKRecordingDiscoveryBackend> backend;
  // Set by browse() or resolve(). It reads the state at the time it runs, not at the time of the
  // change that posted it.
  std::function<void()> deliver;
  bool cancelled = false;
  std::shared_ptr<int> alive = std::make_shared<int>(0);

  // The backend keeps a bare pointer to this watch, so destroying it must also take it off the
  // list.
  ~Watch() override { cancel(); }
  void cancel() override {
    if (cancelled) return;
    cancelled = true;
    alive.reset();
    if (auto owner = backend.lock())
      owner->watches_.erase(std::remove(owner->watches_.begin(), owner->watches_.end(), this), owner->watches_.end());
  }
  void post() {
    if (cancelled) return;
    // The copy keeps the function and its captured handlers intact if a handler releases this
    // watch during the call.
    auto d = deliver;
    lsk_postIfAlive(alive, d);
  }
};

LSKRecordingDiscoveryBackend::LSKRecordingDiscoveryBackend() = default;
LSKRecordingDiscoveryBackend::~LSKRecordingDiscoveryBackend() = default;

void LSKRecordingDiscoveryBackend::record(Event::Kind kind, const Record& record, PFValue::Dictionary errorDictionary) {
  events_.push_back({kind, record.service, record.port, record.TXTRecordData, std::move(errorDictionary),
                     PFRunLoop::main().now()});
}

void LSKRecordingDiscoveryBackend::changed() {
  // Each change posts one delivery per watch. A service published and removed before the delivery
  // runs is therefore in the event log but is not reported to a browse.
  for (auto* watch : std::vector<Watch*>(watches_)) watch->post();
}

std::vector<LSKRecordingDiscoveryBackend::Record> LSKRecordingDiscoveryBackend::publications() const {
  std::vector<Record> out;
  for (auto* live : live_) out.push_back(live->record);
  return out;
}

std::vector<LSKRecordingDiscoveryBackend::Record> LSKRecordingDiscoveryBackend::publicationsOfType(
    const std::string& type) const {
  std::vector<Record> out;
  for (auto* live : live_)
    if (live->record.service.type == type) out.push_back(live->record);
  return out;
}

std::vector<LSKRecordingDiscoveryBackend::BeaconChange> LSKRecordingDiscoveryBackend::beaconChanges() const {
  std::vector<BeaconChange> out;
  for (const auto& event : events_) {
    if (event.service.type != LSKClassSessionBeaconServiceType) continue;
    if (event.kind == Event::Kind::Published || event.kind == Event::Kind::UpdatedTXTRecord) {
      // A TXT record that does not read as a beacon adds no entry. The source name is taken from
      // the service name, so it shows any renaming done by publish().
      auto advertisement = LSKClassSessionBeaconAdvertisement::fromTXTRecordData(event.TXTRecordData);
      if (advertisement) advertisement->sourceName = event.service.name;
      if (advertisement) out.push_back({advertisement, event.time});
    } else {
      // Removed and Failed both count as the beacon stopping. A refused beacon adds such an entry
      // too, although it was never live.
      out.push_back({std::nullopt, event.time});
    }
  }
  return out;
}

void LSKRecordingDiscoveryBackend::failNextPublication(long code, const std::string& type) {
  // Entries wait in order, and each is used up by the first publication it matches.
  pendingFailures_.emplace_back(type, code);
}

void LSKRecordingDiscoveryBackend::failPublicationsOfType(const std::string& type, long code) {
  // fail() erases from live_, so the loop goes over a copy.
  for (auto* live : std::vector<Live*>(live_))
    if (live->record.service.type == type) live->fail(code);
}

std::unique_ptr<LSKDiscoveryBackend::Publication> LSKRecordingDiscoveryBackend::publish(
    const LSKServiceIdentity& service, std::uint16_t port, const PFData& TXTRecordData, bool allowRename,
    PublishHandlers handlers) {
  PF_ASSERT_MAIN_THREAD();
  auto live = std::make_unique<Live>();
  live->backend = weakSelf();
  live->record = {service, port, TXTRecordData};
  // The domain is stored in normalized form, which is the form browse() compares with.
  live->record.service.domain = LSKServiceIdentity::normalizedDomain(service.domain);
  live->handlers = std::move(handlers);

  long failure = 0;
  // The earliest matching entry wins. Erasing it invalidates the iterator, so the loop must end
  // right there.
  for (auto it = pendingFailures_.begin(); it != pendingFailures_.end(); ++it) {
    if (it->first.empty() || it->first == service.type) {
      failure = it->second;
      pendingFailures_.erase(it);
      break;
    }
  }
  auto taken = [&](const LSKServiceIdentity& wanted) {
    return std::any_of(live_.begin(), live_.end(), [&](Live* other) { return other->record.service == wanted; });
  };
  // Renaming repeats until the name is free: with "Desk" and "Desk #2" live, a second "Desk"
  // becomes "Desk #3". Without renaming, the collision code ends the loop. A failure asked for by
  // the test skips this search.
  while (!failure && taken(live->record.service)) {
    if (!allowRename) failure = LSKNetServicesCollisionError;
    else live->record.service.name = lsk_alternativeServiceName(live->record.service.name);
  }
  if (failure) {
    auto* raw = live.get();
    // The failure waits for a later turn so that the caller holds the publication before it hears
    // of it. The weak token guards the bare pointer: if the publication is dropped first, nothing
    // is logged or reported.
    PFRunLoop::main().performBlock([weak = std::weak_ptr<int>(raw->alive), raw, failure] {
      if (weak.lock()) raw->fail(failure);
    });
    return live;
  }
  live_.push_back(live.get());
  record(Event::Kind::Published, live->record);
  changed();
  // This is the final name, which differs from the requested one after a rename.
  const std::string name = live->record.service.name;
  auto h = live->handlers;
  lsk_postIfAlive(live->alive, [h, name] {
    if (h.didPublish) h.didPublish(name);
  });
  return live;
}

PFCancelableRef LSKRecordingDiscoveryBackend::browse(const std::string& type, const std::string& domain,
                                                     BrowseHandlers handlers) {
  PF_ASSERT_MAIN_THREAD();
  auto watch = std::make_shared<Watch>();
  watch->backend = weakSelf();
  // The services this browse has reported and not yet withdrawn, shared by its successive
  // deliveries.
  auto known = std::make_shared<std::set<LSKServiceIdentity>>();
  std::weak_ptr<LSKRecordingDiscoveryBackend> weak = weakSelf();
  const std::string wanted = LSKServiceIdentity::normalizedDomain(domain);
  watch->deliver = [weak, known, type, wanted, handlers] {
    auto owner = weak.lock();
    if (!owner) return;
    std::set<LSKServiceIdentity> now;
    for (auto* live : owner->live_)
      if (live->record.service.type == type && live->record.service.domain == wanted) now.insert(live->record.service);
    // The loop goes over a copy because it erases from the set. Removals come before finds, so a
    // service replaced under another name is reported as gone first and then as new.
    for (const auto& s : std::set<LSKServiceIdentity>(*known))
      if (!now.count(s)) {
        known->erase(s);
        if (handlers.didRemove) handlers.didRemove(s, false);
      }
    for (const auto& s : now)
      if (known->insert(s).second && handlers.didFind) handlers.didFind(s, false);
  };
  watches_.push_back(watch.get());
  // This first delivery reports services that were published before the browse began.
  watch->post();
  return watch;
}

PFCancelableRef LSKRecordingDiscoveryBackend::resolve(const LSKServiceIdentity& service, ResolveHandlers handlers) {
  PF_ASSERT_MAIN_THREAD();
  auto watch = std::make_shared<Watch>();
  watch->backend = weakSelf();
  // The last answer given, kept so that a change to some other service does not repeat it.
  auto last = std::make_shared<std::optional<LSKResolvedService>>();
  std::weak_ptr<LSKRecordingDiscoveryBackend> weak = weakSelf();
  watch->deliver = [weak, last, service, handlers] {
    auto owner = weak.lock();
    if (!owner) return;
    for (auto* live : owner->live_) {
      if (!(live->record.service == service)) continue;
      LSKResolvedService resolved{"localhost", {"127.0.0.1"}, live->record.port, live->record.TXTRecordData};
      // A new port or TXT record makes the answer differ, and the handler is then called again.
      if (*last && **last == resolved) return;
      *last = resolved;
      if (handlers.didResolve) handlers.didResolve(resolved);
      return;
    }
    // The service is not live. No handler is called, but the last answer is forgotten, so the
    // service resolves again when it returns, even with the same port and data.
    last->reset();
  };
  watches_.push_back(watch.get());
  watch->post();
  return watch;
}
