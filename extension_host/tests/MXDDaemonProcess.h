#pragma once
// Test-only: one run of the daemon program mentorixd-varnix on a test's
// home, its output kept in a file, and the app-side proxy that talks to it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKDaemonState.h"
#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestProcess.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"

class MXDDaemonProcess : public PFTestProcess {
 public:
  // `environment` entries ("NAME=value") come on top of the home and the log
  // level; `prefix` runs the daemon through another program (prlimit).
  MXDDaemonProcess(const std::string& home, const std::string& name, std::vector<std::string> environment = {},
                   std::vector<std::string> prefix = {})
      : PFTestProcess(PFPathByAppendingComponent(home, name), argv(std::move(prefix)),
                      Options{withHome(home, std::move(environment)), true}) {}

  std::string log() const { return standardOutput(); }
  bool waitUntilListening() {
    return PFRunMainLoopUntil(
               [&] { return log().find("Listening for admin connections") != std::string::npos || exited(); },
               kLaunchTimeout) &&
           !exited();
  }

 private:
  static std::vector<std::string> argv(std::vector<std::string> prefix) {
    prefix.emplace_back(MXD_DAEMON_PATH);
    return prefix;
  }
  static std::vector<std::string> withHome(const std::string& home, std::vector<std::string> environment) {
    environment.push_back("LESSONARY_HOME=" + home);
    environment.emplace_back("LESSONARY_LOG_LEVEL=info");
    return environment;
  }
};

inline KXTRemoteTaskOperationRef MXDPerform(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy,
                                            std::shared_ptr<KXTTaskRequest> request, double timeout = 10.0) {
  auto operation = proxy->operationForRequest(std::move(request));
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }, timeout));
  return operation;
}

// A proxy as the app makes it: transports from the platform's provider,
// which reads the socket path from LESSONARY_HOME (the test's home).
inline std::shared_ptr<MXKMentorixDaemonProxy> MXDConnectedProxy() {
  auto proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(
      std::nullopt, false, std::make_shared<LSKCurrentPlatformMentorixdTransportProvider>());
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; }));
  return proxy;
}

// The class session's state from the daemon's state dump; none when the
// daemon did not answer with one.
inline std::shared_ptr<MXKLessonaryManagerState> MXDClassState(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy) {
  auto operation = MXDPerform(proxy, std::make_shared<MXKFetchMentorixDaemonStateRequest>());
  auto result = std::dynamic_pointer_cast<MXKFetchMentorixDaemonStateResultObject>(operation->resultObject());
  return result && result->daemonState() ? result->daemonState()->lessonaryManagerState() : nullptr;
}

// How many of the state's device connections were accepted into the class.
inline std::size_t MXDAcceptedConnections(const std::shared_ptr<MXKLessonaryManagerState>& state) {
  std::size_t accepted = 0;
  if (state)
    for (const auto& connection : state->deviceConnectionManagerStates())
      if (connection->name() == "Accepted") ++accepted;
  return accepted;
}
