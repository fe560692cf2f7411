/*
 * Checks the search for context providers and the two requests built on it: the printable list,
 * fetched once or watched, and the update that asks providers to refresh their contexts in the
 * store. Fake providers are registered as locals of each test, and requests go through the test
 * server, whose list of handlers lets a test look at the serving side. Tests that run a search
 * hold a manual clock, so time moves when the test says so. Make that clock before starting a
 * search.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "MentorixKit/apps_sharing/tests/MXKGradekitTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/gradekit/GKTDataStore.h"
#include "platform/gradekit/GKTError.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

using Paths = std::vector<std::vector<std::string>>;

class GradekitProviders : public ::testing::Test {
 protected:
  void SetUp() override {
    served = std::make_shared<MXKGradekitTestServer>();
    served->connect();
  }
  void TearDown() override {
    served->disconnect();
    // Updates write the providers' contexts into the shared store, so every app name a test
    // provider uses has to be listed here.
    for (const auto* app : {"com.example.live", "com.example.other", "com.example.silent"})
      GKTDataStore::shared()->removeContextsOfApp(app);
  }

  // A one-shot fetch, run on the background queue as callers do.
  std::shared_ptr<MXKFetchGradekitContextProviderServiceOperation> startFetch() {
    auto fetch = std::make_shared<MXKFetchGradekitContextProviderServiceOperation>();
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetch);
    // The finder appears once the operation has started. Waiting for it lets the tests call into
    // serviceFinder() without a null check.
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return fetch->serviceFinder() != nullptr; }));
    return fetch;
  }

  // A missing result and an empty list both come out as an empty vector, so the tests check the
  // fetch's error as well.
  static std::vector<std::string> apps(const std::shared_ptr<KXTOperation>& fetch) {
    auto list = std::dynamic_pointer_cast<MXKGradekitContextProviderServiceList>(fetch->resultObject());
    std::vector<std::string> out;
    if (list)
      for (const auto& service : list->services) out.push_back(service->appIdentifier());
    return out;
  }

  // Every provider of these tests answers, so the search ends without the
  // clock; the manual clock keeps its time-outs from firing on a slow machine.
  std::shared_ptr<KXTRemoteTaskOperation> update(std::optional<std::string> app, std::optional<Paths> paths) {
    // No app name means every provider. Absent paths and an empty list have the same effect: one
    // update for the empty path, which is the main context.
    auto request = std::make_shared<MXKGradekitUpdateDescendantsForContextRequest>();
    request->setAppBundleIdentifier(std::move(app));
    request->setContextPaths(std::move(paths));
    return served->perform(request);
  }

  std::shared_ptr<MXKGradekitTestServer> served;
};

TEST_F(GradekitProviders, AOneShotFetchReturnsTheLiveProviderAndNotTheSilentOne) {
  PFScopedManualClock clock;
  MXKGradekitTestProvider live("Live", "com.example.live");
  MXKGradekitTestProvider silent("Silent", "com.example.silent");
  silent.fake->answers = false;

  auto fetch = startFetch();
  // With two providers registered, one outstanding probe means that the live one has answered and
  // the silent one has not. The search is still open at that point, and the time-out is what has
  // to end it.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetch->serviceFinder()->outstandingProbeCount() == 1; }));
  EXPECT_FALSE(fetch->isFinished());
  // Moves the clock by exactly the time-out, so the test does not wait in real time.
  clock.advance(MXKFetchGradekitContextProviderServiceOperation::kNoServicesTimeout);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetch->isFinished(); }));
  ASSERT_EQ(fetch->error(), nullptr);
  EXPECT_EQ(apps(fetch), (std::vector<std::string>{"com.example.live"}));
  EXPECT_EQ(fetch->availableServices().size(), 1u);
  EXPECT_FALSE(fetch->serviceFinder()->isRunning()) << "the search stops with the operation";
}

TEST_F(GradekitProviders, WithNoProviderEveryRequestEndsAtOnceAndTheNamedAppIsError35) {
  // The clock is not advanced in this test. A search that sat out its time-out with no provider to
  // ask would not finish, and the wait below would fail.
  PFScopedManualClock clock;
  auto fetch = startFetch();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetch->isFinished(); }));
  EXPECT_EQ(fetch->error(), nullptr);
  EXPECT_TRUE(apps(fetch).empty());

  auto printable = served->perform(std::make_shared<MXKFetchPrintableGradekitContextProviderServicesRequest>());
  ASSERT_EQ(printable->error(), nullptr);
  auto result = std::dynamic_pointer_cast<MXKFetchPrintableGradekitContextProviderServicesResultObject>(
      printable->resultObject());
  ASSERT_NE(result, nullptr);
  // The fallback is a list with one entry, so a missing list fails the check and is not taken for
  // an empty one.
  EXPECT_TRUE(result->contextProviderServices().value_or(MXKFetchPrintableGradekitContextProviderServicesResultObject::Services::value_type{1}).empty());

  // Asking every provider when there are none is a success with nothing to do; naming an app that
  // cannot be found, as below, is an error.
  EXPECT_EQ(update(std::nullopt, std::nullopt)->error(), nullptr);
  auto named = update("com.example.live", std::nullopt);
  ASSERT_NE(named->error(), nullptr);
  EXPECT_TRUE(named->error()->isErrorWithDomainCode(MXKErrorDomain, 35)) << named->error()->verboseDescription();
  EXPECT_EQ(named->error()->localizedDescription(), "Failed to find context provider service");
}

TEST_F(GradekitProviders, PrintableServicesCrossTheWireWithTheirFourValues) {
  PFScopedManualClock clock;
  MXKGradekitTestProvider live("Live", "com.example.live");
  auto operation = served->perform(std::make_shared<MXKFetchPrintableGradekitContextProviderServicesRequest>());
  ASSERT_EQ(operation->error(), nullptr);
  auto result =
      std::dynamic_pointer_cast<MXKFetchPrintableGradekitContextProviderServicesResultObject>(operation->resultObject());
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->contextProviderServices()->size(), 1u);
  const auto& service = result->contextProviderServices()->at(0);
  // The description puts no separator between a value and the next label: "Live.providerApp bundle
  // identifier" is the value "Live.provider" followed by "App bundle identifier". The literal has
  // to keep these joins.
  EXPECT_EQ(service->description(),
            "Extension bundle identifier: Live.providerApp bundle identifier: com.example.liveApp name: LiveLocalized "
            "app name: Live (localized)");
  EXPECT_EQ(result->description(), "(\n    " + service->description() + "\n)");
}

TEST_F(GradekitProviders, AWatchingRequestPostsEachChangeUntilCancelled) {
  PFScopedManualClock clock;
  MXKGradekitTestProvider live("Live", "com.example.live");
  auto request = std::make_shared<MXKFetchPrintableGradekitContextProviderServicesRequest>();
  request->setWatching(true);
  request->setHandlesNotifications(true);
  auto operation = served->start(request);
  // The provider was registered before the request, so the first notification reports what the
  // search finds at the start.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return served->notifications.size() == 1; }));
  EXPECT_EQ(served->notifications[0].first, "MXKFetchPrintableGradekitContextProviderServicesDidUpdateServices");
  // The services are sent as one piece of text, not as objects, so the tests look for the app
  // identifier inside the string.
  const auto* text = served->notifications[0].second.at("availableServices").stringValue();
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->find("com.example.live"), std::string::npos);

  // Registered while the request is watching: this has to cause a second notification without
  // ending the request.
  MXKGradekitTestProvider other("Other", "com.example.other");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return served->notifications.size() == 2; }));
  EXPECT_NE(served->notifications[1].second.at("availableServices").stringValue()->find("com.example.other"),
            std::string::npos);
  EXPECT_FALSE(operation->isFinished());

  // The client's operation does not show the search, so the test takes the handler from the server
  // side.
  auto handler = std::dynamic_pointer_cast<MXKFetchPrintableGradekitContextProviderServicesOperation>(served->served.at(0));
  ASSERT_NE(handler, nullptr);
  // Taken before the cancel, so the test keeps its own reference to the finder and can still ask
  // afterwards whether it stopped.
  auto finder = handler->operation()->serviceFinder();
  operation->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return handler->isFinished() && !finder->isRunning(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(handler->error(), KXTErrorCancelled));
  EXPECT_TRUE(KXTIsErrorWithCode(operation->error(), KXTErrorCancelled));
  EXPECT_FALSE(handler->observing());
}

TEST_F(GradekitProviders, UpdatesAskTheNamedProviderOrEveryOneAndRefreshTheStore) {
  PFScopedManualClock clock;
  MXKGradekitTestProvider live("Live", "com.example.live");
  MXKGradekitTestProvider other("Other", "com.example.other");

  // One app, one path: only that provider, only that subtree.
  auto one = update("com.example.live", Paths{{"c1"}});
  ASSERT_EQ(one->error(), nullptr) << PFVerboseDescription(one->error());
  EXPECT_EQ(live.fake->updatedPaths, (Paths{{"c1"}}));
  EXPECT_TRUE(other.fake->updatedPaths.empty());
  // The query has an empty predicate and covers every app. Finding exactly two contexts therefore
  // shows that the update stored c1 and the section below it, and neither the provider's main
  // context, nor Chapter 2, nor anything of the other app.
  std::vector<GKTContextRef> inStore;
  auto query = GKTQuery::queryWithObjectTypePredicate(GKTEntity::Context, GKTPredicate());
  query->setSortDescriptors({{"title", true}});
  query->setCompletion([&](std::vector<GKTContextRef> r, PFErrorRef) { inStore = std::move(r); });
  GKTDataStore::shared()->executeQuery(query);
  // The completion fills the vector, so a query that finds nothing fails at this wait.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !inStore.empty(); }));
  ASSERT_EQ(inStore.size(), 2u);
  EXPECT_EQ(inStore[0]->title(), "Chapter 1");
  EXPECT_EQ(inStore[1]->title(), "Section 1");
  EXPECT_EQ(inStore[1]->appIdentifier(), "com.example.live");

  // No app, empty paths: every provider once, for the main context.
  auto all = update(std::nullopt, Paths{});
  ASSERT_EQ(all->error(), nullptr);
  // The fake keeps its paths from one update to the next: {"c1"} is from the first request and the
  // empty path from this one.
  EXPECT_EQ(live.fake->updatedPaths, (Paths{{"c1"}, {}}));
  // One entry, which is the empty path; a provider that was not asked would have an empty list.
  EXPECT_EQ(other.fake->updatedPaths, (Paths{{}}));

  // A named app that has no provider.
  auto missing = update("com.example.none", std::nullopt);
  ASSERT_NE(missing->error(), nullptr);
  EXPECT_TRUE(missing->error()->isErrorWithDomainCode(MXKErrorDomain, 35));
}

TEST_F(GradekitProviders, AFailingProviderDoesNotStopTheOthersAndItsErrorEndsTheUpdate) {
  PFScopedManualClock clock;
  MXKGradekitTestProvider failing("Failing", "com.example.live");
  failing.fake->updateError = PFError::errorWithDomain("ProviderDomain", 7);
  MXKGradekitTestProvider other("Other", "com.example.other");

  // Two paths and two providers make four updates. The failing provider is still asked for its
  // second path, and the other one for both, before the error is reported.
  auto operation = update(std::nullopt, Paths{{"c1"}, {"c2"}});
  ASSERT_NE(operation->error(), nullptr);
  EXPECT_TRUE(operation->error()->isErrorWithDomainCode("ProviderDomain", 7)) << operation->error()->verboseDescription();
  // The paths are asked side by side, in no fixed order.
  auto sorted = [](Paths paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  EXPECT_EQ(sorted(failing.fake->updatedPaths), (Paths{{"c1"}, {"c2"}}));
  EXPECT_EQ(sorted(other.fake->updatedPaths), (Paths{{"c1"}, {"c2"}}));
  auto handler = std::dynamic_pointer_cast<MXKGradekitUpdateDescendantsForContextOperation>(served->served.back());
  ASSERT_NE(handler, nullptr);
  // The handler can finish before its connections are down, so the test waits until no service it
  // used is still connected.
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    for (const auto& service : handler->servicesToPoke())
      if (service->isConnected()) return false;
    return true;
  }));
}

TEST_F(GradekitProviders, AProviderThatFailsToConnectDoesNotStopTheOthers) {
  PFScopedManualClock clock;
  MXKGradekitTestProvider broken("Broken", "com.example.live");
  broken.fake->helloError = PFError::errorWithDomain("ProviderDomain", 9);  // after the search's hello
  MXKGradekitTestProvider other("Other", "com.example.other");

  auto operation = update(std::nullopt, std::nullopt);
  ASSERT_NE(operation->error(), nullptr);
  // The caller gets the general "provider unavailable" error here and not the provider's own error
  // 9, whereas an error from an update, as in the test above, is passed on as it is.
  EXPECT_TRUE(operation->error()->isErrorWithDomainCode(GKTErrorDomain, GKTErrorProviderUnavailable))
      << operation->error()->verboseDescription();
  // The update is sent after connecting, so the broken provider has no path recorded.
  EXPECT_TRUE(broken.fake->updatedPaths.empty());
  EXPECT_EQ(other.fake->updatedPaths, (Paths{{}}));
}

TEST_F(GradekitProviders, HandlersRefuseRequestsOfAnotherClass) {
  const KXTTaskOperationClass::Validator validators[] = {
      &MXKFetchPrintableGradekitContextProviderServicesOperation::validateRequest,
      &MXKGradekitUpdateDescendantsForContextOperation::validateRequest,
  };
  for (auto validate : validators) {
    PFErrorRef error;
    // The validators are called directly, so neither the connection nor a provider plays a part.
    EXPECT_FALSE(validate(std::make_shared<MXKObserveGradekitDataStoreRequest>(), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), 2);
    EXPECT_EQ(*error->userInfoValue(kLSKInvalidParameterErrorKey).stringValue(), "request");
  }
}

}  // namespace
