// An agenda run in the class "Art" as the class-session screen runs it:
// made by the session factory's whiteboard, against this process's real
// daemon and simulated students, on the manual clock; the app goes to the
// background and back through the stand-in's life cycle.
#include <gtest/gtest.h>

#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/live_agenda/background/LVMLiveAgendaBackgroundTasks.h"
#include "LessonaryViewModelKit/live_agenda/countdown/LVMAgendaItemCountdownTimerViewModel.h"
#include "LessonaryViewModelKit/live_agenda/rail/LVMConcreteAgendaItemRailViewModel.h"
#include "LessonaryViewModelKit/live_agenda/tests/LVMLiveAgendaTestSupport.h"
#include "MentorixKit/agenda_model/MXKAgendaExecutionSchedule.h"
#include "MentorixKit/agenda_model/MXKAgendaExecutionState.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKExecuteAgendaInBackgroundOperation.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/core/timers/MXKConcreteTimerPrimitives.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "app/LSAAlertScript.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

namespace {

// Run for its effect during start-up, as the tests below open their class against the daemon it
// configures; the constant itself is not read.
[[maybe_unused]] const bool kLiveAgendaRoadDaemonConfigured = mxk_configureTestDaemon();

using Rail = LVMConcreteAgendaItemRailViewModel;

// Three countdowns of 3 seconds, each advancing by itself and ending with an alert. The clock is
// moved by hand, so the test can stand just before an end and just on it, and can follow focus,
// alert and rail across both hand-overs and the different end of the last item.
TEST_F(LVMLiveAgendaRoadTest, ThreeTimedItemsAdvanceByThemselvesWithTheAlertAndTheRailFollows) {
  startArt("live-agenda-advance");
  if (HasFatalFailure()) return;
  auto document = openAgenda("Colours", {item("1", PFValue(3.0), true, MXKAgendaItemEndingBehaviorAlert),
                                         item("2", PFValue(3.0), true, MXKAgendaItemEndingBehaviorAlert),
                                         item("3", PFValue(3.0), true, MXKAgendaItemEndingBehaviorAlert)});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  // The window is opened before a countdown can end, since the alerts are read from its list of
  // presented ones.
  auto window = openClassWindow();
  // The agenda hands out the rail under a more general type; the cast reaches the concrete class
  // whose members are checked here and gives null if another class came back.
  auto rail = std::dynamic_pointer_cast<Rail>(agenda->makeAgendaItemRailViewModel());
  ASSERT_NE(rail, nullptr);

  ASSERT_EQ(agenda->items().size(), 3u);
  EXPECT_EQ(agenda->title(), "Colours");
  const auto first = agenda->items()[0], second = agenda->items()[1], third = agenda->items()[2];
  EXPECT_EQ(agenda->focusedItem(), first) << "the first item is in focus from the start";
  EXPECT_TRUE(first->isFocused());
  EXPECT_FALSE(rail->isHidden());
  EXPECT_EQ(rail->title(), "Item 1");
  EXPECT_EQ(rail->quickAction().systemImageName, "play.fill");
  // The expected text is made by the timer's own formatter from 0 seconds elapsed of 3, so the
  // check does not depend on how a time is written.
  EXPECT_EQ(rail->countdownTimer()->time(), rail->countdownTimer()->timeString(0, {3.0}).value());

  // Item 1 resumed from the rail's play button.
  rail->quickAction().interact();
  // The quick action follows the state it would change: "play.fill" while the timer waits and
  // "pause.fill" while it runs.
  EXPECT_FALSE(first->execution()->isSuspended());
  EXPECT_EQ(rail->quickAction().systemImageName, "pause.fill");
  // Two seconds of three: nothing may have happened yet. The single second after these checks
  // brings the end, so an early or a late end would both be caught.
  tick(2);
  EXPECT_FALSE(first->isCompleted());
  EXPECT_TRUE(app->windows()->openWindows().front()->presentedAlerts().empty());
  tick(1);

  // Its countdown ended: completed, the alert, item 2 running, the rail on it.
  EXPECT_TRUE(first->isCompleted());
  EXPECT_FALSE(first->isFocused());
  // The finished item gives up its timer when the focus moves on, instead of keeping one that
  // stands at its end.
  EXPECT_EQ(first->execution()->timer(), nullptr);
  ASSERT_EQ(window->presentedAlerts().size(), 1u);
  auto alert = window->presentedAlerts().front();
  EXPECT_EQ(alert->title(), "Art");
  EXPECT_EQ(alert->subtitle(), "Agenda item timer ended for \u201cItem 1\u201d");
  // The alert's kind is a variant, and get_if answers null when it holds something other than a
  // choice. The label of the first button depends on the platform the test runs on.
  const auto* choice = std::get_if<LVMNewAlertViewModel::Choice>(&alert->kind());
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->first.title(), MXK::P()->platform()->isDeskonKestrix() ? "Show" : "OK");
  EXPECT_EQ(agenda->focusedItem(), second);
  EXPECT_TRUE(second->isFocused());
  EXPECT_FALSE(second->execution()->isSuspended()) << "the next countdown starts at once";
  EXPECT_EQ(rail->title(), "Item 2");
  EXPECT_EQ(rail->quickAction().systemImageName, "pause.fill");
  // The rail shows the new item's own execution object. Had it kept the first one, its title would
  // have moved on while its time stayed behind.
  EXPECT_EQ(rail->countdownTimer()->execution(), second->execution());

