/*
 * Talks to an X server through one connection: tracks the RandR outputs, reports their changes,
 * ends mirroring, shows window images and reads the screen's pixels. Display queries answer from a
 * cached output list, which refresh rebuilds after a RandR event. Events come in by two paths, a
 * watch on the socket and a scheduled block for those Xlib has already queued, and both end in
 * processEvents. Surfaces register themselves in the shared state so that exposures find them, and
 * each holds the server so that the connection outlives it.
 */
#include "platform/deskframe/DFX11DisplayServer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/deskframe/DFWindowSurface.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFRunLoopAsio.h"

// Xlib's macros (Bool, Status, None...) come last, after every header they
// would break.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace {
const PFLogger& x11Logger() {
  static const PFLogger logger("com.vorel.lessonary", "General");
  return logger;
}

// RandR's errors as display errors: the status, or 1000 for a missing object.
constexpr DFDisplayError kDFX11NoSuchDisplay = 1000;

// A crtc of 0 means the output is connected but shows nothing; its bounds then stay empty.
struct OutputState {
  RROutput output = 0;
  RRCrtc crtc = 0;
  std::string name;
  bool connected = false;
  PFRect bounds;
};
}  // namespace

struct DFX11DisplayServer::State {
  ::Display* display = nullptr;
  Window root = 0;
  int randrEventBase = 0;
  std::vector<OutputState> outputs;
  RROutput primary = 0;
  // Outputs to take out of their mirror set when the configuration completes.
  std::vector<RROutput> pendingUnmirror;
  int nextConfiguration = 1;
  // Not owning: a surface enters itself when constructed and leaves when destroyed.
  std::map<Window, class DFX11Surface*> surfaces;
  // Made once for the connection's lifetime: the reactor takes one
  // registration per socket, so a second descriptor on it fails.
  std::unique_ptr<asio::posix::stream_descriptor> watch;
  // A pass over events Xlib already read into its queue (during a round trip
  // of ours), which leave nothing on the socket to wake the watch.
  bool queuedPassScheduled = false;

  void refresh() {
    // Emptied first, so if the resources can't be read the list is empty rather than stale.
    outputs.clear();
    // The Current form returns what the server already knows, without the slow probing of the
    // hardware that the plain call does.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources) return;
    for (int index = 0; index < resources->noutput; ++index) {
      XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[index]);
      if (!info) continue;
      OutputState state;
      state.output = resources->outputs[index];
      state.name.assign(info->name, static_cast<std::size_t>(info->nameLen));
      state.connected = info->connection == RR_Connected;
      state.crtc = info->crtc;
      if (info->crtc) {
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, info->crtc)) {
          state.bounds = {{static_cast<double>(crtc->x), static_cast<double>(crtc->y)},
                          {static_cast<double>(crtc->width), static_cast<double>(crtc->height)}};
          XRRFreeCrtcInfo(crtc);
        }
      }
      XRRFreeOutputInfo(info);
      // Disconnected outputs are left out, so an unplugged one shows up as a removal when
      // processEvents compares the lists.
      if (state.connected) outputs.push_back(state);
    }
    XRRFreeScreenResources(resources);
    primary = XRRGetOutputPrimary(display, root);
  }

  // The pointer leads into outputs, so it must not be kept across a refresh.
  const OutputState* find(DFDisplayID identifier) const {
    for (const auto& output : outputs) {
      if (output.output == identifier) return &output;
    }
    return nullptr;
  }
};

