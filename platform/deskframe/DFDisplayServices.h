#pragma once
// The display services of the desktop: the online displays, their bounds and
// mirror state, display configurations (begin, mirror, complete, cancel) and
// the reconfiguration callback, with the change flags below. One backend is
// current for the process: X11 RandR when an X display answers, otherwise
// a scripted fake (tests install their own). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/deskframe/DFWindowSurface.h"
#include "platform/foundation/PFGeometry.h"

using DFDisplayID = std::uint32_t;
// 0 is success; the fake and RandR report their own non-zero codes.
using DFDisplayError = std::int32_t;

enum : std::uint32_t {
  kDFDisplayBeginConfigurationFlag = 0x1,
  kDFDisplayMovedFlag = 0x2,
  kDFDisplaySetMainFlag = 0x4,
  kDFDisplaySetModeFlag = 0x8,
  kDFDisplayAddFlag = 0x10,
  kDFDisplayRemoveFlag = 0x20,
  kDFDisplayMirrorFlag = 0x400,
  kDFDisplayUnMirrorFlag = 0x800,
  kDFDisplayDesktopShapeChangedFlag = 0x1000,
};

enum class DFConfigureOption : int { forAppOnly = 0, forSession = 1, permanently = 2 };

// What the status queries answer (the window server's numbers 9 and 29).
enum class DFDisplayStatusQuery : int { mirroringShown = 9, beingCast = 29 };

using DFDisplayReconfigurationCallback = void (*)(DFDisplayID display, std::uint32_t flags, void* userInfo);

class DFDisplayServices {
 public:
  virtual ~DFDisplayServices() = default;

  // The current backend; made on first use.
  static DFDisplayServices& current();
  // Replaces the current backend (tests); nothing restores the one before.
  static void setCurrent(std::shared_ptr<DFDisplayServices> services);
  static std::shared_ptr<DFDisplayServices> currentShared();

  // At most `maximum` identifiers, in the services' order.
  virtual DFDisplayError onlineDisplayList(std::uint32_t maximum, std::vector<DFDisplayID>& displays) = 0;
  virtual PFRect displayBounds(DFDisplayID display) = 0;
  virtual bool isActive(DFDisplayID display) = 0;
  virtual bool isMain(DFDisplayID display) = 0;
  virtual bool isInMirrorSet(DFDisplayID display) = 0;
  virtual bool statusQuery(DFDisplayID display, DFDisplayStatusQuery query) = 0;
  // The name shown for the display's screen; empty when it has none.
  virtual std::string localizedName(DFDisplayID display) = 0;

  virtual DFDisplayError beginConfiguration(int& configuration) = 0;
  // `master` 0: the display mirrors nothing.
  virtual DFDisplayError configureMirrorOfDisplay(int configuration, DFDisplayID display, DFDisplayID master) = 0;
  virtual DFDisplayError completeConfiguration(int configuration, DFConfigureOption option) = 0;
  virtual DFDisplayError cancelConfiguration(int configuration) = 0;

  // One registration per (callback, user info); the callback runs on the
  // main thread for every reconfiguration of every display.
  virtual DFDisplayError registerReconfigurationCallback(DFDisplayReconfigurationCallback callback, void* userInfo);
  virtual DFDisplayError removeReconfigurationCallback(DFDisplayReconfigurationCallback callback, void* userInfo);

  // A real window for the toolkit's windows; nothing keeps windows in memory.
  virtual std::unique_ptr<DFWindowSurface> makeWindowSurface() { return nullptr; }

 protected:
  // Calls every registered callback, with a copy of the list, so a callback
  // may register or remove callbacks.
  void reportReconfiguration(DFDisplayID display, std::uint32_t flags);

 private:
  struct Registration {
    DFDisplayReconfigurationCallback callback;
    void* userInfo;
  };
  std::vector<Registration> registrations_;
};
