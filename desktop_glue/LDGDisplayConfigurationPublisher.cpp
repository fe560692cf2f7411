/*
 * Connects one sink to the global manager's stream of display changes. The factory registers a
 * handler there; each change comes back through it, is filtered by flags and target event, and
 * reaches the sink as a bare display ID. Cancelling removes the handler, and the destructor
 * cancels too.
 */
#include "desktop_glue/LDGDisplayConfigurationPublisher.h"

#include "desktop_glue/LDGGlobalDisplayConfigurationManager.h"

std::shared_ptr<LDGDisplayConfigurationPublisher> LDGDisplayConfigurationPublisher::publisherWithEventSinkBlock(
    long event, Sink sink) {
  auto publisher = std::make_shared<LDGDisplayConfigurationPublisher>(event, std::move(sink));
  // The manager keeps the handler until it is unregistered. A strong pointer inside it would keep
  // the publisher alive, so its destructor would never run to cancel.
  std::weak_ptr<LDGDisplayConfigurationPublisher> weakPublisher = publisher;
  publisher->configurationCallbackIdentifier_ = LDGGlobalDisplayConfigurationManager::shared().registerConfigurationHandler(
      [weakPublisher](DFDisplayID display, std::uint32_t flags) {
        if (auto strong = weakPublisher.lock()) strong->observedConfigurationForDisplayIDFlags(display, flags);
      });
  return publisher;
}

LDGDisplayConfigurationPublisher::~LDGDisplayConfigurationPublisher() { cancel(); }

void LDGDisplayConfigurationPublisher::cancel() {
  if (canceled_) return;
  canceled_ = true;
  // A publisher constructed directly, not by the factory, has no identifier and nothing to
  // unregister.
  if (configurationCallbackIdentifier_)
    LDGGlobalDisplayConfigurationManager::shared().unregisterConfigurationHandlerForIdentifier(
        *configurationCallbackIdentifier_);
}

bool LDGDisplayConfigurationPublisher::flagsContainEvent(std::uint32_t flags, long event) {
  switch (event) {
    case 0: return true;
    case 1: return isAddedFlagSetOnFlags(flags);
    case 2: return isRemovedFlagSetOnFlags(flags);
    case 3: return isUnmirroredFlagSetOnFlags(flags);
    default: return false;
  }
}

void LDGDisplayConfigurationPublisher::observedConfigurationForDisplayIDFlags(DFDisplayID display,
                                                                             std::uint32_t flags) {
  // The begin flag is tested separately because event 0 matches whatever the flags are.
  if (isBeginConfigurationFlagSetOnFlags(flags) || !flagsContainEvent(flags, targetEvent_)) return;
  // The sink may release this publisher.
  auto sink = sinkBlock_;
  if (sink) sink(display);
}