  // Item 2 ends: its alert replaces the first one.
  tick(3);
  EXPECT_TRUE(second->isCompleted());
  // Still one alert and not two: the first was never dismissed by hand, so the second must have
  // taken its place.
  ASSERT_EQ(window->presentedAlerts().size(), 1u);
  EXPECT_EQ(window->presentedAlerts().front()->subtitle(), "Agenda item timer ended for \u201cItem 2\u201d");
  EXPECT_EQ(agenda->focusedItem(), third);
  EXPECT_EQ(rail->title(), "Item 3");

  // The last item ends: the alert, but it is not completed and stays in focus.
  tick(3);
  ASSERT_EQ(window->presentedAlerts().size(), 1u);
  EXPECT_EQ(window->presentedAlerts().front()->subtitle(), "Agenda item timer ended for \u201cItem 3\u201d");
  // With no item to go on to, completing the last one would leave a finished item in focus. It
  // stays open with its timer suspended, which is why the rail offers play again.
  EXPECT_FALSE(third->isCompleted());
  EXPECT_EQ(agenda->focusedItem(), third);
  EXPECT_TRUE(third->execution()->isSuspended());
  EXPECT_EQ(rail->quickAction().systemImageName, "play.fill");
  // One alert at a time was on screen, but three were presented in all, one for each countdown
  // that ended.
  EXPECT_EQ(app->alertScript()->presentations().size(), 3u);

  // Resuming by hand dismisses the alert; advancing from the last does nothing.
  third->resume(true);
  EXPECT_TRUE(window->presentedAlerts().empty());
  // There is no fourth item, so the call finds nothing to move to and the focus stays.
  agenda->advanceFrom(*third);
  EXPECT_EQ(agenda->focusedItem(), third);
}

// The countdown is at 20 seconds when the app leaves and 10 more pass in the daemon, so it must
// come back at 30 and go on here. The hand-over and the return both take time, hence the waits
// between the steps.
TEST_F(LVMLiveAgendaRoadTest, ACountdownHandedToTheDaemonComesBackWithTheTimeItRanThere) {
  startArt("live-agenda-background");
  if (HasFatalFailure()) return;
  auto document = openAgenda("Sketching", {item("A", PFValue(60.0)), item("B", PFValue(30.0))});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  const auto countdown = agenda->items()[0];
  countdown->resume(true);
  tick(20);
  EXPECT_EQ(elapsed(*countdown), 20);

  // Away: the daemon gets the schedule from the item and a state of 20 s,
  // under a platform background task until it has taken over.
  app->application()->enterBackground();
  auto task = std::dynamic_pointer_cast<LVMLiveAgendaBackgroundItemExecutionTask>(agenda->backgroundTask());
  ASSERT_NE(task, nullptr);
  // Two timers for one item would count the time away twice, so the local one is suspended while
  // the daemon counts.
  EXPECT_TRUE(countdown->execution()->isSuspended()) << "the local timer waits";
  auto operation = task->backgroundOperation();
  ASSERT_NE(operation, nullptr);
  // The request is what the daemon is given to work with: a schedule of the items that will run,
  // and a state with the item it starts from, the time elapsed and whether it is paused.
  auto request = std::dynamic_pointer_cast<MXKExecuteAgendaInBackgroundRequest>(operation->request());
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->executionSchedule()->itemIdentifiers(), std::vector<std::string>{"A"})
      << "B does not follow: A does not advance by itself";
  EXPECT_EQ(request->executionState()->executingItemIdentifier(), "A");
  EXPECT_EQ(request->executionState()->timeElapsed(), 20.0);
  // The local timer is suspended by now, but the state must describe the item as it was before
  // leaving, which was running.
  EXPECT_FALSE(request->executionState()->isSuspended());
  EXPECT_EQ(request->localizedAppName(), "Lessonary");
  // Taken down now because the task gives its identifier up once the daemon has taken over. The
  // checks after that need the old one to see that the application no longer holds it.
  const auto identifier = task->backgroundTaskIdentifier();
  ASSERT_TRUE(app->application()->heldBackgroundTasks().contains(identifier));
  EXPECT_EQ(app->application()->heldBackgroundTasks().at(identifier), task->id().UUIDString());
  ASSERT_TRUE(waitFor([&] { return !app->application()->heldBackgroundTasks().contains(identifier); }))
      << "the daemon took the countdown over";
  EXPECT_EQ(task->backgroundTaskIdentifier(), app->application()->invalidBackgroundTaskIdentifier());

  // Back 10 s later: the cancel is answered with 404 and the daemon's state.
  tick(10);
  // Ten seconds have passed on the clock, and the suspended local timer still reads 20. The
  // missing ten are known to the daemon alone until the return.
  EXPECT_EQ(elapsed(*countdown), 20) << "nothing counted here meanwhile";
  app->application()->enterForeground();
  // Coming back starts a cancel that is answered later; the agenda lets go of the task once it has
  // dealt with the answer.
  ASSERT_TRUE(waitFor([&] { return agenda->backgroundTask() == nullptr; }));
  // An error is the normal end here. The cancelled operation reports 404 and carries the daemon's
  // execution state in its user info, and that state is what sets the item's time.
  ASSERT_NE(operation->error(), nullptr);
  EXPECT_EQ(operation->error()->code(), 404);
  EXPECT_TRUE(operation->error()->userInfo().contains(MXKExecuteAgendaInBackgroundUserInfoAgendaExecutionStateKey));
  EXPECT_EQ(agenda->focusedItem(), countdown);
  // 20 seconds from before leaving and 10 counted by the daemon.
  EXPECT_EQ(elapsed(*countdown), 30);
  EXPECT_FALSE(countdown->execution()->isSuspended()) << "the local timer runs on";
  // One more second shows that the timer really runs on from 30 and was not just set to it.
  tick(1);
  EXPECT_EQ(elapsed(*countdown), 31);

  // A second return without a departure changes nothing.
  app->application()->enterForeground();
  // No task is left to cancel, so the second return must neither pause the countdown nor apply the
  // old state again.
  EXPECT_EQ(agenda->backgroundTask(), nullptr);
  EXPECT_FALSE(countdown->execution()->isSuspended());
}

