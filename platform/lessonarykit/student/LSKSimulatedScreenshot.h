#pragma once
// The pictures a simulated device shows: its screen, drawn so that a person
// can tell devices apart and see their state (name, user, lock, front app),
// and its user's picture (initials on a colour of the user's own).

#include <string>
#include <string_view>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFResult.h"

class LSKSimulatedDeviceState;

class LSKSimulatedScreenshot {
 public:
  // The screen as PNG, as large as fits within maxWidth x maxHeight points
  // with the screen's proportions (each side at least one pixel). Empty data
  // while the screen is off. LSK error 2 naming "maxWidth" or "maxHeight" for
  // a size that is not a finite number of at least 1, or above
  // LSKSimulatedCanvas::kMaximumSide.
  static PFResult<PFData> PNGForState(const LSKSimulatedDeviceState& state, double maxWidth, double maxHeight);
  // A 64x64 PNG.
  static PFData userPicturePNG(std::string_view displayName, std::string_view seed);
  // The lines the screen shows, top to bottom.
  static std::vector<std::string> linesForState(const LSKSimulatedDeviceState& state);
};
