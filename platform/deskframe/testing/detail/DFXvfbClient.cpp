/*
 * Drives an X server as a separate client, over an Xlib connection that connect opens and the
 * destructor closes. Mapping, unmapping and a mode change that gets as far as the CRTC finish with
 * XSync, so the server has handled the requests before the caller looks at the result. A mode
 * change goes through RandR in a fixed order: find a connected output with a CRTC, create the
 * mode, add it to the output, then set the CRTC.
 */
#include "platform/deskframe/testing/DFXvfbClient.h"

#include <cstring>

// Xlib's macros come last, after every header they would break.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

struct DFXvfbClient::State {
  ::Display* display = nullptr;
  Window root = 0;
  // Counts upward and ends each mode's name, because RandR refuses a name already in use. Two
  // changes to 1024x600 make "test-1024x600-1" and "test-1024x600-2".
  int modes = 0;
};

std::unique_ptr<DFXvfbClient> DFXvfbClient::connect(const std::string& display) {
  ::Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return nullptr;
  auto state = std::make_unique<State>();
  state->display = connection;
  state->root = DefaultRootWindow(connection);
  return std::unique_ptr<DFXvfbClient>(new DFXvfbClient(std::move(state)));
}

DFXvfbClient::DFXvfbClient(std::unique_ptr<State> state) : state_(std::move(state)) {}

DFXvfbClient::~DFXvfbClient() { XCloseDisplay(state_->display); }

unsigned long DFXvfbClient::mapWindow(PFRect frame) {
  ::Display* display = state_->display;
  const int screen = DefaultScreen(display);
  // The casts drop fractions of a pixel. X answers a width or height of 0 with a BadValue error,
  // so the frame must not be empty.
  const Window window = XCreateSimpleWindow(
      display, state_->root, static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y),
      static_cast<unsigned>(frame.size.width), static_cast<unsigned>(frame.size.height), 0,
      BlackPixel(display, screen), WhitePixel(display, screen));
  XMapRaised(display, window);
  XSync(display, False);
  return window;
}

void DFXvfbClient::unmapWindow(unsigned long window) {
  XUnmapWindow(state_->display, window);
  XDestroyWindow(state_->display, window);
  XSync(state_->display, False);
}

std::optional<std::string> DFXvfbClient::setOutputMode(PFPoint origin, PFSize size) {
  ::Display* display = state_->display;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, state_->root);
  if (!resources) return "no screen resources";
  RROutput output = 0;
  RRCrtc crtc = 0;
  for (int index = 0; index < resources->noutput && !output; ++index) {
    XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[index]);
    if (info && info->connection == RR_Connected && info->crtc) {
      output = resources->outputs[index];
      crtc = info->crtc;
    }
    if (info) XRRFreeOutputInfo(info);
  }
  // The output and CRTC kept above are plain IDs, so they stay usable after the lists are freed.
  XRRFreeScreenResources(resources);
  if (!output) return "no connected output with a CRTC";

  const auto width = static_cast<unsigned>(size.width);
  const auto height = static_cast<unsigned>(size.height);
  std::string name = "test-" + std::to_string(width) + "x" + std::to_string(height) + "-" +
                     std::to_string(++state_->modes);
  XRRModeInfo mode;
  std::memset(&mode, 0, sizeof mode);
  mode.width = width;
  mode.height = height;
  mode.hTotal = width;
  mode.vTotal = height;
  // The totals equal the visible size, with no blanking, so this clock gives 60 frames a second:
  // 1024x600 needs 36,864,000 pixels a second.
  mode.dotClock = 60UL * width * height;
  mode.name = name.data();
  mode.nameLength = static_cast<unsigned>(name.size());
  const RRMode made = XRRCreateMode(display, state_->root, &mode);
  if (!made) return "the mode was not made";
  XRRAddOutputMode(display, output, made);
  // Read again after the mode was added: XRRSetCrtcConfig sends the configuration time held in
  // these resources, and the server refuses an outdated one.
  resources = XRRGetScreenResourcesCurrent(display, state_->root);
  if (!resources) return "no screen resources";
  const Status status = XRRSetCrtcConfig(display, resources, crtc, CurrentTime, static_cast<int>(origin.x),
                                         static_cast<int>(origin.y), made, RR_Rotate_0, &output, 1);
  XRRFreeScreenResources(resources);
  XSync(display, False);
  if (status != RRSetConfigSuccess) return "the CRTC refused the mode (status " + std::to_string(status) + ")";
  return std::nullopt;
}