// A stopwatch has no end that could be reached while the app is away. It gets a task of another
// class, and the time away is added on return: 100 seconds before and 50 away make 150.
TEST_F(LVMLiveAgendaRoadTest, AStopwatchAwayFiftySecondsComesBackRunningWithTheTimeAwayAdded) {
  startArt("live-agenda-stopwatch");
  if (HasFatalFailure()) return;
  auto document = openAgenda("Clay", {item("S", PFValue())});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  const auto stopwatch = agenda->items()[0];
  // The item was made with a null duration, which the execution reports as an infinite one.
  EXPECT_TRUE(stopwatch->execution()->duration().isInfinite());
  stopwatch->resume(true);
  tick(100);
  EXPECT_EQ(elapsed(*stopwatch), 100);

  app->application()->enterBackground();
  ASSERT_NE(std::dynamic_pointer_cast<LVMLiveAgendaBackgroundStopwatchExecutionTask>(agenda->backgroundTask()), nullptr);
  EXPECT_TRUE(stopwatch->execution()->isSuspended());
  clock.advance(50);
  app->application()->enterForeground();
  // Unlike a countdown, the stopwatch needs no wait here: the task is gone and the time is added
  // when enterForeground returns.
  EXPECT_EQ(agenda->backgroundTask(), nullptr);
  EXPECT_EQ(elapsed(*stopwatch), 150);
  EXPECT_FALSE(stopwatch->execution()->isSuspended());
}

