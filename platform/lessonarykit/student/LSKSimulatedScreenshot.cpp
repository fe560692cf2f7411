/*
 * Draws a simulated device's screen and its user's picture as PNG data. For the screen,
 * linesForState turns the device's state into text, and PNGForState sizes a canvas to the caller's
 * limits and centres those lines on it. The two are tied by position: the first line is drawn as
 * the device's name and, on a locked device, the third in the accent colour, so a change to the
 * order of lines must be made in both. Background colours come from a hash of a seed, so the same
 * device or user keeps its colour between pictures.
 */
#include "platform/lessonarykit/student/LSKSimulatedScreenshot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "platform/foundation/PFCrypto.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/student/LSKSimulatedCanvas.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"

namespace {
// A colour of its own for each seed, dark enough for white text.
LSKSimulatedColor colorForSeed(std::string_view seed) {
  const PFData digest = PFSHA256(seed);
  // Each channel lies between 40 and 159. A digest byte of 250 leaves 10 after the modulo and
  // gives 50.
  return {static_cast<std::uint8_t>(40 + digest[0] % 120), static_cast<std::uint8_t>(40 + digest[1] % 120),
          static_cast<std::uint8_t>(40 + digest[2] % 120)};
}

constexpr LSKSimulatedColor kWhite{255, 255, 255};
constexpr LSKSimulatedColor kLockBackground{20, 20, 28};
constexpr LSKSimulatedColor kLockAccent{230, 60, 60};

// Must pass before the size arithmetic, because converting a NaN or an out-of-range double to int
// is undefined.
bool usableSide(double side) {
  return std::isfinite(side) && side >= 1.0 && side <= LSKSimulatedCanvas::kMaximumSide;
}

std::string appName(const LSKSimulatedDeviceState& state, const std::string& bundleIdentifier) {
  for (const auto& app : state.profile().installedApplications) {
    // An installed app without a display name, like one missing from the profile, is shown by its
    // bundle identifier.
    if (app.bundleIdentifier == bundleIdentifier) return app.displayName.empty() ? bundleIdentifier : app.displayName;
  }
  return bundleIdentifier;
}
}  // namespace

// Gives at least two lines, the name and the login state, and PNGForState relies on the first
// being there.
std::vector<std::string> LSKSimulatedScreenshot::linesForState(const LSKSimulatedDeviceState& state) {
  const LSKDevice& device = state.device();
  std::vector<std::string> lines;
  lines.push_back(device.name().value_or("Device"));
  const auto loginState = device.loginState();
  if (loginState == LSKSimulatedLoginStateLoginWindow) {
    lines.push_back("Login window");
  } else if (loginState == LSKSimulatedLoginStateLoggingIn) {
    lines.push_back("Logging in...");
  } else if (loginState == LSKSimulatedLoginStateLoggingOut) {
    lines.push_back("Logging out...");
  } else {
    lines.push_back("User: " + device.userDisplayName().value_or(state.currentUserBaseIdentifier()));
  }
  if (device.lockState() == LSKSimulatedLockStateLockedByTeacher) {
    // Exactly two lines come before this one, so it has index 2, which PNGForState colours. The
    // early return leaves out the app, mute and casting lines while the teacher's lock is on.
    lines.push_back("LOCKED");
    if (state.lockedByLabel()) lines.push_back(*state.lockedByLabel());
    return lines;
  }
  if (device.lockState() == LSKSimulatedLockStateDeviceLockScreen) lines.push_back("Lock screen");
  if (auto front = device.primaryOpenApplication()) {
    lines.push_back((device.isAppLocked() ? "App lock: " : "App: ") + appName(state, *front));
    // The last opened URL appears only under a front app, not with the home screen.
    if (state.lastOpenedURL()) lines.push_back(*state.lastOpenedURL());
  } else {
    lines.push_back("Home screen");
  }
  if (device.isMuted()) lines.push_back("Muted");
  if (auto route = device.activeBeamcastRoute()) {
    const PFValue routeValue(*route);
    const PFValue& name = routeValue["RouteName"];
    // A route without a string for its name still shows as casting, with a question mark.
    lines.push_back("Casting to " + (name.stringValue() ? *name.stringValue() : std::string("?")));
  }
  return lines;
}

