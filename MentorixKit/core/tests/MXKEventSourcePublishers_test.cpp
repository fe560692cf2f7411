/*
 * Tests two publishers that wrap an event source, one for dispatch sources and one for file
 * metadata queries. Each subscriber gets a source of its own, which runs only while that
 * subscriber has demand left: a request resumes it, and using up the last demand suspends it.
 * Fakes count these calls and can fire in any state, which shows that late events are dropped. For
 * each publisher one more test uses the real file system and spins the main run loop until the
 * events arrive.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXKDispatch.h"
#include "MentorixKit/core/files/MXKFileDescriptor.h"
#include "MentorixKit/core/files/MXKFileMetadata.h"
#include "MentorixKit/core/files/MXKFileMetadataQuery.h"
#include "MentorixKit/core/files/MXKFileMetadataQueryCriteria.h"
#include "MentorixKit/core/files/MXKMetadataQuery.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/publish/tests/Recorder.h"

namespace {

using pub::Demand;

// A source that counts what is done to it; fire() calls its handler whatever
// its state, as a late event would.
struct FakeSource {
  std::function<void()> handler;
  int resumes = 0, suspends = 0, cancels = 0;
  void setEventHandler(std::function<void()> h) { handler = std::move(h); }
  void resume() { ++resumes; }
  void suspend() { ++suspends; }
  void cancel() {
    ++cancels;
    // Lets go of whatever the handler captured, and makes a later fire() do nothing.
    handler = nullptr;
  }
  bool isCancelled() const { return cancels > 0; }
  // A source starts out suspended, so it runs only once resumes outnumber suspends.
  bool running() const { return resumes > suspends && !isCancelled(); }
  void fire() {
    // Calls a copy, because the handler may end up in cancel(), which clears the member while the
    // call is still in progress.
    if (auto h = handler) h();
  }
};

// The publisher calls its factory once per subscriber, and each source is kept here in order of
// subscription. The factory captures this, so a fixture must stay where it was built.
struct DispatchFixture {
  std::vector<std::shared_ptr<FakeSource>> sources;
  Publishers::MXKDispatch<FakeSource> publisher{[this] {
    sources.push_back(std::make_shared<FakeSource>());
    return sources.back();
  }};
};

TEST(MXKDispatchTest, SourceRunsOnlyWhileThereIsDemand) {
  // initial demand, extra per event, firings -> events, resumes, suspends
  struct Case {
    // With an initial demand of 1 and nothing extra, the first firing delivers and suspends, and
    // the other two are dropped: 1 event, 1 resume, 1 suspend. When each event returns 1 more, the
    // demand never runs out, so all three arrive without a suspend.
    Demand initial, perValue;
    int fired, events, resumes, suspends;
  } cases[] = {
      {Demand::none(), Demand::none(), 3, 0, 0, 0},
      {Demand::max(1), Demand::none(), 3, 1, 1, 1},
      {Demand::max(2), Demand::none(), 3, 2, 1, 1},
      {Demand::unlimited(), Demand::none(), 3, 3, 1, 0},
      {Demand::max(1), Demand::max(1), 3, 3, 1, 0},
  };
  for (const auto& c : cases) {
    DispatchFixture f;
    auto recorder = Recorder<PFVoid>::attach(f.publisher, c.initial, c.perValue);
    // A source is made even for a subscriber without demand; it is just never resumed.
    ASSERT_EQ(f.sources.size(), 1u);
    auto& source = *f.sources[0];
    for (int i = 0; i < c.fired; ++i) source.fire();
    EXPECT_EQ(static_cast<int>(recorder->values.size()), c.events);
    EXPECT_EQ(source.resumes, c.resumes);
    EXPECT_EQ(source.suspends, c.suspends);
  }
}

TEST(MXKDispatchTest, NewDemandResumesAgainAndCancelEndsTheSource) {
  DispatchFixture f;
  auto recorder = Recorder<PFVoid>::attach(f.publisher, Demand::max(1));
  auto& source = *f.sources[0];
  // Uses up the only demand, which suspends the source until the next request.
  source.fire();
  EXPECT_FALSE(source.running());
  recorder->request(Demand::max(1));
  EXPECT_TRUE(source.running());
  source.fire();
  EXPECT_EQ(recorder->values.size(), 2u);

  // Leaves demand open, so the cancel hits a running source and not one already suspended.
  recorder->request(Demand::max(5));
  recorder->cancel();
  auto handler = source.handler;
  EXPECT_EQ(source.cancels, 1);
  EXPECT_FALSE(handler) << "a cancelled source drops its handler";
  EXPECT_EQ(recorder->values.size(), 2u);
}

TEST(MXKDispatchTest, HandlerOfAGoneSubscriptionAndSourcesCancelledElsewhereDoNothing) {
  DispatchFixture f;
  {
    auto recorder = Recorder<PFVoid>::attach(f.publisher, Demand::none());
    // The subscription is not told about this cancel. It has to ask the source before resuming,
    // which is why the request below leaves resumes at 0.
    f.sources[0]->cancel();  // by someone else
    recorder->request(Demand::max(1));
    EXPECT_EQ(f.sources[0]->resumes, 0);
  }
  // A subscription that is only released: its handler stays on the source but does nothing.
  struct Forgetful final : pub::Subscriber<PFVoid, pub::Never> {
    int received = 0;
    // Asks for everything but does not store the subscription, so nothing keeps it alive once
    // subscribe() returns.
    void receiveSubscription(const pub::SubscriptionRef& s) override { s->request(Demand::unlimited()); }
    Demand receive(const PFVoid&) override {
      ++received;
      return Demand::none();
    }
    void receiveCompletion(const pub::Completion<pub::Never>&) override {}
  };
  auto forgetful = std::make_shared<Forgetful>();
  f.publisher.subscribe(forgetful);
  ASSERT_EQ(f.sources.size(), 2u) << "one source per subscriber";
  f.sources[1]->fire();
  // Unlimited demand was requested, yet nothing arrives: the source's handler does not own the
  // subscription and finds it gone.
  EXPECT_EQ(forgetful->received, 0);
  EXPECT_EQ(f.sources[1]->cancels, 0) << "releasing a subscription leaves its source alone";
}

TEST(MXKDispatchTest, WatchesAFolderThroughTheFileSystemPrimitives) {
  PFTestHome home;
  auto fs = std::make_shared<MXKConcreteFileSystemPrimitives>();
  PFFileManager& fm = PFFileManager::defaultManager();
  const std::string folder = PFPathByAppendingComponent(home.path(), "watched");
  ASSERT_TRUE(fm.createDirectoryAtPath(folder, true));
  auto descriptor = fs->openURLOptions(PFURL::fileURLWithPath(folder), 0x8000);
  ASSERT_TRUE(descriptor);
  // Both subscribers watch through one descriptor, each with its own source. The lambda holds the
  // descriptor and the primitives by reference, so both must outlive the subscriptions.
  Publishers::MXKDispatch<> changes([&] { return fs->dispatchSourceForFileDescriptorOptions(*descriptor, PFDispatchSource::Write); });

  auto once = Recorder<PFVoid>::attach(changes, Demand::max(1));
  // Takes every change, and so shows when an event has really been delivered. Without it, silence
  // at the first subscriber could simply mean that nothing has arrived yet.
  auto witness = Recorder<PFVoid>::attach(changes);
  ASSERT_TRUE(fm.writeDataAtomically(PFDataFromString("1"), PFPathByAppendingComponent(folder, "one")));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return once->values.size() == 1 && !witness->values.empty(); }));
  // Once the witness has seen a later change, the first subscriber would have too.
  const std::size_t seen = witness->values.size();
  ASSERT_TRUE(fm.writeDataAtomically(PFDataFromString("2"), PFPathByAppendingComponent(folder, "two")));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return witness->values.size() > seen; }));
  EXPECT_EQ(once->values.size(), 1u);
  once->cancel();
  witness->cancel();
}

// A query that counts what is done to it; report() calls its handler
// whatever its state, as a late delivery would.
class FakeQuery final : public MXKFileMetadataQuery {
 public:
  void resume() override {
    ++resumes;
    resumed = true;
  }
  void suspend() override {
    ++suspends;
    resumed = false;
  }
  bool isResumed() const override { return resumed; }
  Handler handler() const override { return handler_; }
  void setHandler(Handler handler) override { handler_ = std::move(handler); }
  void report(std::size_t count) {
    // The entries are null pointers; tests that use this fake may look only at how many there are.
    if (handler_) handler_(std::vector<std::shared_ptr<MXKFileMetadata>>(count));
  }
  bool resumed = false;
  int resumes = 0, suspends = 0;

 private:
  Handler handler_;
};

class QueryRecordingFileSystem final : public MXKConcreteFileSystemPrimitives {
 public:
  std::shared_ptr<MXKFileMetadataQuery> makeQueryForCriteria(
      const std::shared_ptr<MXKFileMetadataQueryCriteria>& criteria) override {
    // The switch is read for each query, so a test must clear it before subscribing to get the
    // concrete query.
    if (!fake) return MXKConcreteFileSystemPrimitives::makeQueryForCriteria(criteria);
    queries.push_back(std::make_shared<FakeQuery>());
    return queries.back();
  }
  bool fake = true;
  std::vector<std::shared_ptr<FakeQuery>> queries;
};

// Installs the recording file system for each test. The publisher member is built before the
// constructor's body runs, so it has to look up the primitives when someone subscribes and not
// when it is created.
class MXKMetadataQueryTest : public testing::Test {
 protected:
  MXKMetadataQueryTest() {
    // The file system primitives are the eighth argument; the nulls around them hold the other
    // positions.
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, fs, nullptr, nullptr, nullptr));
  }
  using Results = Publishers::MXKMetadataQuery::Results;
  PFTestHome home;
  std::shared_ptr<QueryRecordingFileSystem> fs = std::make_shared<QueryRecordingFileSystem>();
  Publishers::MXKMetadataQuery publisher{std::make_shared<MXKFileMetadataQueryCriteria>()};
};

TEST_F(MXKMetadataQueryTest, QueryRunsOnlyWhileThereIsDemand) {
  auto idle = Recorder<Results>::attach(publisher, Demand::none());
  auto once = Recorder<Results>::attach(publisher, Demand::max(1));
  ASSERT_EQ(fs->queries.size(), 2u) << "one query per subscriber";
  auto& idleQuery = *fs->queries[0];
  auto& onceQuery = *fs->queries[1];
  EXPECT_FALSE(idleQuery.resumed);
  // A report that arrives without demand is dropped and not saved up for a later request.
  idleQuery.report(1);
  EXPECT_TRUE(idle->values.empty());

  EXPECT_TRUE(onceQuery.resumed);
  onceQuery.report(2);
  EXPECT_FALSE(onceQuery.resumed) << "suspended once the demand is used";
  onceQuery.report(3);  // without demand: dropped
  ASSERT_EQ(once->values.size(), 1u);
  EXPECT_EQ(once->values[0].size(), 2u);

  // New demand after the suspend resumes the same query, hence two resumes and no third query.
  once->request(Demand::max(1));
  EXPECT_TRUE(onceQuery.resumed);
  EXPECT_EQ(onceQuery.resumes, 2);
  EXPECT_FALSE(idleQuery.resumed) << "each query follows its own subscriber";
}

TEST_F(MXKMetadataQueryTest, ExtraDemandKeepsTheQueryRunningAndCancelSuspendsItOnce) {
  auto recorder = Recorder<Results>::attach(publisher, Demand::max(1), Demand::max(1));
  auto& query = *fs->queries[0];
  // Each delivery uses 1 and returns 1, so the query is never suspended in between and resumes
  // stays at 1.
  for (int i = 0; i < 3; ++i) query.report(1);
  EXPECT_EQ(recorder->values.size(), 3u);
  EXPECT_EQ(query.resumes, 1);
  EXPECT_EQ(query.suspends, 0);
  recorder->cancel();
  // The second cancel must not suspend again: the count stays at 1.
  recorder->cancel();
  EXPECT_EQ(query.suspends, 1);
  // The fake still has its handler after the cancel, so it is the subscription that must turn this
  // report away.
  query.report(1);
  EXPECT_EQ(recorder->values.size(), 3u);
}

TEST_F(MXKMetadataQueryTest, FollowsAFolderThroughTheConcreteQuery) {
  // From here on queries come from the base class and read the real folder.
  fs->fake = false;
  PFFileManager& fm = PFFileManager::defaultManager();
  const std::string folder = PFPathByAppendingComponent(home.path(), "Agendas");
  ASSERT_TRUE(fm.createDirectoryAtPath(folder, true));
  ASSERT_TRUE(fm.writeDataAtomically(PFDataFromString("1"), PFPathByAppendingComponent(folder, "one.agenda")));
  auto criteria = std::make_shared<MXKFileMetadataQueryCriteria>();
  criteria->setSearchScopes({folder});
  criteria->setPredicate(PFMetadataQuery::pathExtension("agenda"));
  auto recorder = Recorder<Results>::attach(Publishers::MXKMetadataQuery(criteria), Demand::max(1));
  // Results are delivered through the main run loop, so the test has to keep it turning until the
  // first set arrives.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return recorder->values.size() == 1; }));
  ASSERT_EQ(recorder->values[0].size(), 1u);
  // The display name leaves out the extension: "one.agenda" is shown as "one".
  EXPECT_EQ(recorder->values[0][0]->displayName(), "one");
  recorder->request(Demand::max(1));  // resumed again: the current results come once more
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return recorder->values.size() == 2; }));
  recorder->cancel();
}

}  // namespace