// Two departures with one agenda. The first leaves with A paused and must bring back the very same
// state; the second leaves with A running and stays away until the daemon has run through A and B.
TEST_F(LVMLiveAgendaRoadTest, APausedCountdownStaysPausedAndAScheduleRunOutComesBackFinished) {
  startArt("live-agenda-handoff-edges");
  if (HasFatalFailure()) return;
  // A and B are countdowns of 10 seconds and C is a stopwatch. A advances by itself and B does
  // not, so a schedule that starts at A ends with B.
  auto document = openAgenda("Edges", {item("A", PFValue(10.0), true), item("B", PFValue(10.0), false,
                                                                          MXKAgendaItemEndingBehaviorAlert),
                                       item("C", PFValue())});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  auto window = openClassWindow();
  const auto a = agenda->items()[0], b = agenda->items()[1], c = agenda->items()[2];

  // Paused at 4 s: the daemon holds the state without counting.
  a->resume(true);
  // Four seconds in, the timer is suspended directly, as a teacher's pause would do it. The
  // background task must not take this for a pause of its own.
  tick(4);
  a->execution()->timer()->suspend();
  app->application()->enterBackground();
  auto paused = std::dynamic_pointer_cast<LVMLiveAgendaBackgroundItemExecutionTask>(agenda->backgroundTask());
  ASSERT_NE(paused, nullptr);
  auto request = std::dynamic_pointer_cast<MXKExecuteAgendaInBackgroundRequest>(paused->backgroundOperation()->request());
  EXPECT_TRUE(request->executionState()->isSuspended());
  EXPECT_EQ(request->executionSchedule()->itemIdentifiers(), (std::vector<std::string>{"A", "B"}))
      << "A advances by itself to B; C has no timer";
  // The clock may move on once the daemon has the state. The identifier turning invalid is the
  // sign that the hand-over is done.
  ASSERT_TRUE(waitFor([&] { return paused->backgroundTaskIdentifier() == app->application()->invalidBackgroundTaskIdentifier(); }));
  // Thirty seconds are more than A and B last together, so a daemon that counted in spite of the
  // pause would have ended the schedule. A must still read 4.
  tick(30);
  app->application()->enterForeground();
  ASSERT_TRUE(waitFor([&] { return agenda->backgroundTask() == nullptr; }));
  EXPECT_EQ(agenda->focusedItem(), a);
  EXPECT_EQ(elapsed(*a), 4);
  EXPECT_TRUE(a->execution()->isSuspended());

  // Running, and away past the schedule's end: the daemon ends by itself,
  // and B (the last of the run) is focused and completed with its alert;
  // it does not advance to C.
  a->resume(true);
  app->application()->enterBackground();
  auto running = std::dynamic_pointer_cast<LVMLiveAgendaBackgroundItemExecutionTask>(agenda->backgroundTask());
  ASSERT_NE(running, nullptr);
  // Held apart from the agenda, which lets go of its task at the end, so that the operation can
  // still be asked for its error afterwards.
  auto operation = running->backgroundOperation();
  ASSERT_TRUE(waitFor([&] { return running->backgroundTaskIdentifier() == app->application()->invalidBackgroundTaskIdentifier(); }));
  // A and B last 20 seconds in all and A had already used 4, so the bound leaves room for the
  // whole schedule and still ends the loop if the daemon never finishes. Single seconds let it
  // stop as soon as the operation is done.
  for (int second = 0; second < 20 && !operation->isFinished(); ++second) tick(1);
  // The app has not returned yet: the finished operation alone makes the agenda take over the
  // state and drop the task.
  ASSERT_TRUE(waitFor([&] { return agenda->backgroundTask() == nullptr; }));
  // The opposite of a cancelled hand-over, which ends with an error that carries the state.
  EXPECT_EQ(operation->error(), nullptr) << "the whole schedule ran";
  EXPECT_EQ(agenda->focusedItem(), b);
  EXPECT_TRUE(b->isCompleted());
  EXPECT_FALSE(a->isCompleted()) << "only the item the finished state names";
  EXPECT_EQ(b->execution()->timer(), nullptr);
  // The alert is that of B, whose ending behaviour asks for one; A was made without one.
  ASSERT_EQ(window->presentedAlerts().size(), 1u);
  EXPECT_EQ(window->presentedAlerts().front()->subtitle(), "Agenda item timer ended for \u201cItem B\u201d");
  app->application()->enterForeground();
  EXPECT_TRUE(window->presentedAlerts().empty()) << "returning dismisses the alert";
  EXPECT_EQ(agenda->focusedItem(), b);
}

// A second departure replaces the first task while its operation is still open. The first one's
// answer comes in afterwards and must not disturb the task that took its place.
TEST_F(LVMLiveAgendaRoadTest, LeavingAgainBeforeTheFirstHandOffEndedIgnoresItsLateResult) {
  startArt("live-agenda-handoff-twice");
  if (HasFatalFailure()) return;
  auto document = openAgenda("Twice", {item("A", PFValue(60.0))});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  const auto a = agenda->items()[0];
  a->resume(true);
  tick(10);
  app->application()->enterBackground();
  auto first = std::dynamic_pointer_cast<LVMLiveAgendaBackgroundItemExecutionTask>(agenda->backgroundTask());
  ASSERT_NE(first, nullptr);
  // Kept separately because the agenda will hold the second task soon, and the test still has to
  // see the first operation finish.
  auto firstOperation = first->backgroundOperation();
  ASSERT_TRUE(waitFor([&] { return first->backgroundTaskIdentifier() == app->application()->invalidBackgroundTaskIdentifier(); }));
  // These 5 seconds pass in the first daemon run alone. They tell the two sources apart later: the
  // local timer says 10 and the first run would say 15.
  tick(5);

  // Away again without a return: the first is cancelled, the second starts
  // from the local timer, which still holds the first departure's time, and
  // still running: the first departure paused it, not the teacher.
  app->application()->enterBackground();
  auto second = std::dynamic_pointer_cast<LVMLiveAgendaBackgroundItemExecutionTask>(agenda->backgroundTask());
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  auto request = std::dynamic_pointer_cast<MXKExecuteAgendaInBackgroundRequest>(second->backgroundOperation()->request());
  // The time comes from the local timer, not from the run being cancelled, so the 5 seconds in
  // between are not in it.
  EXPECT_EQ(request->executionState()->timeElapsed(), 10.0);
  EXPECT_FALSE(request->executionState()->isSuspended());
  // The order matters: the second task has to be compared after the first operation has finished,
  // or a late answer could still replace it unseen.
  ASSERT_TRUE(waitFor([&] { return firstOperation->isFinished(); }));
  EXPECT_EQ(agenda->backgroundTask(), second) << "the first one's late state is ignored";
  EXPECT_TRUE(a->execution()->isSuspended());

  ASSERT_TRUE(waitFor([&] { return second->backgroundTaskIdentifier() == app->application()->invalidBackgroundTaskIdentifier(); }));
  tick(3);
  app->application()->enterForeground();
  ASSERT_TRUE(waitFor([&] { return agenda->backgroundTask() == nullptr; }));
  // 10 seconds handed over and 3 counted in the second run; 18 would mean that the first run's
  // time had slipped in.
  EXPECT_EQ(elapsed(*a), 13);
  EXPECT_FALSE(a->execution()->isSuspended());
}

