// What the browser and its observer do with answers the real daemon gives
// only rarely (a daemon that ends every observation at once, migration
// offers coming and going, failed answers), over the scripted daemon.
#include <gtest/gtest.h>

#include <filesystem>

#include "LessonaryViewModelKit/agenda_library/tests/LVMAgendaLibraryTestSupport.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "MentorixKit/agenda_model/MXKAvailableAgendasForMigrationUserInfo.h"
#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

using mxk_client_test::FakeTask;

// Drives the agenda browser and its descriptors observer over a scripted daemon, where each test
// decides when and how a request is answered. A handler is stored under a request's class name; it
// either ends the task at once or keeps it, so that the test can post notifications and end it
// later. Time moves only when a test advances the clock, and settle() must follow before counting
// requests or asserting that something did not happen. Results are read from the browser's alerts,
// its collection and the selections it reports.
class LVMAgendaBrowserWithFakeDaemon : public LVMAgendaBrowserTest {
 protected:
  LVMAgendaBrowserWithFakeDaemon() : LVMAgendaBrowserTest(Daemon::fake) {}

  std::size_t sent(const std::string& requestClass) const { return fakeDaemon->count(requestClass); }
  // Everything sent so far has reached the daemon.
  void settle() {
    // A fatal assertion leaves only the helper it stands in, which must return void; the test that
    // called the helper goes on after it.
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
    barrier();
  }
  // Sends an unrelated fetch through the same proxy and waits for its operation to finish, then
  // drains the main loop so that callbacks queued there have run as well. The fetch is counted
  // under its own class name, so it does not disturb the counts a test compares.
  void barrier() {
    auto operation = whiteboard()->daemonProxy()->operationForRequest(std::make_shared<MXKFetchAgendasRequest>());
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  }

  // The identifier is derived from the name: descriptor("Week 1") is found again as
  // "AgendaDocument-Week 1". The bookmark holds just the bytes of the name instead of being made
  // from a file URL, so these agendas serve for listing, menus and migration, not for opening a
  // document.
  static MXKAgendaDescriptorRef descriptor(const std::string& name) {
    return std::make_shared<MXKAgendaDescriptor>("AgendaDocument-" + name, name, MXKAgendaLocationKindLocal,
                                                 MXKAgendaDownloadStatusDownloaded, PFDate(1000), 100,
                                                 std::make_shared<MXKBookmarkURL>(PFDataFromString(name)), true);
  }
  // Builds the user info of a migration offer: offer(3) carries "Plan 0", "Plan 1" and "Plan 2".
  // The prompt shows how many there are, not their names.
  static PFValue::Dictionary offer(std::size_t count) {
    std::vector<MXKAgendaDescriptorRef> descriptors;
    for (std::size_t index = 0; index < count; ++index) descriptors.push_back(descriptor("Plan " + std::to_string(index)));
    return MXKAvailableAgendasForMigrationUserInfo(descriptors).dictionaryValue();
  }
};

