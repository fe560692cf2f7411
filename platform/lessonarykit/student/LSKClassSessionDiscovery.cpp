/*
 * Matches waiting questions against the beacons heard and the services found, and hands each
 * question the address of a matching class. The first question starts the listener and browser;
 * from then on a new beacon, a found service or a resolved address runs the same matching pass,
 * which also starts any resolve it needs. Questions stay queued until answered, withdrawn or ended
 * by a failure, which also resets the state so that a later question starts afresh. A locator
 * keeps at most one question open and withdraws it when it asks again or is destroyed.
 */
#include "platform/lessonarykit/student/LSKClassSessionDiscovery.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/discovery/LSKLessonaryServiceConstants.h"
#include "platform/lessonarykit/discovery/LSKNetServicesError.h"

namespace {
const PFLogger& classSessionDiscoveryLogger() {
  static const PFLogger log("LessonaryKit", "SimulatedDevice");
  return log;
}

// The first IPv4 address, else the first address, else the host name.
std::optional<LSKClassAddress> addressOf(const LSKNetService& service) {
  // The range is checked before the narrowing cast below: 65536 would otherwise become port 0.
  if (service.port() <= 0 || service.port() > 65535) return std::nullopt;
  std::string host;
  for (const auto& address : service.addresses()) {
    // A colon occurs in IPv6 text but not in dotted IPv4, so the first address without one is
    // taken.
    if (address.find(':') == std::string::npos) {
      host = address;
      break;
    }
  }
  if (host.empty() && !service.addresses().empty()) host = service.addresses().front();
  if (host.empty()) host = service.hostName();
  if (host.empty()) return std::nullopt;
  return LSKClassAddress{host, static_cast<std::uint16_t>(service.port())};
}

// Runs its closure at most once, however often it is cancelled.
class QuestionToken : public PFCancelable {
 public:
  explicit QuestionToken(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  void cancel() override {
    // The member is emptied before the call, so a repeated or nested cancel finds nothing to run.
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }

 private:
  std::function<void()> cancel_;
};
}  // namespace

LSKClassSessionDiscovery::LSKClassSessionDiscovery(std::shared_ptr<LSKDiscoveryBackend> backend)
    : backend_(backend ? std::move(backend) : LSKDiscoveryBackend::sharedBackend()) {}

// Questions still waiting are dropped without their completions being called.
LSKClassSessionDiscovery::~LSKClassSessionDiscovery() {
  if (listener_) listener_->stop();
  if (browser_) browser_->stop();
  for (auto& [name, entry] : services_) entry.service->stop();
}

// Called from findClass rather than the constructor, because the delegates are set from a shared
// pointer to this object, which must already be owned by one. Repeated calls do nothing until
// failAll clears started_.
void LSKClassSessionDiscovery::start() {
  if (started_) return;
  started_ = true;
  auto self = sharedAs<LSKClassSessionDiscovery>();
  listener_ = std::make_shared<LSKClassSessionBeaconListener>(backend_);
  listener_->setDelegate(self);
  listener_->start();
  browser_ = std::make_shared<LSKNetServiceBrowser>(backend_);
  browser_->setDelegate(self);
  browser_->searchForServicesOfTypeInDomain(LSKClassSessionServiceType, "");
}

PFCancelableRef LSKClassSessionDiscovery::findClass(Predicate wanted, Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(wanted && completion);
  start();
  // The number identifies the question for its token, since positions shift: with questions 1 and
  // 2 queued, answering 1 moves 2 to the front, yet its token still finds it.
  const std::uint64_t number = nextQuestion_++;
  questions_.push_back({number, std::move(wanted), std::move(completion)});
  std::weak_ptr<LSKClassSessionDiscovery> weak = weakAs<LSKClassSessionDiscovery>();
  // Beacons and services may already be known, so a pass is queued rather than waiting for the
  // next event. Deferring it lets the caller receive the token before the completion can run.
  kxt_performBlockOnMainRunLoop([weak] {
    if (auto self = weak.lock()) self->answer();
  });
  // The token holds only a weak reference and does not keep the discovery alive. Cancelling after
  // the answer finds no such number and changes nothing.
  return std::make_shared<QuestionToken>([weak, number] {
    if (auto self = weak.lock()) std::erase_if(self->questions_, [&](const auto& q) { return q.number == number; });
  });
}

// Returns null when no service has the beacon's name and there are none or several to choose from:
// with two others known, guessing could lead to the wrong class. The pointer refers into services_
// and must not outlive its entry.
LSKClassSessionDiscovery::Service* LSKClassSessionDiscovery::serviceForBeacon(const LSKClassSessionBeaconAdvertisement& beacon) {
  auto found = services_.find(beacon.sourceName);
  if (found != services_.end()) return &found->second;
  // A teacher computer's service and beacon share its name; a lone service
  // is that of the only teacher in reach.
  return services_.size() == 1 ? &services_.begin()->second : nullptr;
}

// One pass over all questions. For each, the first accepted beacon whose service already has an
// address wins; accepted ones without an address get a resolve started, and the question stays
// queued until a later pass.
void LSKClassSessionDiscovery::answer() {
  // A pass queued by findClass can run after failAll has dropped the listener.
  if (!listener_) return;
  std::vector<std::pair<Completion, LSKClassAddress>> answered;
  for (auto it = questions_.begin(); it != questions_.end();) {
    std::optional<LSKClassAddress> address;
    for (const auto& [name, beacon] : listener_->beacons()) {
      if (!it->wanted(beacon)) continue;
      Service* service = serviceForBeacon(beacon);
      if (!service) continue;
      if (service->address) {
        address = service->address;
        break;
      }
      // Several questions or beacons can lead to the same service; the flag keeps them from
      // starting a second resolve while one is under way.
      if (!service->resolving) {
        service->resolving = true;
        service->service->setDelegate(sharedAs<LSKClassSessionDiscovery>());
        service->service->resolveWithTimeout(kResolveTimeout);
      }
    }
    if (address) {
      answered.emplace_back(std::move(it->completion), *address);
      it = questions_.erase(it);
    } else {
      ++it;
    }
  }
  // Completions run only after the loop, because one may call findClass or cancel a token, and
  // changing questions_ would invalidate the iterator.
  for (auto& [completion, address] : answered) completion(address, nullptr);
}

// The questions are moved out and the state reset before any completion runs, so a completion that
// asks again starts a new listener and browser, and its question is not failed with the old ones.
void LSKClassSessionDiscovery::failAll(const PFErrorRef& error) {
  auto questions = std::move(questions_);
  questions_.clear();
  started_ = false;
  listener_.reset();
  browser_.reset();
  services_.clear();
  for (auto& question : questions) question.completion(std::nullopt, error);
}

void LSKClassSessionDiscovery::beaconListenerDidObserveBeacon(LSKClassSessionBeaconListener&,
                                                              const LSKClassSessionBeaconAdvertisement&) {
  answer();
}

// Nothing is stored here per beacon; answer() reads the listener's current beacons on each pass.
void LSKClassSessionDiscovery::beaconListenerDidLoseBeacon(LSKClassSessionBeaconListener&, const std::string&) {}

void LSKClassSessionDiscovery::beaconListenerDidFail(LSKClassSessionBeaconListener&, const PFErrorRef& error) {
  classSessionDiscoveryLogger().error("Listening for class-session beacons failed: %{public}@", PFVerboseDescription(error));
  failAll(error);
}

void LSKClassSessionDiscovery::netServiceBrowserDidFindService(LSKNetServiceBrowser&,
                                                               const std::shared_ptr<LSKNetService>& service, bool) {
  // A service found again under the same name replaces the entry and forgets its address, so the
  // next accepted beacon resolves the new one. The beacon may have come first, hence the pass
  // right after.
  services_[service->name()] = Service{service, std::nullopt, false};
  answer();
}

void LSKClassSessionDiscovery::netServiceBrowserDidRemoveService(LSKNetServiceBrowser&,
                                                                 const std::shared_ptr<LSKNetService>& service, bool) {
  auto found = services_.find(service->name());
  // The name alone is not enough: a late removal of an older service must not drop the one that
  // has since taken its name.
  if (found != services_.end() && found->second.service == service) {
    found->second.service->stop();
    services_.erase(found);
  }
}

void LSKClassSessionDiscovery::netServiceBrowserDidNotSearch(LSKNetServiceBrowser&, const PFValue::Dictionary& errorDictionary) {
  failAll(LSKNetServicesErrorFromDictionary(errorDictionary));
}

void LSKClassSessionDiscovery::netServiceDidResolveAddress(LSKNetService& service) {
  auto found = services_.find(service.name());
  // Ignores a result from a service that was removed or replaced while it was resolving.
  if (found == services_.end() || found->second.service.get() != &service) return;
  found->second.resolving = false;
  found->second.address = addressOf(service);
  answer();
}

// A failed resolve does not fail the questions; they keep waiting, and clearing the flag lets a
// later pass try again.
void LSKClassSessionDiscovery::netServiceDidNotResolve(LSKNetService& service, const PFValue::Dictionary&) {
  auto found = services_.find(service.name());
  if (found == services_.end() || found->second.service.get() != &service) return;
  // Asked again when a beacon next changes.
  found->second.resolving = false;
  classSessionDiscoveryLogger().info("Could not resolve the class service %{public}@", service.name());
}

LSKDiscoveryClassLocator::LSKDiscoveryClassLocator(std::shared_ptr<LSKClassSessionDiscovery> discovery,
                                                   LSKClassSessionDiscovery::Predicate wanted)
    : discovery_(std::move(discovery)), wanted_(std::move(wanted)) {
  PF_PARAMETER_ASSERT(discovery_ && wanted_);
}

// Withdraws the open question, so its completion is not called once the locator is gone.
LSKDiscoveryClassLocator::~LSKDiscoveryClassLocator() {
  if (question_) question_->cancel();
}

void LSKDiscoveryClassLocator::locateClassWithCompletion(Completion completion) {
  // A new request replaces the previous one, whose completion is never called if it was still
  // waiting.
  if (question_) question_->cancel();
  question_ = discovery_->findClass(wanted_, std::move(completion));
}
