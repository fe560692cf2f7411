/*
 * Stands in for a desktop's display services by keeping displays, sessions and subscriptions in
 * plain vectors. The publisher methods all go through subscribe, and the methods that play desktop
 * events all go through deliver, which calls the live sinks of one kind. The primitives own their
 * displays, while a display points back weakly so that its endMirroring can have an unmirror event
 * reported. State is changed before an event goes out, so a sink that queries the displays sees
 * the new situation.
 */
#include "MentorixKit/testing/MXKScriptedDisplayPrimitives.h"

#include <algorithm>

#include "MentorixKit/core/observation/MXKBlockCancelable.h"
#include "platform/foundation/PFRunLoop.h"

void MXKScriptedPresentationSession::invalidate() {
  // Repeated calls stop here, so disconnectDisplay can invalidate a display's whole history
  // without announcing again for sessions that ended earlier.
  if (invalidated_) return;
  setValueAnnouncing("invalidated", invalidated_, true);
}

PFValue MXKScriptedPresentationSession::valueForKey(std::string_view key) const {
  if (key == "invalidated") return PFValue(invalidated_);
  return PFObservable::valueForKey(key);
}

std::shared_ptr<MXKInFlightDisplayPresentationSession> MXKScriptedDisplay::sessionToPresentContent(
    const std::shared_ptr<MXKViewController>& content) {
  presentations_.push_back(std::make_shared<MXKScriptedPresentationSession>(content));
  return presentations_.back();
}

std::shared_ptr<MXKScriptedPresentationSession> MXKScriptedDisplay::currentPresentation() const {
  // Searches from the newest back: with sessions A, B and C of which only C has ended, the answer
  // is B.
  for (auto it = presentations_.rbegin(); it != presentations_.rend(); ++it)
    if (!(*it)->isInvalidated()) return *it;
  return nullptr;
}

// The count rises and the flag drops at once, even if the display was not mirroring; only the
// event waits for the main loop. The queued block keeps the display alive but holds the primitives
// weakly, so a test that has finished with them gets no late report.
void MXKScriptedDisplay::endMirroring() {
  ++endMirroringCount_;
  mirroring_ = false;
  auto primitives = primitives_.lock();
  if (!primitives || !primitives->unmirrorsWhenAsked_) return;
  std::weak_ptr<MXKScriptedDisplayPrimitives> weakPrimitives = primitives;
  auto self = shared_from_this();
  PFDispatchMain([weakPrimitives, self] {
    if (auto alive = weakPrimitives.lock()) alive->reportUnmirrored(self);
  });
}

std::shared_ptr<MXKScriptedDisplayPrimitives> MXKScriptedDisplayPrimitives::make(
    std::vector<std::shared_ptr<MXKScriptedDisplay>> displays) {
  auto primitives = std::make_shared<MXKScriptedDisplayPrimitives>();
  for (auto& display : displays) {
    // Set before the move on the next line, which leaves `display` empty. Displays given here are
    // online from the start and cause no connection event.
    display->primitives_ = primitives;
    primitives->displays_.push_back(std::move(display));
  }
  return primitives;
}

// The record and the returned cancelable share one `live` flag. Cancelling only clears it, which
// is allowed in the middle of a delivery; the record itself stays until the next deliver sweeps it
// out.
std::shared_ptr<MXKCancelable> MXKScriptedDisplayPrimitives::subscribe(
    Kind kind, std::function<void(const std::shared_ptr<MXKDisplay>&)> sink) {
  if (failing_[kind]) return nullptr;
  auto live = std::make_shared<bool>(true);
  subscriptions_.push_back({kind, std::move(sink), live});
  return std::make_shared<MXKBlockCancelable>([live] { *live = false; });
}

std::shared_ptr<MXKCancelable> MXKScriptedDisplayPrimitives::appWindowDisplayChangePublisher(std::function<void()> sink) {
  return subscribe(Kind::appWindow, [sink = std::move(sink)](const auto&) { sink(); });
}
std::shared_ptr<MXKCancelable> MXKScriptedDisplayPrimitives::displayConfigurationChangePublisherWithSinkBlock(
    std::function<void()> sink) {
  return subscribe(Kind::configuration, [sink = std::move(sink)](const auto&) { sink(); });
}
std::shared_ptr<MXKCancelable> MXKScriptedDisplayPrimitives::displayConnectionPublisherWithSinkBlock(DisplaySink sink) {
  return subscribe(Kind::connection, std::move(sink));
}
std::shared_ptr<MXKCancelable> MXKScriptedDisplayPrimitives::displayDisconnectionPublisherWithSinkBlock(DisplaySink sink) {
  return subscribe(Kind::disconnection, std::move(sink));
}
std::shared_ptr<MXKCancelable> MXKScriptedDisplayPrimitives::displayUnmirrorPublisherWithSinkBlock(DisplaySink sink) {
  return subscribe(Kind::unmirror, std::move(sink));
}

std::vector<std::shared_ptr<MXKDisplay>> MXKScriptedDisplayPrimitives::systemDisplays() {
  return {displays_.begin(), displays_.end()};
}

void MXKScriptedDisplayPrimitives::deliver(Kind kind, const std::shared_ptr<MXKDisplay>& display) {
  // Sinks may subscribe or cancel while they run: deliver to a copy, and
  // skip one cancelled meanwhile.
  const auto subscriptions = subscriptions_;
  for (const auto& subscription : subscriptions)
    if (subscription.kind == kind && *subscription.live) subscription.sink(display);
  // The copy shares the flags, so a cancel made by an earlier sink is seen above, while a
  // subscription added by a sink waits for the next event. The sweep comes after the loop and
  // removes cancelled records of every kind.
  std::erase_if(subscriptions_, [](const Subscription& s) { return !*s.live; });
}

void MXKScriptedDisplayPrimitives::connectDisplay(const std::shared_ptr<MXKScriptedDisplay>& display) {
  // Linked and listed before the events, so a connection sink can already find the display in
  // systemDisplays and call endMirroring on it.
  display->primitives_ = weakAs<MXKScriptedDisplayPrimitives>();
  displays_.push_back(display);
  deliver(Kind::connection, display);
  deliver(Kind::configuration, nullptr);
}

void MXKScriptedDisplayPrimitives::disconnectDisplay(const std::shared_ptr<MXKScriptedDisplay>& display) {
  std::erase(displays_, display);
  for (const auto& presentation : display->presentations_) presentation->invalidate();
  deliver(Kind::disconnection, display);
  deliver(Kind::configuration, nullptr);
}

void MXKScriptedDisplayPrimitives::moveAppWindow() { deliver(Kind::appWindow, nullptr); }

// Sends the events without touching the mirroring flag. A test that has switched off the automatic
// report calls this itself to release the event.
void MXKScriptedDisplayPrimitives::reportUnmirrored(const std::shared_ptr<MXKScriptedDisplay>& display) {
  deliver(Kind::unmirror, display);
  deliver(Kind::configuration, nullptr);
}

std::size_t MXKScriptedDisplayPrimitives::subscriberCount(Kind kind) const {
  // Checks the flag too, because cancelled records linger in the vector until the next delivery.
  return static_cast<std::size_t>(std::count_if(subscriptions_.begin(), subscriptions_.end(),
                                                [kind](const Subscription& s) { return s.kind == kind && *s.live; }));
}
