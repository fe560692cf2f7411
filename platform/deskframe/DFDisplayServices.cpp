/*
 * Keeps the process's one current display backend and, in each backend, the callbacks to run when
 * displays change. The backend is chosen at the first request unless one was installed before.
 * Callbacks belong to the backend object, so replacing it does not carry them over.
 */
#include "platform/deskframe/DFDisplayServices.h"

#include <algorithm>

#include "platform/deskframe/DFFakeDisplayServices.h"
#include "platform/deskframe/DFX11DisplayServer.h"

namespace {
std::shared_ptr<DFDisplayServices>& currentServices() {
  static std::shared_ptr<DFDisplayServices> services;
  return services;
}
}  // namespace

std::shared_ptr<DFDisplayServices> DFDisplayServices::currentShared() {
  auto& services = currentServices();
  if (!services) {
    // A desktop with an X display gets its real displays; a machine without
    // one (a server, CI) one fake display, so the app still has a screen.
    services = DFX11DisplayServer::connect();
    if (!services) services = DFFakeDisplayServices::withOneDisplay();
  }
  return services;
}

// The reference does not keep the backend alive; hold currentShared() where setCurrent might run
// meanwhile.
DFDisplayServices& DFDisplayServices::current() { return *currentShared(); }

void DFDisplayServices::setCurrent(std::shared_ptr<DFDisplayServices> services) {
  // Installing null makes the next request choose a backend afresh.
  currentServices() = std::move(services);
}

DFDisplayError DFDisplayServices::registerReconfigurationCallback(DFDisplayReconfigurationCallback callback,
                                                                  void* userInfo) {
  registrations_.push_back({callback, userInfo});
  return 0;
}

DFDisplayError DFDisplayServices::removeReconfigurationCallback(DFDisplayReconfigurationCallback callback,
                                                                void* userInfo) {
  auto found = std::find_if(registrations_.begin(), registrations_.end(), [&](const Registration& entry) {
    return entry.callback == callback && entry.userInfo == userInfo;
  });
  // An unknown pair is ignored and still answers 0.
  if (found != registrations_.end()) registrations_.erase(found);
  return 0;
}

void DFDisplayServices::reportReconfiguration(DFDisplayID display, std::uint32_t flags) {
  // A callback removed during this round is still called in it, so its user info must stay valid
  // until the round ends.
  const auto registrations = registrations_;
  for (const auto& entry : registrations) entry.callback(display, flags, entry.userInfo);
}
