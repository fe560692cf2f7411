/*
 * Hands the daemon its manager configuration once per process: the function-local static runs its
 * lambda on the first call, and later calls only read the stored true.
 */
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"

#include <memory>

#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "platform/lessonarykit/discovery/testkit/LSKRecordingDiscoveryBackend.h"
#include "platform/lessonarykit/transport/LSKFixedIPAddressProvider.h"

bool mxk_configureTestDaemon() {
  static const bool configured = [] {
    MXKLessonaryManagerConfiguration configuration;
    // Port 0 asks the system for whichever port is free, so daemons running side by side don't
    // collide.
    configuration.localNetwork.portNumbers = {0};
    configuration.localNetwork.backend = std::make_shared<LSKRecordingDiscoveryBackend>();
    configuration.IPAddressProvider = std::make_shared<LSKFixedIPAddressProvider>("127.0.0.1");
    MXKDaemon::setLessonaryManagerConfiguration(std::move(configuration));
    return true;
  }();
  return configured;
}
