/*
 * Checks the operation that watches the shared data store and the pair that reads and sets the
 * syncing state. Accepted requests run through the test server; refused ones are also handed
 * straight to the validators, where the error can be inspected in full. The watching test follows
 * the store's observer count up and down again and compares it with the notifications that reached
 * the client.
 */
#include <gtest/gtest.h>

#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "MentorixKit/apps_sharing/tests/MXKGradekitTestSupport.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/gradekit/GKTDataStore.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

class GradekitDataStoreTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    served = std::make_shared<MXKGradekitTestServer>();
    served->connect();
  }
  void TearDown() override {
    served->disconnect();
    // The store is shared by the whole process, so the context written by a test would otherwise
    // still be there for the next one.
    GKTDataStore::shared()->removeContextsOfApp("com.example.app");
  }
  std::shared_ptr<MXKGradekitTestServer> served;
};

// The name is optional so that a request with no name and one with an empty name can both be
// built.
std::shared_ptr<MXKObserveGradekitDataStoreRequest> observeRequest(std::optional<std::string> name) {
  auto request = std::make_shared<MXKObserveGradekitDataStoreRequest>();
  request->setEntityNameToObserve(std::move(name));
  request->setHandlesNotifications(true);
  return request;
}

TEST_F(GradekitDataStoreTasks, ObservationRefusesNamesOfNoEntity) {
  // A request of the wrong class is blamed on "request" as a whole; a bad name is blamed on the
  // field, by its path from the request.
  const struct {
    const char* what;
    std::shared_ptr<KXTTaskRequest> request;
    const char* parameter;
  } cases[] = {
      {"another class", std::make_shared<MXKFetchGradekitContextSyncingStateRequest>(), "request"},
      {"no name", observeRequest(std::nullopt), "observeRequest.entityNameToObserve"},
      {"an empty name", observeRequest(""), "observeRequest.entityNameToObserve"},
      {"a name of no entity", observeRequest("MXKNoSuchEntity"), "observeRequest.entityNameToObserve"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that an error left by one case cannot satisfy the next.
    PFErrorRef error;
    EXPECT_FALSE(MXKObserveGradekitDataStoreOperation::validateRequest(c.request, &error)) << c.what;
    ASSERT_TRUE(error && error->isErrorWithDomainCode(KXTErrorDomain, KXTErrorInvalidParameter)) << c.what;
    EXPECT_EQ(*error->userInfoValue(kKXTInvalidParameterErrorKey).stringValue(), c.parameter) << c.what;
  }
  // Through the connection it is the client's error, and nothing else happens.
  auto operation = served->perform(observeRequest("MXKNoSuchEntity"));
  EXPECT_TRUE(KXTIsErrorWithCode(operation->error(), KXTErrorInvalidParameter));
  // Run in-process without validation it ends with the same error.
  auto direct = std::make_shared<MXKObserveGradekitDataStoreOperation>(observeRequest("NSObject"));
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(direct);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return direct->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(direct->error(), KXTErrorInvalidParameter));
}

TEST_F(GradekitDataStoreTasks, EveryChangePostsOneNotificationUntilCancelled) {
  auto& store = *GKTDataStore::shared();
  // Other code may be observing the shared store too, so the test compares with this starting
  // count and not with zero.
  const auto observersBefore = store.dataObserverCount();
  auto operation = served->start(observeRequest("GKTContext"));
  // The request is handled asynchronously. A change made before the observer is in place would
  // post nothing, and the count of two below would not be reached.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return store.dataObserverCount() == observersBefore + 1; }));

  auto context = GKTFakeContextProvider::context({}, "Main", 0);
  ASSERT_TRUE(store.replaceContextsOfAppBelowPath("com.example.app", {}, {context}, nullptr));
  // The same context is written again on purpose: a replacement counts as a change even when the
  // contents are equal, so two writes give two notifications.
  ASSERT_TRUE(store.replaceContextsOfAppBelowPath("com.example.app", {}, {context}, nullptr));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return served->notifications.size() == 2; }));
  for (const auto& [name, userInfo] : served->notifications) {
    EXPECT_EQ(name, "MXKObserveGradekitDataStoreDataChanged");
    EXPECT_TRUE(userInfo.empty());
  }

  operation->cancel();
  // The cancel has to cross the connection, so the handler on the server side ends some time after
  // the client's call.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return served->served.at(0)->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(served->served.at(0)->error(), KXTErrorCancelled));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return store.dataObserverCount() == observersBefore; }));
  // One more change after the observer has gone. Running the pending work gives a stray
  // notification the chance to arrive before the count is compared with the earlier two.
  store.removeContextsOfApp("com.example.app");
  PFRunLoop::main().runPending();
  EXPECT_EQ(served->notifications.size(), 2u);
}

TEST_F(GradekitDataStoreTasks, TheSyncingStateReadsBackWhatWasSet) {
  auto fetch = [&] {
    auto operation = served->perform(std::make_shared<MXKFetchGradekitContextSyncingStateRequest>());
    EXPECT_EQ(operation->error(), nullptr);
    auto result = std::dynamic_pointer_cast<MXKFetchGradekitContextSyncingStateResultObject>(operation->resultObject());
    EXPECT_NE(result, nullptr);
    // A null result has already been recorded as a failure above; the check here avoids reading
    // through it.
    return result && result->isSyncingEnabled();
  };
  auto set = [&](bool enabled) {
    auto request = std::make_shared<MXKSetGradekitContextSyncingStateRequest>();
    request->setSyncingEnabled(enabled);
    auto operation = served->perform(request);
    EXPECT_EQ(operation->error(), nullptr);
    // Setting returns no result object, so the null error is the sole sign of success.
    EXPECT_EQ(operation->resultObject(), nullptr);
  };
  set(true);
  EXPECT_TRUE(fetch());
  set(false);
  // Both values are set and read back, so a fetch that gave a constant would fail one of the two
  // checks.
  EXPECT_FALSE(fetch());

  // An observe request is foreign to all three handlers. They report it in LSKErrorDomain with
  // code 2 and the LSK key, unlike the observe handler, which uses the KXT domain and key.
  for (auto validate : {&MXKFetchGradekitContextSyncingStateOperation::validateRequest,
                        &MXKSetGradekitContextSyncingStateOperation::validateRequest,
                        &MXKFetchGradekitApplicationContextTreesOperation::validateRequest}) {
    PFErrorRef error;
    EXPECT_FALSE(validate(observeRequest("GKTContext"), &error));
    ASSERT_TRUE(error && error->isErrorWithDomainCode(LSKErrorDomain, 2));
    EXPECT_EQ(*error->userInfoValue(kLSKInvalidParameterErrorKey).stringValue(), "request");
  }
}

}  // namespace
