/*
 * Registers one observer for each of four proxy notifications and passes each on to a virtual hook
 * of the same object, so a subclass only overrides the hooks it needs and registers nothing
 * itself.
 */
#include "MentorixKit/protocol/MXKRemoteObjectController.h"

#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFNotificationCenter.h"

MXKRemoteObjectController::MXKRemoteObjectController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy)
    : daemonProxy_(std::move(daemonProxy)) {
  auto& center = PFNotificationCenter::defaultCenter();
  // The tokens go with the controller, so `this` outlives every callback.
  auto observe = [&](const char* name, void (MXKRemoteObjectController::*hook)()) {
    // A call through a pointer to a virtual member still dispatches virtually, so the subclass's
    // override runs although the base class's hook is named below.
    observations_.push_back(
        center.addObserverForName(name, daemonProxy_, nullptr, [this, hook](const PFNotification&) { (this->*hook)(); }));
  };
  observe(MXKMentorixDaemonProxyDidConnectNotification, &MXKRemoteObjectController::daemonProxyDidConnect);
  observe(MXKMentorixDaemonProxyDidDisconnectNotification, &MXKRemoteObjectController::daemonProxyDidDisconnect);
  observe(MXKMentorixDaemonProxyDidSuspendNotificationsNotification,
          &MXKRemoteObjectController::daemonProxyDidSuspendNotifications);
  observe(MXKMentorixDaemonProxyDidResumeNotificationsNotification,
          &MXKRemoteObjectController::daemonProxyDidResumeNotifications);
}
