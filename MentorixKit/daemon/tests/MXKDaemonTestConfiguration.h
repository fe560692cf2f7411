#pragma once
// The one class-session configuration of this test binary's daemon, set
// before any test makes the daemon: a free port and a discovery backend of
// its own (tests of several worktrees share the machine and its standard
// port), and loopback as this computer's address, so that files the daemon
// hosts are served on loopback only. Every file that needs the daemon
// calls it from a static initialiser; the first call sets it.

#include <memory>

#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "platform/lessonarykit/transport/LSKFixedIPAddressProvider.h"
#include "platform/lessonarykit/discovery/testkit/LSKRecordingDiscoveryBackend.h"

inline bool mxk_configureTestDaemon() {
  static const bool configured = [] {
    MXKLessonaryManagerConfiguration configuration;
    configuration.localNetwork.portNumbers = {0};
    configuration.localNetwork.backend = std::make_shared<LSKRecordingDiscoveryBackend>();
    configuration.IPAddressProvider = std::make_shared<LSKFixedIPAddressProvider>("127.0.0.1");
    MXKDaemon::setLessonaryManagerConfiguration(std::move(configuration));
    return true;
  }();
  return configured;
}
