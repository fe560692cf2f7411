/*
 * Answers questions about one display by asking the display services with the stored identifier at
 * each call; only the connection flag and the title are kept. The factory reads the active state
 * once, then reads it again at every screen-parameter notification. Toolkit screens are found by
 * matching identifiers, never stored. A presentation session is given this object itself and
 * listens to its "connected" key.
 */
#include "desktop_glue/LDGConcreteDisplay.h"

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "desktop_glue/LDGConcreteInFlightDisplayPresentationSession.h"
#include "platform/deskframe/DFApplication.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFNotificationCenter.h"

// An object made through the constructor alone has no observation, and its flag stays false until
// updateIsConnected is called.
std::shared_ptr<LDGConcreteDisplay> LDGConcreteDisplay::displayWithDisplayIdentifier(DFDisplayID display) {
  auto object = std::make_shared<LDGConcreteDisplay>(display);
  // Read before the object is handed out, so the first change from false to true happens while
  // nobody observes it.
  object->updateIsConnected();
  std::weak_ptr<LDGConcreteDisplay> weakDisplay = object;
  DFApplication::shared();  // screen-parameter changes follow the current display services
  // The display holds this observation, so the block holds the display weakly; a strong pointer
  // there would keep the display alive for as long as the observation lasts.
  object->screenParametersObservation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      kDFApplicationDidChangeScreenParametersNotification, nullptr, nullptr, [weakDisplay](const PFNotification&) {
        if (auto strong = weakDisplay.lock()) strong->updateIsConnected();
      });
  return object;
}

// Gives 0 when the screen's description has no integer under the key.
DFDisplayID LDGConcreteDisplay::displayIdentifierForScreen(const DFScreenRef& screen) {
  const auto description = screen->deviceDescription();
  auto found = description.find("NSScreenNumber");
  if (found == description.end() || !found->second.isInteger()) return 0;
  return static_cast<DFDisplayID>(found->second.integerValue().value_or(0));
}

std::shared_ptr<LDGConcreteDisplay> LDGConcreteDisplay::displayWithScreen(const DFScreenRef& screen) {
  return displayWithDisplayIdentifier(displayIdentifierForScreen(screen));
}

// The session shares ownership of this display, which therefore goes on following its connection
// while the session lives. sharedAs needs an object already owned by a shared_ptr, as the
// factories return.
std::shared_ptr<MXKInFlightDisplayPresentationSession> LDGConcreteDisplay::sessionToPresentContent(
    const std::shared_ptr<MXKViewController>& content) {
  return LDGConcreteInFlightDisplayPresentationSession::sessionWithDisplayViewController(
      sharedAs<LDGConcreteDisplay>(), content);
}

// Works as a transaction: begin, configure, complete. A failed begin leaves nothing to cancel; a
// failure in either later step is logged and the configuration is cancelled.
void LDGConcreteDisplay::endMirroring() {
  if (!isMirroring()) return;
  auto& services = DFDisplayServices::current();
  int configuration = 0;
  if (DFDisplayError error = services.beginConfiguration(configuration)) {
    mxk_lessonaryGeneral().error("Failed to begin display configuration. CGError: %d", error);
    return;
  }
  // The last argument names the display to mirror; 0 means none, which takes this display out of
  // its mirror set once the configuration completes.
  if (DFDisplayError error = services.configureMirrorOfDisplay(configuration, displayIdentifier_, 0)) {
    mxk_lessonaryGeneral().error("Failed to disable mirroring for display. CGError: %d", error);
    (void)services.cancelConfiguration(configuration);
    return;
  }
  if (DFDisplayError error = services.completeConfiguration(configuration, DFConfigureOption::forSession)) {
    mxk_lessonaryGeneral().error("Failed to complete display configuration. CGError: %d", error);
    (void)services.cancelConfiguration(configuration);
  }
}

std::string LDGConcreteDisplay::identifier() { return PFFormat("LDGConcreteDisplay-%u", displayIdentifier_); }

// Kept from the first time a screen is found, so it outlasts a disconnection. The empty string for
// a missing screen is not kept, and a later call tries again.
std::string LDGConcreteDisplay::title() {
  if (title_) return *title_;
  auto found = screen();
  if (!found) return "";
  title_ = found->localizedName();
  return *title_;
}

DFScreenRef LDGConcreteDisplay::screen() const {
  for (const auto& candidate : DFScreen::screens()) {
    if (displayIdentifierForScreen(candidate) == displayIdentifier_) return candidate;
  }
  return nullptr;
}

PFRect LDGConcreteDisplay::frame() { return DFDisplayServices::current().displayBounds(displayIdentifier_); }

// Membership of a mirror set is not enough: the status must hold too. endMirroring leaves a
// display alone unless both do.
bool LDGConcreteDisplay::isMirroring() {
  auto& services = DFDisplayServices::current();
  return services.isInMirrorSet(displayIdentifier_) &&
         services.statusQuery(displayIdentifier_, DFDisplayStatusQuery::mirroringShown);
}

bool LDGConcreteDisplay::isBeamcasting() {
  return DFDisplayServices::current().statusQuery(displayIdentifier_, DFDisplayStatusQuery::beingCast);
}

bool LDGConcreteDisplay::isMainDisplay() { return DFDisplayServices::current().isMain(displayIdentifier_); }

bool LDGConcreteDisplay::containsMainAppWindow() {
  auto mine = screen();
  auto mainWindow = DFApplication::shared().mainWindow();
  if (!mine || !mainWindow || !mainWindow->screen()) return false;
  return mine->isEqual(*mainWindow->screen());
}

// Screen parameters also change for other reasons, such as a new resolution; the comparison keeps
// observers from hearing of those.
void LDGConcreteDisplay::updateIsConnected() {
  const bool active = DFDisplayServices::current().isActive(displayIdentifier_);
  if (active != connected_) setValueAnnouncing("connected", connected_, active);
}

// Checking the exact type on both sides keeps equality symmetric if there are subclasses. The hash
// is the identifier, so equal displays hash alike.
bool LDGConcreteDisplay::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (typeid(other) != typeid(LDGConcreteDisplay) || typeid(*this) != typeid(LDGConcreteDisplay)) return false;
  return static_cast<const LDGConcreteDisplay&>(other).displayIdentifier_ == displayIdentifier_;
}

PFValue LDGConcreteDisplay::valueForKey(std::string_view key) const {
  if (key == "connected") return PFValue(connected_);
  return PFValue();
}

// The cast is needed because the getters are not const; those called here change no member.
// Display 7 might begin "displayIdentifier=7, frame={{0, 0}, {1920, 1080}}, connected=1".
std::string LDGConcreteDisplay::description() const {
  auto* self = const_cast<LDGConcreteDisplay*>(this);
  const PFRect f = self->frame();
  const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
  const std::pair<std::string, std::string> fields[] = {
      {"displayIdentifier", std::to_string(displayIdentifier_)},
      {"frame", PFFormat("{{%g, %g}, {%g, %g}}", f.origin.x, f.origin.y, f.size.width, f.size.height)},
      {"connected", flag(connected_)},
      {"mirroring", flag(self->isMirroring())},
      {"mainDisplay", flag(self->isMainDisplay())},
      {"containsMainAppWindow", flag(self->containsMainAppWindow())}};
  std::string joined;
  for (const auto& [key, value] : fields) {
    if (!joined.empty()) joined += ", ";
    joined += PFFormat("%@=%@", key, value);
  }
  return PFFormat("<%@: %@>", className(), joined);
}
