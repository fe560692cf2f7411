// Looking into batches of device tasks, and the socket options of device
// connections read from the daemon preferences.
#include <gtest/gtest.h>

#include <memory>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "MentorixKit/protocol/MXKBatchRemoteTaskOperationAdditions.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKImmediatelySucceedingRemoteTaskOperation.h"
#include "MentorixKit/protocol/MXKRemoteConnectionSocketOptionsAdditions.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTTaskClient.h"

// Base of the small request hierarchy used to test lookup by class: a search for this class should
// also find the lock request derived from it.
class AdditionsTestDeviceRequest : public KXTTaskRequest {
 public:
  AdditionsTestDeviceRequest() = default;
  explicit AdditionsTestDeviceRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
};
PF_REGISTER_CLASS(AdditionsTestDeviceRequest, KXTTaskRequest);

class AdditionsTestLockRequest : public AdditionsTestDeviceRequest {
 public:
  AdditionsTestLockRequest() = default;
  explicit AdditionsTestLockRequest(PFCoder& coder) : AdditionsTestDeviceRequest(coder) {}
};
PF_REGISTER_CLASS(AdditionsTestLockRequest, AdditionsTestDeviceRequest);

// Derives straight from KXTTaskRequest, so a search for the device request class must pass it
// over.
class AdditionsTestOtherRequest : public KXTTaskRequest {
 public:
  AdditionsTestOtherRequest() = default;
  explicit AdditionsTestOtherRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
};
PF_REGISTER_CLASS(AdditionsTestOtherRequest, KXTTaskRequest);

namespace {

// Wraps a device request the way the batch helpers expect to find it, so that the tests can tell
// the inner request from its wrapper.
std::shared_ptr<KXTTaskRequest> pairRequestFor(std::shared_ptr<KXTTaskRequest> deviceRequest) {
  auto pair = std::make_shared<MXKStudentDevicePairRequest>();
  pair->setRemoteRequest(std::move(deviceRequest));
  return pair;
}

// Runs the operation on the background queue while the main loop is pumped until it finishes. A
// timeout is a fatal failure here, but ASSERT returns from this helper alone and the calling test
// carries on.
void runToEnd(const std::shared_ptr<KXTOperation>& operation) {
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
}

TEST(MXKBatchRemoteTaskOperationAdditions, MembersBySuccessProgressAndRequestClass) {
  // Kept in a variable because the batch is later asked for its device request and the answer is
  // compared by pointer.
  auto lock = std::make_shared<AdditionsTestLockRequest>();
  // Succeeds at once.
  auto succeeded = mxk_immediatelySucceedingOperationWithRequestResultObject(pairRequestFor(lock), nullptr);
  // A client without a connection fails every task it starts.
  auto client = std::make_shared<KXTTaskClient>();
  auto failed = client->prepareTaskOperationForRequest(pairRequestFor(std::make_shared<AdditionsTestDeviceRequest>()));
  // Never started, so still running as far as the batch can tell.
  auto running = client->prepareTaskOperationForRequest(std::make_shared<AdditionsTestOtherRequest>());
  // Both operations must have ended before the batch is questioned, or the failed one would have
  // no error yet and would be counted among the successful.
  runToEnd(succeeded);
  runToEnd(failed);
  ASSERT_NE(failed->error(), nullptr);

  KXTBatchRemoteTaskOperation batch({succeeded, failed, running});
  // An operation counts as successful as long as it has no error, so the one that never started is
  // listed here as well as among those in progress. Results keep the order of the batch.
  EXPECT_EQ(mxk_successfulRemoteOperations(batch), (MXKRemoteTaskOperations{succeeded, running}));
  EXPECT_EQ(mxk_inProgressRemoteOperations(batch), (MXKRemoteTaskOperations{running}));
  EXPECT_EQ(mxk_remoteRequest(batch), lock) << "the device request inside the pair request";
  // The class is matched against the request inside the wrapper: the lock request matches through
  // its base class and the failed one directly, while the other request does not.
  EXPECT_EQ(mxk_tasksForRequestClass(batch, "AdditionsTestDeviceRequest"), (MXKRemoteTaskOperations{succeeded, failed}))
      << "subclasses count";
  EXPECT_EQ(mxk_tasksForRequestClass(batch, "AdditionsTestLockRequest"), (MXKRemoteTaskOperations{succeeded}));
  EXPECT_EQ(mxk_tasksForRequestClass(batch, "MXKStudentDevicePairRequest"), MXKRemoteTaskOperations{})
      << "the wrapper itself is not what travels";

  // With no members there is no request to give, and the answer is null.
  KXTBatchRemoteTaskOperation empty(MXKRemoteTaskOperations{});
  EXPECT_EQ(mxk_remoteRequest(empty), nullptr);
  EXPECT_TRUE(mxk_successfulRemoteOperations(empty).empty());
}

TEST(MXKRemoteConnectionSocketOptionsAdditions, RegisteredDefaultsAndChangedValuesAtTheNextCall) {
  // The primitives must be in place before the user defaults are fetched through them.
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
  auto defaults = MXK::P()->userDefaults();
  const char* keys[] = {"LSKMentorixAdaptiveWriteTimeout", "LSKMentorixKeepAliveEnabled", "LSKMentorixKeepAliveDelay",
                        "LSKMentorixKeepAliveInterval", "LSKMentorixKeepAliveCount"};
  // Storing an empty value clears each key, so that the first read below sees the registered
  // defaults and not something stored earlier.
  for (const char* key : keys) defaults->setObjectForKey(PFValue(), key);

  auto options = mxk_mentorixSocketOptions();
  EXPECT_EQ(options->adaptiveWriteTimeout(), 6);
  EXPECT_TRUE(options->keepAliveEnabled());
  EXPECT_EQ(options->keepAliveDelay(), 10);
  EXPECT_EQ(options->keepAliveInterval(), 5);
  EXPECT_EQ(options->keepAliveCount(), 5);

  // Each new value differs from its default. The interval and the count share the default 5, so
  // giving them 3 and 9 also shows up two keys that have been swapped.
  defaults->setObjectForKey(30, "LSKMentorixAdaptiveWriteTimeout");
  defaults->setObjectForKey(false, "LSKMentorixKeepAliveEnabled");
  defaults->setObjectForKey(20, "LSKMentorixKeepAliveDelay");
  defaults->setObjectForKey(3, "LSKMentorixKeepAliveInterval");
  defaults->setObjectForKey(9, "LSKMentorixKeepAliveCount");
  // The options are fetched afresh, because the stored values are read when the function is
  // called; the test expects nothing of the object obtained earlier.
  options = mxk_mentorixSocketOptions();
  EXPECT_EQ(options->adaptiveWriteTimeout(), 30);
  EXPECT_FALSE(options->keepAliveEnabled());
  EXPECT_EQ(options->keepAliveDelay(), 20);
  EXPECT_EQ(options->keepAliveInterval(), 3);
  EXPECT_EQ(options->keepAliveCount(), 9);
  // Clears the keys again so that later users of these defaults do not inherit the changed values.
  // The checks above are EXPECTs, so a failed one does not skip this step.
  for (const char* key : keys) defaults->setObjectForKey(PFValue(), key);
}

}  // namespace
