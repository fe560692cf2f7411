/*
 * Runs provider discovery, connecting, updating and description reading against hosts that serve a
 * fake provider. Each test that touches the providers' folder creates its PFTestHome first, so the
 * hosts declared after it are torn down before it. Results come back through the main loop, so
 * tests start a request, turn the loop with PFRunMainLoopUntil and then check what the handler or
 * delegate stored. Where a timeout matters, a manual clock is advanced by the service's or
 * finder's own constant, and only after the loop shows that the request has got as far as the
 * provider.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/gradekit/GKTContextProviderServiceFinder.h"
#include "platform/gradekit/GKTDataStore.h"
#include "platform/gradekit/GKTError.h"
#include "platform/gradekit/testing/GKTFakeContextProvider.h"

namespace {

// Takes a snapshot of the app identifiers at the moment of each report, so that tests can check
// how many reports came as well as what each one held, even after the finder's list has changed.
class RecordingDelegate : public GKTContextProviderServiceFinderDelegate {
 public:
  void serviceFinderDidUpdateServices(const std::shared_ptr<GKTContextProviderServiceFinder>& finder) override {
    std::vector<std::string> names;
    for (const auto& service : finder->availableServices()) names.push_back(service->appIdentifier());
    reports.push_back(names);
  }
  std::vector<std::vector<std::string>> reports;
};

// A fake provider together with the host that publishes it. The destructor invalidates the host,
// so a provider lasts exactly as long as its scope in a test.
struct Provider {
  std::shared_ptr<GKTFakeContextProvider> fake = std::make_shared<GKTFakeContextProvider>();
  std::shared_ptr<GKTContextProviderHost> host;

  Provider(const std::string& name, const std::string& app) {
    // Three levels: the main context with an empty path, "c1" below it and "s1" below "c1". The
    // update test relies on these titles and on the count of three.
    fake->tree = {GKTFakeContextProvider::context({}, name, 0), GKTFakeContextProvider::context({"c1"}, "Chapter 1", 1),
                  GKTFakeContextProvider::context({"c1", "s1"}, "Section 1", 0)};
    PFErrorRef error;
    host = GKTContextProviderHost::hostWithDescription(GKTFakeContextProvider::description(name, app), fake, &error);
    EXPECT_NE(host, nullptr) << PFVerboseDescription(error);
  }
  ~Provider() {
    if (host) host->invalidate();
  }
};

// Turns the asynchronous connect into a blocking call by running the main loop until the handler
// has fired. The handler writes to locals by reference, which is why the wait comes before the
// return. With a clock, the connect timeout is made to pass before the loop is turned.
PFErrorRef connect(const GKTContextProviderServiceRef& service, PFScopedManualClock* clock = nullptr) {
  bool done = false;
  PFErrorRef result;
  service->connectWithCompletionHandler([&](PFErrorRef error) {
    result = error;
    done = true;
  });
  if (clock) clock->advance(GKTContextProviderService::kConnectTimeout);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return done; }));
  return result;
}

TEST(GKTContextProviderServiceFinder, ListsOnlyTheProviderThatAnswersWithinTheProbeTime) {
  PFTestHome home;
  PFScopedManualClock clock;
  Provider live("Live", "com.example.live");
  Provider silent("Silent", "com.example.silent");
  silent.fake->answers = false;

  auto delegate = std::make_shared<RecordingDelegate>();
  auto finder = std::make_shared<GKTContextProviderServiceFinder>(delegate);
  finder->start();
  // Waits for the state in which Silent has had its hello and a single probe is left, which means
  // that Live has already answered. Advancing the clock any earlier could time out Live's probe
  // too.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return silent.fake->helloCount == 1 && finder->outstandingProbeCount() == 1; }));
  // Live is known by now, yet nothing is reported while a probe is outstanding: the finder reports
  // a look as a whole, once its last probe has ended or timed out.
  EXPECT_TRUE(delegate->reports.empty());
  clock.advance(GKTContextProviderServiceFinder::kProbeTimeout);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !delegate->reports.empty(); }));
  EXPECT_EQ(delegate->reports[0], (std::vector<std::string>{"com.example.live"}));
  EXPECT_EQ(finder->availableServices()[0]->appName(), "Live");
  EXPECT_EQ(finder->availableServices()[0]->localizedAppName(), "Live (localized)");

  // A provider that registers later is found without asking again.
  Provider late("Late", "com.example.late");
  // The socket and the description may arrive as one change or as two (two looks).
  for (int look = 0; look < 3 && delegate->reports.size() < 2; ++look) {
    // Silent still does not answer, so a new look stays at one outstanding probe until the clock
    // moves. The loop therefore waits for either the second report or such a stuck probe, and ends
    // the latter by advancing the time.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return delegate->reports.size() == 2 || finder->outstandingProbeCount() == 1; }));
    if (delegate->reports.size() < 2) clock.advance(GKTContextProviderServiceFinder::kProbeTimeout);
  }
  ASSERT_EQ(delegate->reports.size(), 2u);
  // Late registered after Live but is listed before it, so the list is not in order of discovery.
  EXPECT_EQ(delegate->reports[1], (std::vector<std::string>{"com.example.late", "com.example.live"}));
  finder->stop();
}

TEST(GKTContextProviderServiceFinder, AnEmptyFolderIsReportedOnALaterTurn) {
  PFTestHome home;
  auto delegate = std::make_shared<RecordingDelegate>();
  auto finder = std::make_shared<GKTContextProviderServiceFinder>(delegate);
  finder->start();
  // With no provider there is no probe to wait for, but the delegate must still not be called from
  // inside start(); the report arrives when the loop next runs.
  EXPECT_TRUE(delegate->reports.empty());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return delegate->reports.size() == 1; }));
  EXPECT_TRUE(delegate->reports[0].empty());
  finder->stop();
}

TEST(GKTContextProviderService, UpdatesPutTheProvidersContextsIntoTheStore) {
  PFTestHome home;
  Provider provider("Reader", "com.example.reader");
  auto service = std::make_shared<GKTContextProviderService>(provider.host->providerDescription());
  ASSERT_EQ(connect(service), nullptr);
  EXPECT_TRUE(service->isConnected());

  bool done = false;
  PFErrorRef result;
  // The empty path stands for the app's root. The fake answers with every context whose path
  // begins with the one asked for, and all three do so here.
  service->updateDescendantsOfContextPathCompletion({}, [&](PFErrorRef error) {
    result = error;
    done = true;
  });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return done; }));
  ASSERT_EQ(result, nullptr) << PFVerboseDescription(result);
  // One entry that is itself empty: the provider was asked once, for the root.
  EXPECT_EQ(provider.fake->updatedPaths, (std::vector<std::vector<std::string>>{{}}));

  std::vector<GKTContextRef> found;
  // The update went into the shared store, which may hold other apps' contexts, so the query is
  // narrowed to this provider's app.
  auto query = GKTQuery::queryWithObjectTypePredicate(
      GKTEntity::Context, GKTPredicate().where("appIdentifier", GKTPredicate::Operator::Equal, "com.example.reader"));
  // Sorting by title fixes the indexes used below: "Chapter 1", "Reader", "Section 1".
  query->setSortDescriptors({{"title", true}});
  query->setCompletion([&](std::vector<GKTContextRef> results, PFErrorRef) { found = std::move(results); });
  GKTDataStore::shared()->executeQuery(query);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return found.size() == 3; }));
  EXPECT_EQ(found[0]->title(), "Chapter 1");
  EXPECT_EQ(found[1]->title(), "Reader");
  EXPECT_EQ(found[2]->identifierPath(), (std::vector<std::string>{"c1", "s1"}));
  // The fake sets only paths and never a parent, so this link was derived by the store: the parent
  // of {"c1", "s1"} is the context at {"c1"}.
  EXPECT_EQ(found[2]->parentObjectID(), found[0]->objectID());
  // The shared store is not owned by this test; contexts left in it could turn up in the queries
  // of later tests.
  GKTDataStore::shared()->removeContextsOfApp("com.example.reader");
  service->disconnect();
}

TEST(GKTContextProviderService, FailuresAreErrorsOfTheirKind) {
  PFTestHome home;
  PFScopedManualClock clock;
  {
    // Nobody listens.
    auto service = std::make_shared<GKTContextProviderService>(GKTFakeContextProvider::description("Gone", "com.example.gone"));
    // No clock is passed, so the error has to come from the missing listener and not from an
    // elapsed timeout.
    auto error = connect(service);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isErrorWithDomainCode(GKTErrorDomain, GKTErrorProviderUnavailable)) << error->verboseDescription();
  }
  {
    // Listens, never answers.
    Provider silent("Mute", "com.example.mute");
    silent.fake->answers = false;
    auto service = std::make_shared<GKTContextProviderService>(silent.host->providerDescription());
    bool done = false;
    PFErrorRef result;
    service->connectWithCompletionHandler([&](PFErrorRef error) {
      result = error;
      done = true;
    });
    // The clock moves only once the hello has reached the provider. This makes the case one of a
    // connection that was made but not answered, distinct from the unavailable provider above.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return silent.fake->helloCount == 1; }));
    clock.advance(GKTContextProviderService::kConnectTimeout);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return done; }));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->isErrorWithDomainCode(GKTErrorDomain, GKTErrorProviderTimedOut));
  }
  {
    auto service = std::make_shared<GKTContextProviderService>(GKTFakeContextProvider::description("Idle", "com.example.idle"));
    PFErrorRef result;
    bool done = false;
    // connectWithCompletionHandler was not called on this service. The update must still run its
    // completion, with an error, instead of dropping it.
    service->updateDescendantsOfContextPathCompletion({"a"}, [&](PFErrorRef error) {
      result = error;
      done = true;
    });
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return done; }));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->isErrorWithDomainCode(GKTErrorDomain, GKTErrorNotConnected));
  }
}

TEST(GKTContextProviderDescription, ReadsOnlyWellFormedDescriptions) {
  const auto good = GKTFakeContextProvider::description("Good", "com.example.good");
  auto back = GKTContextProviderDescription::descriptionWithData(*good.data(), nullptr);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, good);

  // Builds a description from a small dictionary with one key replaced, or removed when the value
  // is null, so each case below differs from that base in a single key.
  auto with = [&](const char* key, PFValue value) {
    PFValue::Dictionary d{{"extensionIdentifier", "e"}, {"appIdentifier", "a"}, {"socketName", "s.sock"}};
    if (value.isNull()) d.erase(key);
    else d[key] = value;
    return PFPropertyList::dataWithPropertyList(PFValue(d), PFPropertyListFormat::XML).value();
  };
  const struct {
    const char* what;
    PFData data;
  } cases[] = {
      {"not a property list", PFData{'x', 'y'}},
      {"not a dictionary", PFPropertyList::dataWithPropertyList(PFValue::array({"a"}), PFPropertyListFormat::Binary).value()},
      {"no app identifier", with("appIdentifier", PFValue())},
      {"an empty extension identifier", with("extensionIdentifier", "")},
      {"a socket in another folder", with("socketName", "../mentorixd.sock")},
      {"a socket that is the folder above", with("socketName", "..")},
      {"a name that is no string", with("appName", 3)},
      {"an over-long name", with("appName", std::string(2000, 'n'))},
      {"a name with a line break", with("appName", "two\nlines")},
  };
  // Each case must give no description and also set the error; `what` names the case that failed.
  for (const auto& c : cases) {
    PFErrorRef error;
    EXPECT_FALSE(GKTContextProviderDescription::descriptionWithData(c.data, &error).has_value()) << c.what;
    ASSERT_NE(error, nullptr) << c.what;
    EXPECT_TRUE(error->isErrorWithDomainCode(GKTErrorDomain, GKTErrorInvalidProviderDescription)) << c.what;
  }
}

}  // namespace