PFResult<PFData> LSKSimulatedScreenshot::PNGForState(const LSKSimulatedDeviceState& state, double maxWidth,
                                                     double maxHeight) {
  if (!usableSide(maxWidth)) return PFResult<PFData>(LSKInvalidParameterError("maxWidth"));
  if (!usableSide(maxHeight)) return PFResult<PFData>(LSKInvalidParameterError("maxHeight"));
  // The limits are checked first, so a bad size is an error even while the screen is off.
  if (state.device().screenState() == LSKSimulatedScreenOff) return PFData();
  // At least 1, so that a profile with a zero or negative size cannot cause a division by zero
  // below.
  const double screenWidth = std::max(1, state.profile().screenWidth);
  const double screenHeight = std::max(1, state.profile().screenHeight);
  // The smaller ratio keeps both sides within the limits. A 1024x768 screen asked for in 512x512
  // has ratios of 0.5 and about 0.67, so it becomes 512x384. A factor above 1 enlarges the screen.
  const double factor = std::min(maxWidth / screenWidth, maxHeight / screenHeight);
  // Rounding down can reach zero on a long, thin screen: 2000x10 within 100x100 gives a height of
  // 0.5, which the clamp lifts to one pixel.
  const int width = std::clamp(static_cast<int>(std::floor(screenWidth * factor)), 1, LSKSimulatedCanvas::kMaximumSide);
  const int height = std::clamp(static_cast<int>(std::floor(screenHeight * factor)), 1, LSKSimulatedCanvas::kMaximumSide);

  const bool locked = state.device().lockState() == LSKSimulatedLockStateLockedByTeacher;
  const auto identifier = state.device().identifier().value_or("");
  LSKSimulatedCanvas canvas(width, height, locked ? kLockBackground : colorForSeed(identifier));
  const auto lines = linesForState(state);
  const int margin = std::max(1, width / 20);
  const std::vector<std::string> rest(lines.begin() + 1, lines.end());
  // The lines below the name may take two thirds of the inner height, and the name the other
  // third. A 200x320 picture has a margin of 10 and an inner height of 300, shared as 200 and 100.
  const int scale = LSKSimulatedCanvas::scaleToFit(rest, width - 2 * margin, (height - 2 * margin) * 2 / 3);
  // The device's name larger than the rest, so devices tell apart at a glance.
  const int nameScale = std::min(2 * scale, LSKSimulatedCanvas::scaleToFit({lines.front()}, width - 2 * margin,
                                                                            (height - 2 * margin) / 3));
  const int blockHeight = LSKSimulatedCanvas::kCellHeight * (nameScale + scale * static_cast<int>(rest.size()));
  // Text taller than the picture starts at the top edge, so the name is the part that stays in
  // view.
  int y = std::max(0, (height - blockHeight) / 2);
  // Drawn before the text, so lines that reach up into the band lie over it.
  if (locked) canvas.fillRect(0, 0, width, std::max(1, height / 16), kLockAccent);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int lineScale = i == 0 ? nameScale : scale;
    const int x = std::max(0, (width - LSKSimulatedCanvas::textWidth(lines[i], lineScale)) / 2);
    canvas.drawText(lines[i], x, y, lineScale, locked && i == 2 ? kLockAccent : kWhite);
    y += LSKSimulatedCanvas::kCellHeight * lineScale;
  }
  return canvas.PNGRepresentation();
}

PFData LSKSimulatedScreenshot::userPicturePNG(std::string_view displayName, std::string_view seed) {
  LSKSimulatedCanvas canvas(64, 64, colorForSeed(seed));
  std::string initials;
  bool atWordStart = true;
  for (char c : displayName) {
    // isalnum needs the value of an unsigned char, as a negative char other than EOF is undefined
    // there. Anything but a letter or digit ends a word, so "new-pupil 7" gives "np", with the
    // case kept as typed.
    const bool letterOrDigit = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (letterOrDigit && atWordStart && initials.size() < 2) initials.push_back(c);
    atWordStart = !letterOrDigit;
  }
  if (initials.empty()) initials = "?";
  const int scale = 4;
  canvas.drawText(initials, (64 - LSKSimulatedCanvas::textWidth(initials, scale)) / 2,
                  (64 - LSKSimulatedCanvas::kGlyphHeight * scale) / 2, scale, kWhite);
  auto png = canvas.PNGRepresentation();
  // A failed encoding comes back as empty data, not as an error, so callers can only tell by the
  // size.
  return png ? std::move(png).value() : PFData();
}
