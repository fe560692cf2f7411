#pragma once
// The base of the providers that make view models needing the daemon
// connection: it keeps that connection. Subclasses add their factories.

#include <memory>

#include "platform/foundation/PFObject.h"

class MXKMentorixDaemonProxy;

class LVMViewModelProvider : public PFObject {
 public:
  explicit LVMViewModelProvider(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy)
      : daemonProxy_(std::move(daemonProxy)) {}

  const std::shared_ptr<MXKMentorixDaemonProxy>& daemonProxy() const { return daemonProxy_; }
  void setDaemonProxy(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) { daemonProxy_ = std::move(daemonProxy); }

 private:
  std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy_;
};
