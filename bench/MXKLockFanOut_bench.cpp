// A teacher locking a class of 250 devices: the daemon of this process
// takes one lock request per student from an app's daemon proxy over its
// Unix socket, gathered in a batch, and the class-session hub sends each to
// its simulated device over loopback mutual TLS; the time until all 250
// results are back at the proxy. Against it, 250 raw TLS round trips of the
// same lock request: a task client per connection straight to a task server
// that answers at once, all sent together, measured on their own and again
// just before each lock beside the class. The lock reports its time
// relative to the raw round trips of the same moments ("vs_raw"; against
// the raw benchmark run before the class, "vs_raw_before_class").
// How the class fills is timed too: from the devices' first dial until the
// hub lists all 250, against the 250 raw TLS handshakes with one round trip
// each of the raw side ("join_vs_raw").
// A class locked and unlocked again and again is timed too: each change
// makes every device note that its log events changed, and the event-log
// round that follows (a fetch per device, its log stored) must cost the
// same in the last cycle as in the first while the store fills
// ("last_vs_first", of the lock and of the round).

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKBatchRemoteDevicePairTaskOperation.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/testing/MXKClassRoadStudent.h"
#include "MentorixKit/testing/MXKTestCourse.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTUnixSocketListener.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"
#include "platform/lessonarykit/keychain/LSKTrustEvaluationPolicies.h"
#include "platform/lessonarykit/discovery/testkit/LSKRecordingDiscoveryBackend.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceProfile.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

#include "bench/KestrixAnsweringAtOnce.h"
#include "bench/KestrixRawTeacher.h"
#include "bench/MXKFanOutClass.h"

namespace {

using namespace lessonary_bench;


// The daemon's lines about 250 devices would be the most of what is timed;
// the log level is read once, at the first line of the process.
[[maybe_unused]] const bool kFanOutQuietLog = [] { return ::setenv("LESSONARY_LOG_LEVEL", "none", 0) == 0; }();
const char* const kFanOutLabel = "Ms. Ada Quill";

std::shared_ptr<LSKLockRequest> fanOutLock() {
  auto lock = std::make_shared<LSKLockRequest>();
  lock->setLockedByLabel(kFanOutLabel);
  return lock;
}

double gRawFanOutSeconds = 0;
double gRawJoinSeconds = 0;

// ---- The raw side: 250 TLS connections, a task client and server each ----

using RawServing = AnsweringAtOnce;

class RawWelcomed : public KXTTaskClientDelegate {
 public:
  std::size_t connected = 0;
  void clientDidConnect(const std::shared_ptr<KXTTaskClient>&) override { ++connected; }
};

// 250 raw TLS connections of one process, each a task client on the
// teacher's side and a task server on the device's.
struct RawFanOut {
  // Nothing, or what went wrong; the connections are made and each has
  // made one round trip (what the join is timed until).
  std::string prepare() {
    fanOutRaiseDescriptorLimit();
    const auto teacher = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("leader: fan-out"));
    const auto student = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("member: fan-out"));
    serving = std::make_shared<RawServing>();
    welcomed = std::make_shared<RawWelcomed>();
    listener = listenAsRawTeacher(teacher, student, welcomed, clients);
    if (!listener) return "cannot listen";
    for (std::size_t index = 0; index < kFanOutDevices; ++index) {
      KXTRemoteConnection::connectToHostPort(
          "127.0.0.1", listener->port(), nullptr,
          [this, teacher, student](std::shared_ptr<KXTRemoteConnection> connection, PFErrorRef) {
            if (!connection) return;
            connection->secureUsingClientIdentityAnchorCertificates(student, {teacher->certificate()});
            auto server = std::make_shared<KXTTaskServer>();
            server->setDelegate(serving);
            server->connectWithClientTransport(KXTRemoteTransport::transportWithConnection(connection));
            servers.push_back(server);
          });
    }
    if (!fanOutWait([&] { return welcomed->connected == kFanOutDevices; }))
      return "the connections were not made" + fanOutDescriptorNote();
    if (round() < 0) return "a round trip failed";
    return "";
  }

  // The seconds until every client's lock has come back; negative when one
  // failed.
  double round() {
    std::vector<KXTRemoteTaskOperationRef> operations;
    const double start = fanOutSeconds();
    for (auto& client : clients) {
      operations.push_back(client->prepareTaskOperationForRequest(fanOutLock()));
      operations.back()->start();
    }
    const bool done = fanOutWait([&] {
      for (const auto& operation : operations)
        if (!operation->isFinished()) return false;
      return true;
    });
    const double elapsed = fanOutSeconds() - start;
    bool failed = !done;
    for (const auto& operation : operations) failed = failed || operation->error() != nullptr;
    return failed ? -1 : elapsed;
  }

  void end() {
    for (auto& client : clients) client->invalidate();
    for (auto& server : servers) server->invalidate();
    if (listener) listener->invalidate();
    PFRunLoop::main().runPending();
  }

  std::shared_ptr<RawServing> serving;
  std::shared_ptr<RawWelcomed> welcomed;
  std::shared_ptr<KXTTCPListener> listener;
  std::vector<std::shared_ptr<KXTTaskClient>> clients;
  std::vector<std::shared_ptr<KXTTaskServer>> servers;
};