TEST_F(LVMAgendaBrowserWithFakeDaemon, AnObservationThatKeepsEndingIsRetriedLessAndLessOftenAndNeverAfterCancel) {
  const std::string observe = "MXKObserveAgendaDescriptorsRequest";
  std::vector<std::shared_ptr<const MXKAgendaDescriptorsDelta>> deltas;
  auto observer = std::make_shared<LVMAgendaDescriptorsObserver>(
      whiteboard()->daemonProxy(),
      [&](const std::shared_ptr<const MXKAgendaDescriptorsDelta>& delta) { deltas.push_back(delta); });
  observer->beginObserving();
  settle();
  ASSERT_EQ(sent(observe), 1u);
  // No handler: the daemon refuses each observation at once.
  std::size_t expected = 1;
  // The pause doubles from one second and is capped: after 16 comes 30, not 32, and it stays
  // there. Each round stops 0.01 s short to show that nothing is sent early, then takes the last
  // step. The seven rounds bring the count from 1 to 8.
  for (double delay : {1.0, 2.0, 4.0, 8.0, 16.0, 30.0, 30.0}) {
    clock.advance(delay - 0.01);
    settle();
    EXPECT_EQ(sent(observe), expected) << "before the pause of " << delay << " s";
    clock.advance(0.01);
    settle();
    EXPECT_EQ(sent(observe), ++expected) << "after the pause of " << delay << " s";
  }

  // A run that delivers a delta brings the pause back to a second.
  fakeDaemon->handlers[observe] = [](FakeTask& task) {
    // An empty delta is still a delta: it reaches the callback and counts as a delivery, which is
    // what resets the pause.
    task.postNotificationWithName("ObserveAgendaDescriptorsNotification", MXKAgendaDescriptorsDelta().dictionaryValue());
    task.postNotificationWithName("SomethingElse", MXKAgendaDescriptorsDelta().dictionaryValue());
    // The name is right, but "Additions" holds a string where a delta has its descriptors, so this
    // must not reach the callback.
    task.postNotificationWithName("ObserveAgendaDescriptorsNotification", {{"Additions", PFValue("no")}});
    // Ending the run makes the observer schedule its next restart, whose pause is then measured.
    task.endOperationWithResultObject(nullptr);
  };
  // The last pause had reached its cap, so the full 30 seconds must pass before the run with the
  // new handler starts.
  clock.advance(30);
  settle();
  ASSERT_EQ(sent(observe), ++expected);
  ASSERT_EQ(deltas.size(), 1u) << "other names and user info that is no delta are ignored";
  EXPECT_TRUE(deltas.front()->isEmpty());
  // One second is enough now; without the reset the next request would come 30 seconds later.
  clock.advance(1);
  settle();
  EXPECT_EQ(sent(observe), ++expected);

  // Cancelled while a restart is due: nothing more is sent.
  fakeDaemon->handlers.erase(observe);
  // The run before this one still delivered a delta, so its pause is one second. The run started
  // here finds no handler and is refused, which leaves a restart pending; it is the one request
  // added to expected below.
  clock.advance(1);
  settle();
  observer->cancel();
  // Sixty seconds is twice the longest pause, so a restart that had survived the cancel would have
  // fired by now.
  clock.advance(60);
  settle();
  EXPECT_EQ(sent(observe), expected + 1);

  // Released while a restart is due: nothing is sent either.
  auto released = std::make_shared<LVMAgendaDescriptorsObserver>(
      whiteboard()->daemonProxy(), [](const std::shared_ptr<const MXKAgendaDescriptorsDelta>&) {});
  released->beginObserving();
  settle();
  // Taken after the first request of this second observer has been sent and refused, so a later
  // difference could come only from its restart.
  const std::size_t before = sent(observe);
  // Drops the test's own reference while the restart is pending. The scheduled restart must
  // neither keep the observer going nor send for it.
  released.reset();
  clock.advance(60);
  settle();
  EXPECT_EQ(sent(observe), before);
}