// Two failures that must leave the agenda usable: a hand-off that finds no operation to start, and
// an execution state that names an item no longer in the agenda.
TEST_F(LVMLiveAgendaRoadTest, AHandOffThatCannotStartIsLoggedAndAStateOfADeletedItemFocusesTheFirst) {
  startArt("live-agenda-handoff-failures");
  if (HasFatalFailure()) return;
  auto document = openAgenda("Failures", {item("A", PFValue(60.0)), item("B", PFValue(60.0))});
  ASSERT_NE(document, nullptr);
  // Made directly and not through the class, with null in place of three of its collaborators. Set
  // up like this, the agenda still runs its timers but cannot create the background operation.
  auto agenda = LVMConcreteLiveAgenda::make(document, nullptr, std::make_shared<MXKConcreteTimerPrimitives>(), nullptr,
                                            app->application(), nullptr);
  const auto b = agenda->items()[1];
  b->resume(true);
  tick(3);
  // The capture has to exist before the app leaves, since the message is logged during that call.
  PFLogCapture log(PFLogLevel::Error);
  app->application()->enterBackground();
  // No task is kept for a hand-off that did not start, so the return below has nothing to bring
  // back and the 3 seconds stay as they are.
  EXPECT_EQ(agenda->backgroundTask(), nullptr);
  EXPECT_TRUE(log.contains("Live agenda background execution failed: Failed to create background operation."));
  EXPECT_TRUE(b->execution()->isSuspended()) << "left as it was until the teacher resumes it";
  app->application()->enterForeground();
  EXPECT_TRUE(b->execution()->isSuspended());
  EXPECT_EQ(elapsed(*b), 3);

  // No item carries this identifier, so the state has nowhere to go: its 12 seconds are dropped,
  // the first item gets the focus without a timer, and B loses the one it had.
  agenda->updateWithExecutionState({"DELETED", false, 12, false});
  EXPECT_EQ(agenda->focusedItem(), agenda->items()[0]);
  EXPECT_EQ(b->execution()->timer(), nullptr);
  EXPECT_EQ(agenda->items()[0]->execution()->timer(), nullptr) << "no timer runs";
}

// Begins with an empty agenda and adds the items later, so that the rail is seen hidden, shown,
// hidden by its owner and shown again. It then goes through the quick action's three meanings:
// play, pause and go on.
TEST_F(LVMLiveAgendaRoadTest, TheRailFollowsTheFocusAndOffersTheNextStep) {
  startArt("live-agenda-rail");
  if (HasFatalFailure()) return;
  auto document = openAgenda("Rail", {});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  auto rail = std::dynamic_pointer_cast<Rail>(agenda->makeAgendaItemRailViewModel());
  EXPECT_TRUE(rail->isHidden()) << "no items";
  EXPECT_EQ(rail->title(), "");
  EXPECT_EQ(rail->quickAction().systemImageName, "pause.fill");
  // Neither call has an item to act on, and both must simply return.
  rail->quickAction().interact();
  rail->interact();  // no delegate: nothing

  auto lock = std::make_shared<MXKLockAgendaAction>("lock", std::make_shared<MXKAgendaActionTargetGroupDescriptor>());
  auto agendaValue = document->agenda()->mutableCopy();
  // Neither item advances by itself, so item 1 can be seen finished and still in focus. Its one
  // action gives the subtitle "Lock", without a count of others.
  agendaValue->setItems({item("1", PFValue(2.0), false, 0, {lock}), item("2", PFValue(2.0))});
  document->writeAgenda(agendaValue);
  EXPECT_FALSE(rail->isHidden());
  EXPECT_EQ(rail->title(), "Item 1");
  ASSERT_TRUE(rail->subtitle().has_value());
  EXPECT_EQ(rail->subtitle()->text, "Lock");
  const auto first = agenda->items()[0], second = agenda->items()[1];

  // The grid hides it while selecting; the next change of the list shows it.
  int announced = 0;
  // Counts the announcements of the key by itself, whatever the new value is. The observation
  // begins after the rail was first shown, so the count starts at the change below.
  auto observation = rail->observable().addObserver("isHidden", PFKeyValueObservingOptionNew,
                                                   [&](const PFKeyValueChange&) { ++announced; });
  rail->setIsHidden(true);
  EXPECT_EQ(announced, 1);
  // A copy without changes is enough: the rail takes a write for a change of the list and shows
  // itself, although the items are the same.
  document->writeAgenda(document->agenda()->mutableCopy());
  EXPECT_FALSE(rail->isHidden());

  // Play, pause, and once the countdown ran out, on to the next item.
  rail->quickAction().interact();
  EXPECT_EQ(rail->quickAction().systemImageName, "pause.fill");
  // The second press pauses the item and the third, below, lets it run on. The two full seconds
  // after that bring the countdown to its end.
  rail->quickAction().interact();
  EXPECT_TRUE(first->execution()->isSuspended());
  EXPECT_EQ(rail->quickAction().systemImageName, "play.fill");
  rail->quickAction().interact();
  tick(2);
  EXPECT_TRUE(first->isCompleted());
  EXPECT_EQ(agenda->focusedItem(), first) << "no auto-advance";
  // A finished item in focus has nothing to play or pause, so the button offers the next item.
  // Pressing it moves the focus and starts that item at once.
  EXPECT_EQ(rail->quickAction().systemImageName, "forward.fill");
  rail->quickAction().interact();
  EXPECT_EQ(agenda->focusedItem(), second);
  EXPECT_EQ(rail->title(), "Item 2");
  EXPECT_FALSE(rail->subtitle().has_value());
  EXPECT_FALSE(second->execution()->isSuspended());

  // The item it left no longer reaches it.
  agendaValue = document->agenda()->mutableCopy();
  // upsertItem puts the changed item back into the agenda, where it replaces the one with the same
  // identifier. The live item takes the new title, while the rail, which has moved on, must keep
  // showing item 2.
  auto renamed = agendaValue->items()[0]->mutableItem();
  renamed->setTitle("Renamed");
  agendaValue->upsertItem(renamed);
  document->writeAgenda(agendaValue);
  EXPECT_EQ(first->title(), "Renamed");
  EXPECT_EQ(rail->title(), "Item 2");
}

