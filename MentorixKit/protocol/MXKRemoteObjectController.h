#pragma once
// The base of app-side controllers that mirror data the teacher daemon
// keeps: the proxy's connection and suppression notifications become four
// hooks, so a subclass fetches on connect, marks stale on disconnect and
// refetches after suppression (changes may have been missed). The
// observations stay on the proxy given at creation. Main thread.

#include <memory>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"

class MXKMentorixDaemonProxy;

class MXKRemoteObjectController : public PFObject {
 public:
  explicit MXKRemoteObjectController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);

  const std::shared_ptr<MXKMentorixDaemonProxy>& daemonProxy() const { return daemonProxy_; }
  void setDaemonProxy(std::shared_ptr<MXKMentorixDaemonProxy> proxy) { daemonProxy_ = std::move(proxy); }

  virtual void daemonProxyDidConnect() {}
  virtual void daemonProxyDidDisconnect() {}
  virtual void daemonProxyDidSuspendNotifications() {}
  virtual void daemonProxyDidResumeNotifications() {}

 private:
  std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy_;
  std::vector<PFCancelableRef> observations_;
};