// One toolkit window's X window.
class DFX11Surface : public DFWindowSurface {
 public:
  // Keeps the server, and so the connection, while the window exists.
  DFX11Surface(std::shared_ptr<DFX11DisplayServer> server, DFX11DisplayServer::State& state)
      : server_(std::move(server)), state_(state) {
    XSetWindowAttributes attributes{};
    // The window manager leaves such a window alone: position, stacking and showing are up to the
    // toolkit.
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(state_.display, DefaultScreen(state_.display));
    attributes.event_mask = ExposureMask;
    // X refuses windows of zero size, so it starts at 1 by 1 and unmapped until setFrame and
    // orderFront are called.
    window_ = XCreateWindow(state_.display, state_.root, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    state_.surfaces[window_] = this;
  }
  ~DFX11Surface() override {
    // Out of the map before the window goes, so an Expose still in the queue finds no surface to
    // redraw.
    state_.surfaces.erase(window_);
    XDestroyWindow(state_.display, window_);
    XFlush(state_.display);
  }
  void setFrame(PFRect frame) override {
    // At least one pixel, since X rejects a zero size: 0.4 becomes 1. Larger fractions are cut
    // off, so 99.7 becomes 99.
    const auto width = static_cast<unsigned>(std::max(1.0, frame.size.width));
    const auto height = static_cast<unsigned>(std::max(1.0, frame.size.height));
    XMoveResizeWindow(state_.display, window_, static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y),
                      width, height);
    XFlush(state_.display);
  }
  void orderFront() override {
    XMapRaised(state_.display, window_);
    redraw();
  }
  void orderOut() override {
    XUnmapWindow(state_.display, window_);
    XFlush(state_.display);
  }
  void raise() override {
    XRaiseWindow(state_.display, window_);
    // Without backing store what was covered is gone: draw it again now
    // rather than on the exposure event.
    redraw();
  }
  void present(const PFImage& image) override {
    // The pixels are kept so that an exposure or a raise can be answered without rendering the
    // views again.
    image_ = image.pixels();
    width_ = image.width();
    height_ = image.height();
    bytesPerRow_ = image.bytesPerRow();
    redraw();
  }
  void redraw() {
    // Before the first present there is nothing to draw, but orderFront and raise rely on this
    // method to send their own requests, so it still flushes.
    if (image_.empty()) {
      XFlush(state_.display);
      return;
    }
    const int screen = DefaultScreen(state_.display);
    // The toolkit's pixels are 32-bit B, G, R, A words: a 24-bit TrueColor
    // ZPixmap of 32 bits per pixel takes them as they are.
    XImage* ximage = XCreateImage(state_.display, DefaultVisual(state_.display, screen),
                                  static_cast<unsigned>(DefaultDepth(state_.display, screen)), ZPixmap, 0,
                                  reinterpret_cast<char*>(image_.data()), static_cast<unsigned>(width_),
                                  static_cast<unsigned>(height_), 32, static_cast<int>(bytesPerRow_));
    if (!ximage) return;
    XPutImage(state_.display, window_, DefaultGC(state_.display, screen), ximage, 0, 0, 0, 0,
              static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    ximage->data = nullptr;  // ours, not Xlib's to free
    XDestroyImage(ximage);
    // The round trip can make Xlib read waiting events into its queue. The socket won't signal
    // those again, so the next line schedules a pass for them.
    XSync(state_.display, False);
    server_->processQueuedEventsLater();
  }

 private:
  std::shared_ptr<DFX11DisplayServer> server_;
  // Owned by the server, which server_ keeps alive as long as this reference is used.
  DFX11DisplayServer::State& state_;
  Window window_ = 0;
  std::vector<std::uint8_t> image_;
  std::size_t width_ = 0, height_ = 0, bytesPerRow_ = 0;
};

std::shared_ptr<DFX11DisplayServer> DFX11DisplayServer::connect(const std::optional<std::string>& name) {
  ::Display* display = XOpenDisplay(name ? name->c_str() : nullptr);
  if (!display) return nullptr;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // RandR 1.3 is the minimum because it brought the current-resources and primary-output calls
  // that refresh makes: 1.2 is turned down, 1.3 and 2.0 pass.
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
      major < 1 || (major == 1 && minor < 3)) {
    XCloseDisplay(display);
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->display = display;
  state->root = DefaultRootWindow(display);
  state->randrEventBase = eventBase;
  // Events are selected before the first refresh, so a change that falls between the two still
  // arrives as an event.
  XRRSelectInput(display, state->root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  state->refresh();
  std::shared_ptr<DFX11DisplayServer> server(new DFX11DisplayServer(std::move(state)));
  // Must wait until a shared_ptr owns the server, because awaitEvents calls shared_from_this.
  server->startWatching();
  return server;
}

DFX11DisplayServer::DFX11DisplayServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

DFX11DisplayServer::~DFX11DisplayServer() {
  // The watch is taken off the socket before XCloseDisplay closes it.
  if (state_->watch) {
    state_->watch->release();  // the descriptor is Xlib's
    state_->watch.reset();
  }
  XCloseDisplay(state_->display);
}

void DFX11DisplayServer::startWatching() {
  state_->watch = std::make_unique<asio::posix::stream_descriptor>(PFRunLoopIOContext(),
                                                                    ConnectionNumber(state_->display));
  awaitEvents();
}

// Each wait fires once, so the handler arms the next after its pass. It holds the server weakly,
// so a pending wait doesn't keep the connection open, and an error such as a cancelled wait ends
// the chain.
void DFX11DisplayServer::awaitEvents() {
  std::weak_ptr<DFX11DisplayServer> weakSelf = shared_from_this();
  state_->watch->async_wait(asio::posix::stream_descriptor::wait_read, [weakSelf](const asio::error_code& error) {
    auto self = weakSelf.lock();
    if (!self || error || !self->state_->watch) return;
    self->processEvents();
    self->awaitEvents();
  });
}

void DFX11DisplayServer::processQueuedEventsLater() {
  // XQLength counts the events already in Xlib's queue and doesn't read the socket; what is still
  // on the socket wakes the watch.
  if (state_->queuedPassScheduled || XQLength(state_->display) == 0) return;
  state_->queuedPassScheduled = true;
  std::weak_ptr<DFX11DisplayServer> weakSelf = shared_from_this();
  PFRunLoop::main().performBlock([weakSelf] {
    auto self = weakSelf.lock();
    if (!self) return;
    // Cleared before the pass, so that a redraw during it can schedule another for events it
    // leaves in the queue.
    self->state_->queuedPassScheduled = false;
    self->processEvents();
  });
}

// Drains the queue, answering exposures at once but just noting RandR events. However many of
// those arrive together, they lead to one refresh and one comparison of the lists.
void DFX11DisplayServer::processEvents() {
  // A callback may drop the last other reference to these services.
  const auto keepAlive = shared_from_this();
  bool changed = false;
  while (XPending(state_->display) > 0) {
    XEvent event;
    XNextEvent(state_->display, &event);
    // Lets Xlib bring its own record of the screen's size up to date; it ignores events of other
    // kinds.
    XRRUpdateConfiguration(&event);
    // count tells how many exposures are still to follow. For a series of 2, 1, 0 the whole image
    // is drawn once, at the last.
    if (event.type == Expose && event.xexpose.count == 0) {
      auto found = state_->surfaces.find(event.xexpose.window);
      if (found != state_->surfaces.end()) found->second->redraw();
    } else if (event.type == state_->randrEventBase + RRScreenChangeNotify ||
               event.type == state_->randrEventBase + RRNotify) {
      changed = true;
    }
  }
  if (!changed) return;
  // A copy, because refresh overwrites the list it is compared with.
  const auto before = state_->outputs;
  state_->refresh();
  std::vector<std::pair<DFDisplayID, std::uint32_t>> changes;
  // Outputs are matched by identifier. One that goes from (0, 0) to (1920, 0) with the same size
  // and CRTC gets the shape-changed and moved flags but not set-mode.
  for (const auto& output : state_->outputs) {
    auto old = std::find_if(before.begin(), before.end(), [&](const OutputState& o) { return o.output == output.output; });
    if (old == before.end()) {
      changes.emplace_back(static_cast<DFDisplayID>(output.output), kDFDisplayAddFlag);
    } else if (!(old->bounds == output.bounds) || old->crtc != output.crtc) {
      // Moved: another origin; set-mode: another size or CRTC.
      std::uint32_t flags = kDFDisplayDesktopShapeChangedFlag;
      if (!(old->bounds.origin == output.bounds.origin)) flags |= kDFDisplayMovedFlag;
      if (!(old->bounds.size == output.bounds.size) || old->crtc != output.crtc) flags |= kDFDisplaySetModeFlag;
      changes.emplace_back(static_cast<DFDisplayID>(output.output), flags);
    }
  }
  for (const auto& old : before) {
    if (!state_->find(static_cast<DFDisplayID>(old.output)))
      changes.emplace_back(static_cast<DFDisplayID>(old.output), kDFDisplayRemoveFlag);
  }
  // Every changed display is announced before the first result is reported. The cached list is
  // already the new one, so queries made from these callbacks see the new arrangement.
  for (const auto& change : changes) reportReconfiguration(change.first, kDFDisplayBeginConfigurationFlag);
  for (const auto& change : changes) reportReconfiguration(change.first, change.second);
}

DFDisplayError DFX11DisplayServer::onlineDisplayList(std::uint32_t maximum, std::vector<DFDisplayID>& displays) {
  displays.clear();
  for (const auto& output : state_->outputs) {
    // Checked before adding, so a maximum of 0 gives an empty list.
    if (displays.size() == maximum) break;
    displays.push_back(static_cast<DFDisplayID>(output.output));
  }
  return 0;
}

PFRect DFX11DisplayServer::displayBounds(DFDisplayID display) {
  const OutputState* output = state_->find(display);
  return output ? output->bounds : PFRect{};
}

bool DFX11DisplayServer::isActive(DFDisplayID display) {
  const OutputState* output = state_->find(display);
  return output && output->crtc != 0;
}

bool DFX11DisplayServer::isMain(DFDisplayID display) {
  // The primary output counts just while it has a CRTC. Otherwise the first output with one is
  // main: with no primary set, the first output dark and the second lit, it is the second.
  if (state_->find(state_->primary) && state_->find(state_->primary)->crtc) return display == state_->primary;
  for (const auto& output : state_->outputs) {
    if (output.crtc) return output.output == display;
  }
  return false;
}

bool DFX11DisplayServer::isInMirrorSet(DFDisplayID display) {
  const OutputState* output = state_->find(display);
  if (!output || !output->crtc) return false;
  // Mirroring is read from the geometry: another lit output with exactly the same bounds. That
  // covers two outputs on one CRTC as well as two CRTCs showing the same area.
  return std::any_of(state_->outputs.begin(), state_->outputs.end(), [&](const OutputState& other) {
    return other.output != output->output && other.crtc && other.bounds == output->bounds;
  });
}

bool DFX11DisplayServer::statusQuery(DFDisplayID display, DFDisplayStatusQuery query) {
  // Of a mirror set, the main display shows its own content; the others
  // show the mirror.
  if (query == DFDisplayStatusQuery::mirroringShown) return isInMirrorSet(display) && !isMain(display);
  return false;
}

std::string DFX11DisplayServer::localizedName(DFDisplayID display) {
  const OutputState* output = state_->find(display);
  return output ? output->name : std::string();
}

DFDisplayError DFX11DisplayServer::beginConfiguration(int& configuration) {
  configuration = state_->nextConfiguration++;
  // There is one pending list whatever the configuration's number, so beginning a new one drops
  // requests that were never completed.
  state_->pendingUnmirror.clear();
  return 0;
}

DFDisplayError DFX11DisplayServer::configureMirrorOfDisplay(int, DFDisplayID display, DFDisplayID master) {
  if (!state_->find(display)) return kDFX11NoSuchDisplay;
  // Only ending a mirror is asked of this backend.
  if (master == 0) state_->pendingUnmirror.push_back(display);
  return 0;
}

DFDisplayError DFX11DisplayServer::completeConfiguration(int, DFConfigureOption) {
  // Taken out up front, so that requests don't carry over into a later configuration if one fails.
  // An error ends the loop; outputs handled before it stay moved.
  const auto pending = std::move(state_->pendingUnmirror);
  state_->pendingUnmirror.clear();
  for (RROutput output : pending) {
    const OutputState* state = state_->find(static_cast<DFDisplayID>(output));
    if (!state || !state->crtc) return kDFX11NoSuchDisplay;
    // Unmirrored: the output's own CRTC moves right of everything shown.
    double right = 0;
    // Finds the right edge of the other lit outputs: one at x 0 with width 1920 puts this output
    // at x 1920.
    for (const auto& other : state_->outputs) {
      if (other.output != output && other.crtc) right = std::max(right, other.bounds.origin.x + other.bounds.size.width);
    }
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(state_->display, state_->root);
    if (!resources) return kDFX11NoSuchDisplay;
    // The CRTC's present mode, rotation and outputs are read so they can be passed back unchanged;
    // the call below alters its position.
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(state_->display, resources, state->crtc);
    // Counts as failed from the start, so a CRTC that can't be read is reported as an error.
    Status status = RRSetConfigFailed;
    if (crtc) {
      status = XRRSetCrtcConfig(state_->display, resources, state->crtc, CurrentTime, static_cast<int>(right), 0,
                                crtc->mode, crtc->rotation, crtc->outputs, crtc->noutput);
      XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    if (status != RRSetConfigSuccess) return static_cast<DFDisplayError>(status == 0 ? 1 : status);
  }
  // The cached list isn't touched here. The move comes back as RandR events, and processEvents
  // then refreshes the list and reports the change.
  XSync(state_->display, False);
  processQueuedEventsLater();
  return 0;
}

DFDisplayError DFX11DisplayServer::cancelConfiguration(int) {
  state_->pendingUnmirror.clear();
  return 0;
}

std::unique_ptr<DFWindowSurface> DFX11DisplayServer::makeWindowSurface() {
  return std::make_unique<DFX11Surface>(shared_from_this(), *state_);
}

std::optional<PFImage> DFX11DisplayServer::captureRect(PFRect rect) {
  // Drawing requests sent so far are carried out before the pixels are read.
  XSync(state_->display, False);
  const auto width = static_cast<unsigned>(rect.size.width);
  const auto height = static_cast<unsigned>(rect.size.height);
  processQueuedEventsLater();
  // Reads from the root window, so the rectangle is in root coordinates and must lie inside it; X
  // refuses a read beyond its edges.
  XImage* image = XGetImage(state_->display, state_->root, static_cast<int>(rect.origin.x),
                            static_cast<int>(rect.origin.y), width, height, AllPlanes, ZPixmap);
  if (!image) {
    x11Logger().error("Failed to read the screen's pixels");
    return std::nullopt;
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      // XGetPixel takes care of the image's byte order and row padding, so the copy needn't know
      // either.
      const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
      // Rows are packed without padding: at width 100, the pixel at x 3, y 2 starts at byte (2 *
      // 100 + 3) * 4 = 812.
      std::uint8_t* out = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      // The low byte goes first: 0x112233 is stored as 33, 22, 11 and then ff, since a screen
      // pixel counts as opaque.
      out[0] = static_cast<std::uint8_t>(pixel & 0xff);
      out[1] = static_cast<std::uint8_t>((pixel >> 8) & 0xff);
      out[2] = static_cast<std::uint8_t>((pixel >> 16) & 0xff);
      out[3] = 0xff;
    }
  }
  XDestroyImage(image);
  return PFImage(width, height, static_cast<std::size_t>(width) * 4, std::move(pixels), PFColorSpace::sRGB());
}
