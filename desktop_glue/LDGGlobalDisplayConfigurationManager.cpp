/*
 * Receives display changes through one static callback, registered with the manager's own address
 * as user info, and passes them to handlers kept under UUIDs. The shared manager checks on each
 * access whether the current display services have changed and, if so, moves its registration to
 * them. Adding and removing the callback both act on services_, so that pointer must not change
 * while a registration is in place.
 */
#include "desktop_glue/LDGGlobalDisplayConfigurationManager.h"

#include <vector>

#include "MentorixKit/core/setup/MXKLoggers.h"

LDGGlobalDisplayConfigurationManager& LDGGlobalDisplayConfigurationManager::shared() {
  static const std::shared_ptr<LDGGlobalDisplayConfigurationManager> manager =
      newManager(DFDisplayServices::currentShared());
  // Tests install other display services; the one manager follows them.
  auto current = DFDisplayServices::currentShared();
  if (manager->services_ != current) {
    // Must come before services_ is replaced: afterwards the removal would go to the new services
    // and the old ones would keep the callback. The table of handlers is untouched, so
    // subscriptions carry over.
    manager->unregisterConfigurationCallback();
    manager->services_ = std::move(current);
    manager->registerConfigurationCallback();
  }
  return *manager;
}

std::shared_ptr<LDGGlobalDisplayConfigurationManager> LDGGlobalDisplayConfigurationManager::newManager(
    std::shared_ptr<DFDisplayServices> services) {
  // The constructor is private, which rules out make_shared.
  std::shared_ptr<LDGGlobalDisplayConfigurationManager> manager(
      new LDGGlobalDisplayConfigurationManager(std::move(services)));
  manager->registerConfigurationCallback();
  return manager;
}

// The services were given a raw pointer to this object, so the callback has to go before the
// object does.
LDGGlobalDisplayConfigurationManager::~LDGGlobalDisplayConfigurationManager() { unregisterConfigurationCallback(); }

void LDGGlobalDisplayConfigurationManager::registerConfigurationCallback() {
  // Any nonzero code is a failure. It is only logged, and handlers can still be added.
  if (DFDisplayError error = services_->registerReconfigurationCallback(displayReconfigurationCallback, this)) {
    mxk_lessonaryGeneral().error("Failed to register CGDisplay reconfiguration callback. CGError code: %d", error);
  }
}

void LDGGlobalDisplayConfigurationManager::unregisterConfigurationCallback() {
  if (DFDisplayError error = services_->removeReconfigurationCallback(displayReconfigurationCallback, this)) {
    mxk_lessonaryGeneral().error("Failed to unregister CGDisplay reconfiguration callback. CGError code: %d", error);
  }
}

void LDGGlobalDisplayConfigurationManager::displayReconfigurationCallback(DFDisplayID display, std::uint32_t flags,
                                                                          void* userInfo) {
  if (!userInfo) return;
  static_cast<LDGGlobalDisplayConfigurationManager*>(userInfo)->forwardDisplayConfigurationForDisplayIDFlags(display,
                                                                                                             flags);
}

PFUUID LDGGlobalDisplayConfigurationManager::registerConfigurationHandler(Handler handler) {
  const PFUUID identifier = PFUUID::UUID();
  // Shared ownership lets a delivery's copy keep a handler alive while it runs, even if it
  // unregisters itself.
  publishersByUUID_[identifier] = std::make_shared<Handler>(std::move(handler));
  return identifier;
}

void LDGGlobalDisplayConfigurationManager::unregisterConfigurationHandlerForIdentifier(const PFUUID& identifier) {
  // An unknown or already removed identifier changes nothing.
  publishersByUUID_.erase(identifier);
}

void LDGGlobalDisplayConfigurationManager::forwardDisplayConfigurationForDisplayIDFlags(DFDisplayID display,
                                                                                      std::uint32_t flags) {
  // A handler added during this delivery is not in the copy and first hears of the next change.
  // The order is that of the UUIDs, not of registration.
  std::vector<std::pair<PFUUID, std::shared_ptr<Handler>>> snapshot(publishersByUUID_.begin(), publishersByUUID_.end());
  for (const auto& [identifier, handler] : snapshot) {
    // Removed by an earlier handler of this delivery: not called any more.
    auto found = publishersByUUID_.find(identifier);
    // Comparing the pointers also rules out a different handler stored under the same identifier.
    if (found == publishersByUUID_.end() || found->second != handler) continue;
    (*handler)(display, flags);
  }
}
