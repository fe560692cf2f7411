/*
 * Lists the active displays as screen objects, made anew on each call from the current display
 * services.
 */
#include "platform/deskframe/DFScreen.h"

std::vector<std::shared_ptr<DFScreen>> DFScreen::screens() {
  auto& services = DFDisplayServices::current();
  std::vector<DFDisplayID> displays;
  std::vector<std::shared_ptr<DFScreen>> screens;
  // At most 32 displays are asked for; an error gives an empty list.
  if (services.onlineDisplayList(32, displays) != 0) return screens;
  for (DFDisplayID display : displays) {
    if (!services.isActive(display)) continue;
    auto screen = std::make_shared<DFScreen>(display, services.displayBounds(display), services.localizedName(display));
    // The main display goes to the front, so screens()[0] is the main one whenever it is active.
    if (services.isMain(display)) screens.insert(screens.begin(), screen);
    else screens.push_back(screen);
  }
  return screens;
}

PFValue::Dictionary DFScreen::deviceDescription() const {
  return {{"NSScreenNumber", PFValue(static_cast<std::int64_t>(display_))}};
}

bool DFScreen::isEqual(const PFObject& other) const {
  auto* screen = dynamic_cast<const DFScreen*>(&other);
  // Screens from separate calls are equal if identifier and frame match; the name isn't compared.
  return screen && screen->display_ == display_ && screen->frame_ == frame_;
}