void BM_RawTLSRoundTripsTo250Devices(benchmark::State& state) {
  RawFanOut raw;
  const double joinStart = fanOutSeconds();
  const double joinCPUStart = fanOutCPUSeconds();
  fanOutProfile(true, "raw_join");
  const std::string problem = raw.prepare();
  fanOutProfile(false, "raw_join");
  if (!problem.empty()) {
    raw.end();
    return state.SkipWithError(problem.c_str());
  }
  gRawJoinSeconds = fanOutSeconds() - joinStart;
  state.counters["join_s"] = gRawJoinSeconds;
  state.counters["join_cpu_s"] = fanOutCPUSeconds() - joinCPUStart;
  double total = 0;
  fanOutProfile(true, "raw_lock");
  for (auto _ : state) {
    const double elapsed = raw.round();
    if (elapsed < 0) {
      state.SkipWithError("a round trip failed");
      break;
    }
    state.SetIterationTime(elapsed);
    total += elapsed;
  }
  fanOutProfile(false, "raw_lock");
  gRawFanOutSeconds = total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.SetItemsProcessed(state.iterations() * static_cast<benchmark::IterationCount>(kFanOutDevices));
  raw.end();
}
BENCHMARK(BM_RawTLSRoundTripsTo250Devices)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- The daemon's lock road ----

// Sends what `make` makes to every device of the class in one batch; the
// seconds until the batch finished, and through `answered` whether every
// device answered without error.
double changeEveryDevice(FanOutClass& fanOut, const std::function<std::shared_ptr<KXTTaskRequest>()>& make,
                         bool* answered) {
  std::vector<KXTRemoteTaskOperationRef> operations;
  std::vector<MXKStudentDevicePairIdentifierRef> pairs;
  const double start = fanOutSeconds();
  for (const auto& student : fanOut.students) {
    auto request = std::make_shared<MXKStudentDevicePairRequest>();
    request->setStudentDevicePairIdentifier(student.pair());
    request->setRemoteRequest(make());
    pairs.push_back(student.pair());
    operations.push_back(fanOut.proxy->operationForRequest(request));
  }
  auto batch = std::make_shared<MXKBatchRemoteDevicePairTaskOperation>(operations, pairs);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(batch);
  *answered = fanOutWait([&] { return batch->isFinished(); });
  const double elapsed = fanOutSeconds() - start;
  for (const auto& operation : operations) *answered = *answered && operation->error() == nullptr;
  return elapsed;
}

