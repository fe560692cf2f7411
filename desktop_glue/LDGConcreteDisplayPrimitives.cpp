/*
 * Turns display events and window moves into plain callbacks, and lists the online displays. The
 * connection, disconnection and unmirror subscriptions share one helper and differ only in the
 * event number they pass.
 */
#include "desktop_glue/LDGConcreteDisplayPrimitives.h"

#include "MentorixKit/core/observation/MXKNotificationPublisher.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "desktop_glue/LDGConcreteDisplay.h"
#include "desktop_glue/LDGDisplayConfigurationPublisher.h"
#include "platform/deskframe/DFWindow.h"

namespace {
// The display is built when the event arrives, so its connection flag shows the state at that
// moment, not at subscription. An empty sink is allowed, and no display is built for it.
std::shared_ptr<MXKCancelable> displayPublisher(long event, MXKDisplayPrimitives::DisplaySink sink) {
  return LDGDisplayConfigurationPublisher::publisherWithEventSinkBlock(event, [sink = std::move(sink)](DFDisplayID display) {
    if (sink) sink(LDGConcreteDisplay::displayWithDisplayIdentifier(display));
  });
}
}  // namespace

std::shared_ptr<MXKCancelable> LDGConcreteDisplayPrimitives::appWindowDisplayChangePublisher(std::function<void()> sink) {
  return MXKNotificationPublisher::publisherWithNotificationNameObjectHandler(
      kDFWindowDidChangeScreenNotification, nullptr, [sink = std::move(sink)](const PFNotification&) {
        if (sink) sink();
      });
}

std::shared_ptr<MXKCancelable> LDGConcreteDisplayPrimitives::displayConfigurationChangePublisherWithSinkBlock(
    std::function<void()> sink) {
  // Event 0 serves the sink that wants to know only that something changed, so the identifier is
  // dropped.
  return LDGDisplayConfigurationPublisher::publisherWithEventSinkBlock(0, [sink = std::move(sink)](DFDisplayID) {
    if (sink) sink();
  });
}

std::shared_ptr<MXKCancelable> LDGConcreteDisplayPrimitives::displayConnectionPublisherWithSinkBlock(DisplaySink sink) {
  return displayPublisher(1, std::move(sink));
}

std::shared_ptr<MXKCancelable> LDGConcreteDisplayPrimitives::displayDisconnectionPublisherWithSinkBlock(DisplaySink sink) {
  return displayPublisher(2, std::move(sink));
}

std::shared_ptr<MXKCancelable> LDGConcreteDisplayPrimitives::displayUnmirrorPublisherWithSinkBlock(DisplaySink sink) {
  return displayPublisher(3, std::move(sink));
}

// A failed read is logged and returns an empty list, which the caller cannot tell from having no
// displays. Online is not the same as active: a listed display can report that it is not
// connected.
std::vector<std::shared_ptr<MXKDisplay>> LDGConcreteDisplayPrimitives::systemDisplays() {
  std::vector<DFDisplayID> identifiers;
  std::vector<std::shared_ptr<MXKDisplay>> displays;
  if (DFDisplayError error = DFDisplayServices::current().onlineDisplayList(32, identifiers)) {
    mxk_lessonaryGeneral().error("Failed to fetch online display list. CGError: %d", error);
    return displays;
  }
  for (DFDisplayID identifier : identifiers) displays.push_back(LDGConcreteDisplay::displayWithDisplayIdentifier(identifier));
  return displays;
}