// Makes the subtitle comparable for the check below: null when there is none, otherwise text and
// icon together, so a change of either one counts.
PFValue subtitleValue(const std::optional<Rail::Subtitle>& subtitle) {
  if (!subtitle) return PFValue();
  return PFValue(PFValue::Array{PFValue(subtitle->text), lvm_observableValue(subtitle->systemImageName)});
}

// The icon stands for the whole quick action here; what interact() does is not part of the
// comparison.
PFValue quickActionValue(const Rail::QuickAction& action) { return lvm_observableValue(action.systemImageName); }

// The member grid's strip for the focused item: "isHidden" by key, as the
// grid binds to it, and the rest published, as the strip's view binds.
TEST_F(LVMLiveAgendaRoadTest, TheRailAnswersIsHiddenByKeyAndPublishesTheFocusedItem) {
  startArt("agenda-published-rail");
  if (HasFatalFailure()) return;
  auto document = openAgenda("Rail", {});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  auto rail = std::dynamic_pointer_cast<Rail>(agenda->makeAgendaItemRailViewModel());
  ASSERT_NE(rail, nullptr);
  auto lock = std::make_shared<MXKLockAgendaAction>("lock", std::make_shared<MXKAgendaActionTargetGroupDescriptor>());
  // Each step changes the agenda through a copy and writes it whole. Running the loop until idle
  // makes the effects arrive within the step that caused them.
  const auto write = [&](const std::function<void(MXKMutableAgenda&)>& change) {
    auto value = document->agenda()->mutableCopy();
    change(*value);
    document->writeAgenda(value);
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  };

  // "isHidden" is the one key checked here. Hiding the rail a second time must stay silent, as the
  // value does not change, while a write of an unchanged agenda shows the rail again and so
  // announces it.
  const auto keys = lvmCheckObservableKeys({
      "LVMAgendaItemRailViewModel",
      [&]() -> PFObservable& { return *rail; },
      Rail::observableKeys(),
      {{"isHidden", [&] { return PFValue(rail->isHidden()); }}},
      {
          {"the document gets its first items", {},
           [&] { write([&](MXKMutableAgenda& value) { value.setItems({item("1", PFValue(60.0), false, 0, {lock}), item("2", PFValue())}); }); },
           {"isHidden"}},
          {"the grid hides it while the teacher selects", {}, [&] { rail->setIsHidden(true); }, {"isHidden"}},
          {"the grid hides it again", {}, [&] { rail->setIsHidden(true); }, {}},
          {"the item list changes", {}, [&] { write([](MXKMutableAgenda&) {}); }, {"isHidden"}},
      },
  });
  // The steps above filled the agenda, and the check below goes on with it; the last of its steps
  // takes the second item by index.
  ASSERT_EQ(agenda->items().size(), 2u);

  // The countdown's time is reached through the rail whenever it is read, because the rail gets
  // another timer model when the focus moves. A timer fetched once would go on describing the
  // first item.
  const auto values = lvmCheckPublishedValues({
      "LVMAgendaItemRailViewModel",
      {
          lvmPublished("title", [=] { return rail->titlePublisher(); }, [=] { return rail->title(); }),
          lvmPublished("subtitle", [=] { return rail->subtitlePublisher(); }, [=] { return rail->subtitle(); },
                       subtitleValue),
          lvmPublished("quickAction", [=] { return rail->quickActionPublisher(); }, [=] { return rail->quickAction(); },
                       quickActionValue),
          lvmPublished("countdownTimer", [=] { return rail->countdownTimerPublisher(); },
                       [=] { return rail->countdownTimer(); }),
          lvmPublished("countdownTimer.time", [=] { return rail->countdownTimer()->timePublisher(); },
                       [=] { return rail->countdownTimer()->time(); }),
      },
      {
          {"the teacher starts the item from the quick button", [&] { rail->quickAction().interact(); }, {},
           {"quickAction"}},
          {"a second of its countdown passes", [&] { tick(1); }, {"countdownTimer.time"}},
          {"the teacher pauses it", [&] { rail->quickAction().interact(); }, {"quickAction"}},
          {"the focused item is renamed",
           [&] {
             write([](MXKMutableAgenda& value) {
               auto renamed = value.items()[0]->mutableItem();
               renamed->setTitle("Renamed");
               value.upsertItem(renamed);
             });
           },
           {"title"},
           {},
           // The refresh of the item's duration tells the timer again.
           {"quickAction", "subtitle", "countdownTimer.time"}},
          {"the teacher starts the second item",
           [&] {
             // Resuming the second item by hand moves the focus to it, so the title, the subtitle
             // and the timer model change together. Item 2 has no actions, which empties the
             // subtitle.
             agenda->items()[1]->resume(true);
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"title", "subtitle", "countdownTimer"},
           {"quickAction"},
           {"countdownTimer.time"}},
      },
  });
  EXPECT_EQ(rail->title(), "Item 2");
  EXPECT_FALSE(rail->subtitle().has_value());
  RecordProperty("observableKeys", static_cast<int>(keys.keys));
  RecordProperty("publishedValues", static_cast<int>(values));
}