void BM_LockFanOutTo250DevicesThroughTheDaemon(benchmark::State& state) {
  FanOutClass fanOut;
  const double setUpStart = fanOutSeconds();
  if (const auto problem = fanOut.prepare(); !problem.empty()) {
    fanOut.end();
    return state.SkipWithError(problem.c_str());
  }
  const double setUp = fanOutSeconds() - setUpStart;
  // The raw limit is measured again just before each lock, in the same
  // process beside the class: the machine's pace drifts over the seconds
  // the class takes to fill, and each lock is held against the raw round
  // trips of its own moment.
  RawFanOut raw;
  if (const auto problem = raw.prepare(); !problem.empty()) {
    raw.end();
    fanOut.end();
    return state.SkipWithError(problem.c_str());
  }
  double total = 0;
  double rawTotal = 0;
  // Only the first lock changes the devices (the later ones find them
  // locked already): their reports of it, and what of the class's set-up is
  // still under way, fall in it alone.
  double first = 0;
  double rawBeforeFirst = 0;
  for (auto _ : state) {
    const double rawRound = raw.round();
    if (rawRound < 0) {
      state.SkipWithError("a raw round trip failed");
      break;
    }
    bool answered = false;
    const char* figure = first == 0 ? "lock_first" : "lock_later";
    fanOutProfile(true, figure);
    const double elapsed = changeEveryDevice(fanOut, fanOutLock, &answered);
    fanOutProfile(false, figure);
    state.SetIterationTime(elapsed);
    if (first == 0) {
      first = elapsed;
      rawBeforeFirst = rawRound;
    }
    total += elapsed;
    rawTotal += rawRound;
    bool failed = !answered;
    for (const auto& student : fanOut.students) failed = failed || student.device->state().lockedByLabel() != kFanOutLabel;
    if (failed) {
      state.SkipWithError("a device did not lock");
      break;
    }
  }
  raw.end();
  const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  const double mean = total / iterations;
  state.SetItemsProcessed(state.iterations() * static_cast<benchmark::IterationCount>(kFanOutDevices));
  state.counters["devices"] = static_cast<double>(kFanOutDevices);
  state.counters["class_set_up_s"] = setUp;
  state.counters["raw_ms"] = rawTotal / iterations * 1e3;
  if (rawTotal > 0) state.counters["vs_raw"] = total / rawTotal;
  if (rawBeforeFirst > 0) state.counters["first_vs_raw"] = first / rawBeforeFirst;
  // Against the raw figure of this run's own raw benchmark, measured before
  // the class was made.
  if (gRawFanOutSeconds > 0) state.counters["vs_raw_before_class"] = mean / gRawFanOutSeconds;
  state.counters["join_s"] = fanOut.joinSeconds;
  state.counters["join_cpu_s"] = fanOut.joinCPUSeconds;
  if (gRawJoinSeconds > 0) state.counters["join_vs_raw"] = fanOut.joinSeconds / gRawJoinSeconds;
  fanOut.end();
}
BENCHMARK(BM_LockFanOutTo250DevicesThroughTheDaemon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- Lock and unlock, again and again ----

void BM_LockUnlockCyclesTo250DevicesThroughTheDaemon(benchmark::State& state) {
  FanOutClass fanOut;
  if (const auto problem = fanOut.prepare(); !problem.empty()) {
    fanOut.end();
    return state.SkipWithError(problem.c_str());
  }
  auto hub = fanOut.daemon->lessonaryManager();
  const auto& fetcher = hub->eventLogFetcher();
  const auto fetcherIdle = [&] { return fetcher->pendingFetchCount() == 0 && fetcher->runningFetchCount() == 0; };
  // The round the class's joining started ends before the first cycle.
  fanOutWait(fetcherIdle);
  (void)hub->eventLogStore()->debugInfo();
  std::vector<double> locks;
  std::vector<double> rounds;
  for (auto _ : state) {
    bool locked = false, unlocked = false;
    fanOutProfile(true, "cycles_lock");
    const double lock = changeEveryDevice(fanOut, fanOutLock, &locked);
    fanOutProfile(false, "cycles_lock");
    fanOutProfile(true, "cycles_round");
    (void)changeEveryDevice(fanOut, [] { return std::make_shared<LSKUnlockRequest>(); }, &unlocked);
    const bool changed = locked && unlocked;
    // The devices' notes of the two changes wait out the fetcher's
    // debounce; the round is timed from its first fetch until every
    // answer is in the store (a read of the store sees all handed over).
    double roundStart = 0;
    const bool fetched = fanOutWait([&] {
      if (roundStart == 0 && fetcher->runningFetchCount() > 0) roundStart = fanOutSeconds();
      return roundStart != 0 && fetcherIdle();
    });
    (void)hub->eventLogStore()->debugInfo();
    const double end = fanOutSeconds();
    fanOutProfile(false, "cycles_round");
    locks.push_back(lock);
    rounds.push_back(end - roundStart);
    state.SetIterationTime(locks.back());
    if (!changed || !fetched) {
      state.SkipWithError(changed ? "the devices' event logs were not fetched" : "a device did not change");
      break;
    }
  }
  if (locks.size() >= 2) {
    state.counters["first_lock_ms"] = locks.front() * 1e3;
    state.counters["last_lock_ms"] = locks.back() * 1e3;
    state.counters["lock_last_vs_first"] = locks.back() / locks.front();
    state.counters["first_round_ms"] = rounds.front() * 1e3;
    state.counters["last_round_ms"] = rounds.back() * 1e3;
    state.counters["round_last_vs_first"] = rounds.back() / rounds.front();
  }
  if (gRawFanOutSeconds > 0 && !locks.empty()) state.counters["last_lock_vs_raw"] = locks.back() / gRawFanOutSeconds;
  fanOut.end();
}
BENCHMARK(BM_LockUnlockCyclesTo250DevicesThroughTheDaemon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(14);

}  // namespace