TEST_F(LVMAgendaBrowserWithFakeDaemon, TheMoveAllPromptIsOfferedOnceAnsweredAndWithdrawnAsTheDaemonSays) {
  std::vector<std::shared_ptr<FakeTask>> observations;
  std::vector<bool> answers;
  fakeDaemon->handlers["MXKObserveAgendaMigrationAvailabilityRequest"] = [&](FakeTask& task) {
    // The task is kept and not ended, so the observation stays open and the test can post offers
    // and withdrawals on it at any moment.
    observations.push_back(task.sharedAs<FakeTask>());
  };
  fakeDaemon->handlers["MXKResolveMassAgendaCloudMigrationRequest"] = [&](FakeTask& task) {
    answers.push_back(task.requestAs<MXKResolveMassAgendaCloudMigrationRequest>()->shouldMigrate());
    task.endOperationWithResultObject(nullptr);
  };
  auto browser = makeBrowser();
  // The migration observation starts when the view appears, not when the browser is made.
  browser->viewDidAppear();
  ASSERT_TRUE(waitFor([&] { return observations.size() == 1; }));

  observations[0]->postNotificationWithName("MXKAgendaMigrationAvailableNotification", offer(3));
  ASSERT_TRUE(waitFor([&] { return alertOf(*browser) != nullptr; }));
  auto prompt = alertOf(*browser);
  EXPECT_EQ(prompt->title(), "Move agendas to Nimbra?");
  EXPECT_EQ(prompt->subtitle(),
            "You have 3 agendas that can be moved to Nimbra. Moving your agendas to Nimbra will make them available "
            "on all devices signed in to your Vorel ID.");
  EXPECT_TRUE(browser->isPresentingMigrateAllAlert());
  // The offer has a different count on purpose. Comparing the alert object shows that the prompt
  // is neither replaced nor rebuilt with the new number.
  observations[0]->postNotificationWithName("MXKAgendaMigrationAvailableNotification", offer(1));
  settle();
  EXPECT_EQ(alertOf(*browser), prompt) << "a second offer changes nothing";

  // Withdrawn: the prompt goes and no answer is sent.
  observations[0]->postNotificationWithName("MXKAgendaMigrationUnavailableNotification");
  ASSERT_TRUE(waitFor([&] { return showsNothing(*browser); }));
  EXPECT_FALSE(browser->isPresentingMigrateAllAlert());

  // The first button moves the agendas and the second declines. The counts of 1 and 2 also cover
  // the withdrawal above: an answer sent there would already stand in the list and put a wrong
  // value or count here.
  for (bool move : {true, false}) {
    observations[0]->postNotificationWithName("MXKAgendaMigrationAvailableNotification", offer(1));
    ASSERT_TRUE(waitFor([&] { return alertOf(*browser) != nullptr; }));
    EXPECT_EQ(alertOf(*browser)->subtitle(),
              "You have 1 agenda that can be moved to Nimbra. Moving your agendas to Nimbra will make them available "
              "on all devices signed in to your Vorel ID.");
    auto choice = std::get<LVMNewAlertViewModel::Choice>(alertOf(*browser)->kind());
    (move ? choice.first : choice.second).select();
    // The prompt closes as soon as the button is pressed, before the daemon has answered.
    EXPECT_TRUE(showsNothing(*browser));
    EXPECT_FALSE(browser->isPresentingMigrateAllAlert());
    ASSERT_TRUE(waitFor([&] { return answers.size() == (move ? 1u : 2u); }));
    EXPECT_EQ(answers.back(), move);
  }
  settle();
  EXPECT_TRUE(showsNothing(*browser)) << "an answer the daemon took shows nothing";

  // Leaving cancels the observation without starting another; coming back
  // starts a new one, and what the old one still posts is ignored.
  browser->viewDidDisappear();
  settle();
  // A cancelled observation ends too, and that end must not be taken for one that calls for a
  // restart.
  EXPECT_EQ(observations.size(), 1u);
  EXPECT_EQ(browser->observeCloudMigrationAvailabilityOperation(), nullptr);
  browser->viewDidAppear();
  ASSERT_TRUE(waitFor([&] { return observations.size() == 2; }));
  // The first task is still held by the test and can still post, although its observation was
  // cancelled. The browser must listen to the second one alone.
  observations[0]->postNotificationWithName("MXKAgendaMigrationAvailableNotification", offer(2));
  settle();
  EXPECT_TRUE(showsNothing(*browser));
}