// What a view compares of the live agenda's values.
PFValue notesValue(const MXKAttributedStringRef& notes) { return notes ? PFValue(notes->string()) : PFValue(); }
// Null for an item without actions, otherwise the text with its icon, so that the two are compared
// as one value.
PFValue descriptionValue(const std::optional<LVMLiveAgendaItem::ActionsDescription>& description) {
  if (!description) return PFValue();
  return PFValue(PFValue::Array{PFValue(description->text), lvm_observableValue(description->iconName)});
}
// Reduces a duration to its seconds, the part that is compared.
PFValue durationValue(const LVMLiveAgendaItemExecution::Duration& duration) {
  return lvm_observableValue(duration.seconds);
}

// The live agenda of a running class bound as the sheet, the rail and the
// sidebar panel bind to it: the agenda's title, items and focus, each
// item's values, the first item's timer and the rail's countdown text. The
// document's writes come back through its publisher; the timers run on the
// manual clock.
TEST_F(LVMLiveAgendaRoadTest, TheLiveAgendaItsItemsAndTheirTimersPublishWhatEachChangeMoves) {
  startArt("live-agenda-published");
  if (HasFatalFailure()) return;
  // Item 1 lasts 60 seconds and does not end during the steps; item 2 lasts 2, short enough to run
  // out within one of them.
  auto document = openAgenda("Colours", {item("1", PFValue(60.0)), item("2", PFValue(2.0))});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  ASSERT_EQ(agenda->items().size(), 2u);
  // Held by the test itself, since the second item is dropped from the agenda in the last step and
  // its values are still watched there.
  const auto first = agenda->items()[0], second = agenda->items()[1];
  auto rail = std::dynamic_pointer_cast<Rail>(agenda->makeAgendaItemRailViewModel());
  ASSERT_NE(rail, nullptr);

  std::vector<LVMPublishedValue> values = {
      lvmPublished("title", [=] { return agenda->titlePublisher(); }, [=] { return agenda->title(); }),
      lvmPublished("items", [=] { return agenda->itemsPublisher(); }, [=] { return agenda->items(); }),
      lvmPublished("focusedItem", [=] { return agenda->focusedItemPublisher(); }, [=] { return agenda->focusedItem(); }),
      // The rail's countdown, of the item in focus.
      lvmPublished("countdown.time", [=] { return rail->countdownTimer()->timePublisher(); },
                   [=] { return rail->countdownTimer()->time(); }),
  };
  // Both items are watched through the same seven values. The prefix tells them apart in the lists
  // of the steps, and the row is captured by value so that the getters keep their item after the
  // loop has moved on.
  for (const auto& named : {std::pair{std::string("first"), first}, std::pair{std::string("second"), second}}) {
    const std::string name = named.first;
    const auto row = named.second;
    auto itemValues = std::vector<LVMPublishedValue>{
        lvmPublished(name + ".title", [=] { return row->titlePublisher(); }, [=] { return row->title(); }),
        lvmPublished(name + ".notes", [=] { return row->notesPublisher(); }, [=] { return row->notes(); }, notesValue),
        lvmPublished(name + ".autoAdvance", [=] { return row->autoAdvancePublisher(); },
                     [=] { return row->autoAdvance(); }),
        lvmPublished(name + ".actionsDescription", [=] { return row->actionsDescriptionPublisher(); },
                     [=] { return row->actionsDescription(); }, descriptionValue),
        lvmPublished(name + ".actions", [=] { return row->actionsPublisher(); }, [=] { return row->actions(); }),
        lvmPublished(name + ".isFocused", [=] { return row->isFocusedPublisher(); }, [=] { return row->isFocused(); }),
        lvmPublished(name + ".isCompleted", [=] { return row->isCompletedPublisher(); },
                     [=] { return row->isCompleted(); }),
    };
    values.insert(values.end(), itemValues.begin(), itemValues.end());
  }
  // Taken once: the execution stays with the item while timers come and go in it, so its
  // publishers can be watched through the whole run.
  const auto execution = first->execution();
  // Taken by value because the elements of an initializer list are const and cannot be moved from;
  // the copy can.
  for (auto value : {
           lvmPublished("first.latestEvent", [=] { return execution->latestEventPublisher(); },
                        [=] { return execution->latestEvent(); }),
           lvmPublished("first.secondsElapsed", [=] { return execution->secondsElapsedPublisher(); },
                        [=] { return execution->secondsElapsed(); }),
           lvmPublished("first.isSuspended", [=] { return execution->isSuspendedPublisher(); },
                        [=] { return execution->isSuspended(); }),
           lvmPublished("first.duration", [=] { return execution->durationPublisher(); },
                        [=] { return execution->duration(); }, durationValue),
       })
    values.push_back(std::move(value));

  // Every refresh from the document publishes these again: the agenda's
  // title and items, each kept item's notes and actions (new action objects
  // each time) and its timer's duration.
  const std::set<std::string> refreshed = {"title",          "items",          "first.notes",
                                           "first.actions",  "second.notes",   "second.actions",
                                           "first.duration", "first.actionsDescription", "second.actionsDescription"};
  // The set is passed by value here and in the helper below, so the shared list of refreshed names
  // stays as it is from step to step.
  const auto with = [](std::set<std::string> names, std::initializer_list<std::string> more) {
    names.insert(more.begin(), more.end());
    return names;
  };
  const auto without = [](std::set<std::string> names, std::initializer_list<std::string> less) {
    for (const auto& name : less) names.erase(name);
    return names;
  };
  // A write counts as done when the live item shows it, not when the document has it, so a step
  // waits for the value to come back.
  const auto written = [&](const std::function<bool()>& arrived) { ASSERT_TRUE(waitFor(arrived)); };
  const auto figures = lvmCheckPublishedValues({
      "LVMConcreteLiveAgenda, its items and the first item's execution",
      values,
      {
          {"the teacher renames the first item",
           [&] {
             // The change is made on a copy of the item and goes into the document. The title
             // returns with a full refresh, which is why one renamed item makes so many other
             // values publish.
             agenda->writeChangesToItem(*first, [](MXKMutableAgendaItem& copy) { copy.setTitle("Mixing"); });
             written([&] { return first->title() == "Mixing"; });
           },
           with(refreshed, {"first.title"})},
          {"the teacher turns on the second item's auto advance",
           [&] {
             agenda->writeChangesToItem(*second, [](MXKMutableAgendaItem& copy) { copy.setAutoAdvance(true); });
             written([&] { return second->autoAdvance(); });
           },
           with(refreshed, {"second.autoAdvance"})},
          {"the teacher starts the first item",
           [&] { first->resume(true); },
           // Its new timer is suspended, then resumed.
           {"first.secondsElapsed", "first.latestEvent"}, {"first.isSuspended"}},
          {"a second passes", [&] { tick(1); }, {"first.secondsElapsed", "countdown.time"}},
          {"the teacher pauses it",
           [&] {
             // Starting the item made this timer, and the execution has none before that or after
             // the focus leaves, hence the check before it is used.
             ASSERT_NE(execution->timer(), nullptr);
             execution->timer()->suspend();
           },
           {"first.isSuspended", "first.latestEvent"}},
          {"the focus moves to the second item",
           [&] { agenda->focus(second); },
           // The first item's timer is dropped; the rail follows the new
           // item's timer.
           {"focusedItem", "first.isFocused", "second.isFocused", "second.isCompleted", "first.secondsElapsed",
            "first.isSuspended", "first.latestEvent"},
           {},
           {"countdown.time"}},
          {"the second item's countdown runs out",
           [&] {
             // Start and end fall into one step. Item 2 is the last one, so it keeps the focus and
             // its completed flag goes back at the end.
             second->resume(true);
             tick(2);
           },
           // The last item in focus: completed, then back, and the rail's
           // text counts down.
           {}, {"second.isCompleted", "countdown.time"}},
          {"another window removes the second item",
           [&] {
             // Written straight into the document, past the live agenda, which is how a change
             // from another window would arrive. Keeping item 1 alone takes the focused item away.
             auto changed = document->agenda()->mutableCopy();
             changed->setItems({changed->items().at(0)});
             document->writeAgenda(changed);
             written([&] { return agenda->items().size() == 1u; });
           },
           // The dropped item is refreshed no more; the focus falls back on the first.
           without(with(refreshed, {"focusedItem", "first.isFocused", "second.isFocused", "first.isCompleted"}),
                   {"second.notes", "second.actions", "second.actionsDescription"}),
           {},
           {"countdown.time"}},
      },
  });
  // Item 2 had the focus when it was removed, so the first remaining item must have it now.
  EXPECT_EQ(agenda->focusedItem(), first);
  RecordProperty("publishedValues", static_cast<int>(figures));
}

}  // namespace
