#pragma once
// What the action, text and assignment tests share: class members in a
// given device state, batches of member tasks that have already ended with
// given outcomes, and a request performer that records what it is asked for.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKRequestHandler.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKImmediatelySucceedingRemoteTaskOperation.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

namespace mxk_action_test {

struct MemberState {
  std::string student = "s1";
  std::optional<std::string> device = "d1";  // none: offline
  std::int64_t platform = 1;
  bool remote = false;
  std::int64_t lockState = 1;
  bool muted = false;
  std::optional<std::string> systemVersion;  // "13.0" on a Slatex can hide apps
  bool authorizing = false;
  std::optional<std::string> vorelID;
};

inline MXKClassMemberRef makeMember(const std::function<void(MemberState&)>& describe) {
  MemberState state;
  describe(state);
  auto member = MXKClassMember::initWithStudentIdentifier(state.student);
  member->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>(
      state.student, state.device ? *state.device : std::string()));
  auto student = std::make_shared<MXKStudent>(state.student);
  student->setGivenName(state.student);
  student->setFamilyName("Tester");
  student->setDisplayName(state.student + " Tester");
  if (state.vorelID) student->setVorelID(*state.vorelID);
  member->updateWithStudent(*student);
  if (state.device) {
    auto device = std::make_shared<MXKDevice>(*state.device);
    device->setName("Device " + *state.device);
    device->setPlatform(state.platform);
    device->setLockState(state.lockState);
    device->setMuted(state.muted);
    device->setSystemVersion(state.systemVersion);
    device->setAuthorizing(state.authorizing);
    device->setTransportType(state.remote ? std::int64_t{MXKDeviceTransportTypeRelay} : std::int64_t{1});
    member->updateWithDevice(device);
  }
  return member;
}

// Answers every request with a task that succeeds at once, and keeps the requests.
class RecordingPerformer : public MXKRequestHandler {
 public:
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    requests.push_back(request);
    auto operation = mxk_immediatelySucceedingOperationWithRequestResultObject(request, nullptr);
    operations.push_back(operation);
    return operation;
  }
  std::vector<std::shared_ptr<KXTTaskRequest>> requests;
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
};

// A member task of `request` (wrapped for a pair) that ends with `error`, or succeeds without one.
inline std::shared_ptr<KXTRemoteTaskOperation> endedTask(const std::shared_ptr<KXTTaskRequest>& request,
                                                         const PFErrorRef& error, bool wrap = true) {
  std::shared_ptr<KXTTaskRequest> sent = request;
  if (wrap) {
    auto pair = std::make_shared<MXKStudentDevicePairRequest>();
    pair->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>("s", "d"));
    pair->setRemoteRequest(request);
    sent = pair;
  }
  if (error) return KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(sent, error);
  return mxk_immediatelySucceedingOperationWithRequestResultObject(sent, nullptr);
}

// Runs the batch to its end.
inline void runBatch(const std::shared_ptr<KXTBatchRemoteTaskOperation>& batch) {
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(batch);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return batch->isFinished(); }));
}

// A batch of `count` tasks of `request`, the first `failures` failing with `error`, run to its end.
inline std::shared_ptr<KXTBatchRemoteTaskOperation> endedBatch(const std::shared_ptr<KXTTaskRequest>& request,
                                                               std::size_t count, std::size_t failures = 0,
                                                               const PFErrorRef& error = nullptr) {
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> tasks;
  for (std::size_t index = 0; index < count; ++index) tasks.push_back(endedTask(request, index < failures ? error : nullptr));
  auto batch = std::make_shared<KXTBatchRemoteTaskOperation>(std::move(tasks));
  runBatch(batch);
  return batch;
}

}  // namespace mxk_action_test