TEST_F(LVMAgendaBrowserWithFakeDaemon, FailedAnswersMovesAndDownloadsShowTheirAlerts) {
  std::vector<std::shared_ptr<FakeTask>> observations;
  fakeDaemon->handlers["MXKObserveAgendaMigrationAvailabilityRequest"] = [&](FakeTask& task) {
    observations.push_back(task.sharedAs<FakeTask>());
  };
  fakeDaemon->handlers["MXKResolveMassAgendaCloudMigrationRequest"] = [](FakeTask& task) {
    task.endOperationWithError(MXKError(MXKErrorCodeServiceUnavailable));
  };
  std::shared_ptr<FakeTask> descriptors;
  fakeDaemon->handlers["MXKObserveAgendaDescriptorsRequest"] = [&](FakeTask& task) {
    descriptors = task.sharedAs<FakeTask>();
  };
  // The alert takes its title from the failed descriptor in this error and its subtitle from the
  // underlying error's description, "Full.". The cast is needed because the value holds a pointer
  // to a non-const object.
  auto failedMove = PFError::errorWithDomain(
      MXKErrorDomain, MXKErrorCodeNimbraAgendaMigrationFailed,
      {{MXKAgendaDescriptorsErrorKey, PFValue(PFValue::Array{PFValue(descriptor("Week 1")->dictionaryValue())})},
       {PFUnderlyingErrorKey, PFValue(std::shared_ptr<PFObject>(std::const_pointer_cast<PFError>(
                                  PFError::errorWithDomain("Drive", 1, {{PFLocalizedDescriptionKey, PFValue("Full.")}}))))}});
  fakeDaemon->handlers["MXKMigrateAgendasToCloudRequest"] = [failedMove](FakeTask& task) {
    task.endOperationWithError(failedMove);
  };
  fakeDaemon->handlers["MXKDownloadAgendaRequest"] = [](FakeTask& task) {
    task.endOperationWithError(MXKError(MXKErrorCodeServiceUnavailable));
  };

  auto browser = makeBrowser();
  // The delta is posted on the kept task, so the observation has to have reached the daemon first;
  // until then the pointer is null.
  ASSERT_TRUE(waitFor([&] { return descriptors != nullptr; }));
  auto cloud = std::make_shared<MXKAgendaDescriptor>("AgendaDocument-9", "Cloud Plan", MXKAgendaLocationKindNimbra,
                                                     MXKAgendaDownloadStatusNotDownloaded, PFDate(900), 0,
                                                     std::make_shared<MXKBookmarkURL>(PFDataFromString("c")), false);
  descriptors->postNotificationWithName(
      "ObserveAgendaDescriptorsNotification",
      MXKAgendaDescriptorsDelta({descriptor("Week 1"), cloud}, {}, {}).dictionaryValue());
  ASSERT_TRUE(waitFor([&] { return browser->collection()->hasItems(); }));

  // The move of a context menu names the agenda that failed.
  auto local = browser->contextMenuFor("AgendaDocument-Week 1");
  ASSERT_TRUE(local.has_value());
  // The entry is picked by identifier, so its place in the menu does not matter.
  for (const auto& element : local->sections().front().elements())
    if (element.id() == "nimbra.migrate.agenda") element.select();
  ASSERT_TRUE(waitFor([&] { return alertOf(*browser) != nullptr; }));
  EXPECT_EQ(alertOf(*browser)->title(), "Unable to move Week 1 to Nimbra");
  EXPECT_EQ(alertOf(*browser)->subtitle(), "Full.");
  std::get<LVMNewAlertViewModel::Acknowledge>(alertOf(*browser)->kind()).button.select();
  EXPECT_TRUE(showsNothing(*browser));

  // Opening an agenda of the cloud folder downloads it first; a failure
  // names it.
  auto menu = browser->contextMenuFor("AgendaDocument-9");
  ASSERT_TRUE(menu.has_value());
  std::vector<std::string> ids;
  // An agenda that is not downloaded offers just the download and the delete; the entries that
  // need its file are absent.
  for (const auto& element : menu->sections().front().elements()) ids.push_back(element.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"download.agenda", "delete.agenda"}));
  browser->openItemWith("AgendaDocument-9");
  // The tracked item marks the agenda the teacher is waiting for while its download runs.
  EXPECT_EQ(browser->collection()->trackedItemID(), "AgendaDocument-9");
  ASSERT_TRUE(waitFor([&] { return alertOf(*browser) != nullptr; }));
  EXPECT_EQ(alertOf(*browser)->title(), "An error occurred downloading “Cloud Plan”");
  EXPECT_TRUE(selections.empty());

  // A failed answer to the move-all prompt shows its error.
  browser->viewDidAppear();
  ASSERT_TRUE(waitFor([&] { return observations.size() == 1; }));
  observations[0]->postNotificationWithName("MXKAgendaMigrationAvailableNotification", offer(2));
  ASSERT_TRUE(waitFor([&] { return browser->isPresentingMigrateAllAlert(); }));
  std::get<LVMNewAlertViewModel::Choice>(alertOf(*browser)->kind()).first.select();
  ASSERT_TRUE(waitFor([&] { return alertOf(*browser) != nullptr; }));
  EXPECT_FALSE(alertOf(*browser)->title().empty());
  // Taking the Acknowledge case throws if the alert is still the two-button prompt, so this also
  // shows that the error has replaced it.
  std::get<LVMNewAlertViewModel::Acknowledge>(alertOf(*browser)->kind()).button.select();
  EXPECT_TRUE(showsNothing(*browser));
}


