#pragma once
// The displays and windows of an X server: RandR outputs are the displays
// (identifier: the output's XID; online: connected; active: driven by a
// CRTC; bounds: the CRTC's; main: the primary output, else the first active
// one; in a mirror set: another active output shows the same rectangle),
// and toolkit windows are override-redirect X windows showing the pixels
// the toolkit draws. The connection is watched on the main loop: RandR
// changes become reconfiguration callbacks (the begin flag, then added,
// removed or moved flags per display), exposures redraw. Nothing is cast
// on X, so no display is ever being cast.

#include <memory>
#include <optional>
#include <string>

#include "platform/deskframe/DFDisplayServices.h"
#include "platform/foundation/PFImage.h"

class DFX11DisplayServer : public DFDisplayServices, public std::enable_shared_from_this<DFX11DisplayServer> {
 public:
  // The display named by $DISPLAY (or `name`), when it answers and has
  // RandR 1.3; nothing otherwise.
  static std::shared_ptr<DFX11DisplayServer> connect(const std::optional<std::string>& name = std::nullopt);
  ~DFX11DisplayServer() override;

  DFDisplayError onlineDisplayList(std::uint32_t maximum, std::vector<DFDisplayID>& displays) override;
  PFRect displayBounds(DFDisplayID display) override;
  bool isActive(DFDisplayID display) override;
  bool isMain(DFDisplayID display) override;
  bool isInMirrorSet(DFDisplayID display) override;
  bool statusQuery(DFDisplayID display, DFDisplayStatusQuery query) override;
  std::string localizedName(DFDisplayID display) override;
  DFDisplayError beginConfiguration(int& configuration) override;
  DFDisplayError configureMirrorOfDisplay(int configuration, DFDisplayID display, DFDisplayID master) override;
  DFDisplayError completeConfiguration(int configuration, DFConfigureOption option) override;
  DFDisplayError cancelConfiguration(int configuration) override;
  std::unique_ptr<DFWindowSurface> makeWindowSurface() override;

  // The root window's pixels in the rectangle (B, G, R, A), as a screenshot.
  std::optional<PFImage> captureRect(PFRect rect);
  // Handles what the server sent so far (also run by the main-loop watch).
  void processEvents();
  // After a round trip of ours: events it read into Xlib's queue are handled
  // on a later turn of the main loop, as if they had come on the socket.
  void processQueuedEventsLater();

  struct State;

 private:
  explicit DFX11DisplayServer(std::unique_ptr<State> state);
  void startWatching();
  void awaitEvents();

  std::unique_ptr<State> state_;
};
