#include "platform/lessonarykit/discovery/LSKDiscoveryBackend.h"

#include <algorithm>
#include <tuple>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/LSKLogStateHandler.h"
#include "platform/lessonarykit/LSKProcessInfoAdditions.h"
#include "platform/lessonarykit/discovery/LSKAvahiDiscoveryBackend.h"
#include "platform/lessonarykit/discovery/LSKFileDiscoveryBackend.h"
#include "platform/lessonarykit/discovery/LSKNetServicesError.h"

namespace {


// Failures kept for the state dump.
constexpr std::size_t kKeptFailures = 16;

std::shared_ptr<LSKDiscoveryBackend>& sharedSlot() {
  static std::shared_ptr<LSKDiscoveryBackend> backend;
  return backend;
}

void addStateHandlerOnce() {
  static bool added = false;
  if (added) return;
  added = true;
  LSKLogAddStateHandler(LSKLogMainQueue(), "Local-network discovery", [] {
    auto& backend = sharedSlot();
    return backend ? backend->stateDictionary() : PFValue::Dictionary{{"backend", PFValue("none chosen yet")}};
  });
}

std::shared_ptr<LSKDiscoveryBackend> chooseBackend() {
  const std::string folder = LSKFileDiscoveryBackend::defaultFolder();
  if (lsk_isBeingTested()) {
    // Tests never reach the machine's own network through its Avahi daemon.
    lsk_discoveryLogger().info("Local-network discovery through the one-machine folder %{public}@ (test run)", folder);
    return std::make_shared<LSKFileDiscoveryBackend>(folder);
  }
  PFErrorRef error;
  if (auto avahi = LSKAvahiDiscoveryBackend::make(&error)) {
    lsk_discoveryLogger().info("Local-network discovery through Avahi (DNS-SD on the system bus)");
    return avahi;
  }
  lsk_discoveryLogger().info("Local-network discovery through the one-machine folder %{public}@: no Avahi daemon answered (%{public}@)",
                folder, PFVerboseDescription(error, "no reason given"));
  return std::make_shared<LSKFileDiscoveryBackend>(folder);
}

}  // namespace

std::string LSKServiceIdentity::normalizedDomain(const std::string& domain) {
  if (domain.empty() || domain == "local" || domain == "local.") return "local.";
  return domain.back() == '.' ? domain : domain + ".";
}

bool LSKServiceIdentity::operator==(const LSKServiceIdentity& other) const {
  return name == other.name && type == other.type && normalizedDomain(domain) == normalizedDomain(other.domain);
}

bool LSKServiceIdentity::operator<(const LSKServiceIdentity& other) const {
  return std::make_tuple(name, type, normalizedDomain(domain)) <
         std::make_tuple(other.name, other.type, normalizedDomain(other.domain));
}

std::string LSKServiceIdentity::description() const {
  return name + "." + type + "." + normalizedDomain(domain);
}

void LSKDiscoveryBackend::notePublished(const LSKServiceIdentity& service, std::uint16_t port) {
  noteStopped(service);
  published_.push_back({service, port});
}

void LSKDiscoveryBackend::noteStopped(const LSKServiceIdentity& service) {
  published_.erase(std::remove_if(published_.begin(), published_.end(),
                                  [&](const Note& note) { return note.service == service; }),
                   published_.end());
}

void LSKDiscoveryBackend::noteFailure(const LSKServiceIdentity& service, const PFValue::Dictionary& errorDictionary) {
  const auto error = LSKNetServicesErrorFromDictionary(errorDictionary);
  failures_.push_back(PFValue(PFFormat("%@: %@", service.description(), error->verboseDescription())));
  if (failures_.size() > kKeptFailures) failures_.erase(failures_.begin());
}

PFValue::Dictionary LSKDiscoveryBackend::stateDictionary() const {
  PFValue::Array published;
  for (const auto& note : published_)
    published.emplace_back(PFFormat("%@ port %u", note.service.description(), static_cast<unsigned>(note.port)));
  return {{"backend", PFValue(backendName())},
          {"published", PFValue(std::move(published))},
          {"failures", PFValue(PFValue::Array(failures_))}};
}

std::shared_ptr<LSKDiscoveryBackend> LSKDiscoveryBackend::sharedBackend() {
  PF_ASSERT_MAIN_THREAD();
  auto& slot = sharedSlot();
  if (!slot) slot = chooseBackend();
  addStateHandlerOnce();
  return slot;
}

void LSKDiscoveryBackend::setSharedBackend(std::shared_ptr<LSKDiscoveryBackend> backend) {
  PF_ASSERT_MAIN_THREAD();
  sharedSlot() = std::move(backend);
}

const PFLogger& lsk_discoveryLogger() {
  static const PFLogger log("com.vorel.lessonary", "Discovery");
  return log;
}

void lsk_postIfAlive(std::weak_ptr<void> alive, std::function<void()> block) {
  PFRunLoop::main().performBlock([alive = std::move(alive), block = std::move(block)] {
    if (alive.lock()) block();
  });
}