TEST_F(LVMAgendaBrowserWithFakeDaemon, ACloudAgendaOpensWhenItsDownloadEndsOnlyIfTheTeacherStillWaitsForIt) {
  std::shared_ptr<FakeTask> descriptors;
  fakeDaemon->handlers["MXKObserveAgendaDescriptorsRequest"] = [&](FakeTask& task) {
    descriptors = task.sharedAs<FakeTask>();
  };
  auto browser = makeBrowser();
  ASSERT_TRUE(waitFor([&] { return descriptors != nullptr; }));
  // The package must exist on disk: a bookmark is made from its URL, and the opened document is
  // later compared with that URL.
  std::filesystem::create_directories(localFolder() + "/Cloud.lessonagenda");
  const PFURL url = PFURL::fileURLWithPath(localFolder() + "/Cloud.lessonagenda", true);
  PFErrorRef error;
  auto bookmark = MXKBookmarkURL::initWithURL(url, &error);
  ASSERT_NE(bookmark, nullptr) << PFVerboseDescription(error);
  // Identifier and bookmark stay the same in each version, so a later delta changes the listed
  // agenda instead of adding another.
  auto withStatus = [&](std::int64_t status) {
    return std::make_shared<MXKAgendaDescriptor>("AgendaDocument-9", "Cloud", MXKAgendaLocationKindNimbra, status,
                                                 PFDate(900), status == MXKAgendaDownloadStatusDownloaded ? 100 : 0,
                                                 bookmark, false);
  };
  // The first list of a delta adds agendas; the second, used further down, updates ones already
  // listed.
  descriptors->postNotificationWithName(
      "ObserveAgendaDescriptorsNotification",
      MXKAgendaDescriptorsDelta({withStatus(MXKAgendaDownloadStatusNotDownloaded), descriptor("Local")}, {}, {})
          .dictionaryValue());
  ASSERT_TRUE(waitFor([&] { return browser->collection()->hasItems(); }));

  // The daemon reports the agenda downloaded, then ends the download.
  std::vector<std::shared_ptr<FakeTask>> downloads;
  fakeDaemon->handlers["MXKDownloadAgendaRequest"] = [&](FakeTask& task) { downloads.push_back(task.sharedAs<FakeTask>()); };
  // The update is posted and awaited before the download ends, so that the collection already
  // holds the downloaded descriptor when the browser decides whether to open it. The index picks
  // the download, since each opening adds a task.
  auto finishDownload = [&](std::size_t index) {
    descriptors->postNotificationWithName(
        "ObserveAgendaDescriptorsNotification",
        MXKAgendaDescriptorsDelta({}, {withStatus(MXKAgendaDownloadStatusDownloaded)}, {}).dictionaryValue());
    ASSERT_TRUE(waitFor([&] {
      return browser->collection()->descriptorWith("AgendaDocument-9")->downloadStatus() ==
             MXKAgendaDownloadStatusDownloaded;
    }));
    downloads[index]->endOperationWithResultObject(nullptr);
    settle();
  };

  browser->openItemWith("AgendaDocument-9");
  ASSERT_TRUE(waitFor([&] { return downloads.size() == 1; }));
  EXPECT_TRUE(selections.empty()) << "nothing opens before the download ends";
  finishDownload(0);
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_EQ(selections.front().document->fileURL(), url);
  EXPECT_FALSE(selections.front().isNew);

  // Opening another agenda meanwhile keeps the download from opening.
  descriptors->postNotificationWithName(
      "ObserveAgendaDescriptorsNotification",
      MXKAgendaDescriptorsDelta({}, {withStatus(MXKAgendaDownloadStatusNotDownloaded)}, {}).dictionaryValue());
  ASSERT_TRUE(waitFor([&] { return browser->collection()->itemWith("AgendaDocument-9")->isInCloud(); }));
  browser->openItemWith("AgendaDocument-9");
  ASSERT_TRUE(waitFor([&] { return downloads.size() == 2; }));
  browser->collection()->performPrimaryActionItem("AgendaDocument-Local");  // no bookmark: opens nothing
  // The download itself succeeds as before, but the teacher has turned to another agenda, so the
  // count stays at the one selection from the first half.
  finishDownload(1);
  EXPECT_EQ(selections.size(), 1u);
}

}  // namespace
