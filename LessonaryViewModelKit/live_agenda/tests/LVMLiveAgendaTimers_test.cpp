// An item's timer state, its progress bar and its countdown text, over the
// concrete timer primitives on the manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/timer/LVMAgendaTimerDurationViewModel.h"
#include "LessonaryViewModelKit/live_agenda/countdown/LVMAgendaItemCountdownTimerViewModel.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItemExecution.h"
#include "LessonaryViewModelKit/live_agenda/progress/LVMAgendaItemTimerProgressBarViewModel.h"
#include "MentorixKit/core/timers/MXKConcreteTimerPrimitives.h"
#include "MentorixKit/core/timers/MXKTimer.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"

namespace {

using Event = LVMLiveAgendaItemExecution::UpdateEvent;
using Duration = LVMLiveAgendaItemExecution::Duration;
using Progress = LVMProgressBarViewModel::Progress;
using BarState = LVMProgressBarViewModel::State;

// Executions made through makeExecution() all report into the same events and seconds vectors. A
// test that makes several therefore clears the logs, or reads just the last entry or the execution
// itself.
class LVMLiveAgendaTimersTest : public ::testing::Test {
 protected:
  // Both logs are cleared after subscribing, which drops whatever setDuration() and the
  // subscriptions themselves delivered. The logs then start with what the test causes.
  std::shared_ptr<LVMLiveAgendaItemExecution> makeExecution(Duration duration) {
    auto execution = std::make_shared<LVMLiveAgendaItemExecution>(std::make_shared<MXKConcreteTimerPrimitives>());
    execution->setDuration(duration);
    execution->latestEventPublisher().sink([this](Event event) { events.push_back(event); }).storeIn(tokens);
    execution->secondsElapsedPublisher().sink([this](double value) { seconds.push_back(value); }).storeIn(tokens);
    events.clear();
    seconds.clear();
    return execution;
  }
  // Draining the main loop after each second lets the work due then run before the clock moves on.
  // The exact per-second logs below depend on it.
  void tick(int count) {
    for (int second = 0; second < count; ++second) {
      clock.advance(1.0);
      PFRunMainLoopUntilIdle();
    }
  }

  // Members are destroyed in reverse order, so the subscriptions in tokens go first, while the
  // vectors their sinks write to still exist, and the clock goes last.
  PFScopedManualClock clock;
  std::vector<Event> events;
  std::vector<double> seconds;
  std::vector<pub::AnyCancellable> tokens;
};

TEST_F(LVMLiveAgendaTimersTest, ACountdownCountsEachSecondThenFinishesAndDropsItsTimer) {
  auto fresh = std::make_shared<LVMLiveAgendaItemExecution>(std::make_shared<MXKConcreteTimerPrimitives>());
  // With no duration set and no timer made, an execution reads as finished and suspended, with
  // zero seconds run of a zero length.
  EXPECT_EQ(fresh->latestEvent(), Event::didFinish);
  EXPECT_TRUE(fresh->isSuspended());
  EXPECT_EQ(fresh->secondsElapsed(), 0);
  EXPECT_EQ(fresh->duration(), Duration::finite(0));

  auto execution = makeExecution(Duration::finite(3));
  execution->makeTimerIfNeeded();
  auto timer = execution->timer();
  ASSERT_NE(timer, nullptr);
  execution->makeTimerIfNeeded();
  EXPECT_EQ(execution->timer(), timer) << "a second call keeps the first timer";
  EXPECT_TRUE(execution->isSuspended());
  // Cleared again, so that the logs below hold what resuming causes and nothing from making the
  // timer.
  events.clear();
  seconds.clear();

  std::vector<bool> suspended;
  // Subscribing delivers the current value at once, which is the leading true below; the two false
  // values come from the two resumes.
  execution->isSuspendedPublisher().sink([&](bool value) { suspended.push_back(value); }).storeIn(tokens);
  timer->resume();
  timer->resume();
  EXPECT_EQ(suspended, (std::vector<bool>{true, false, false})) << "the second resume publishes again";
  EXPECT_EQ(events, std::vector<Event>{Event::didResume}) << "but is no new event";

  tick(3);
  // The closing 0 goes with the dropped timer: an execution without one reports no elapsed time,
  // so a listener sees 1, 2, 3 and then 0.
  EXPECT_EQ(seconds, (std::vector<double>{1, 2, 3, 0}));
  // A countdown that runs out also reports a suspension, and does so before it reports the finish.
  EXPECT_EQ(events, (std::vector<Event>{Event::didResume, Event::didSuspend, Event::didFinish}));
  EXPECT_EQ(execution->timer(), nullptr);
  EXPECT_TRUE(execution->isSuspended());
}

TEST_F(LVMLiveAgendaTimersTest, ADurationChangeKeepsACountdownAndStopsAStopwatch) {
  // A running countdown takes a new length.
  auto countdown = makeExecution(Duration::finite(60));
  countdown->makeTimerIfNeeded();
  countdown->timer()->resume();
  tick(5);
  auto timer = countdown->timer();
  // The new length goes into the same timer object, so whoever holds the timer can go on using it.
  countdown->setDuration(Duration::finite(90));
  EXPECT_EQ(countdown->timer(), timer);
  EXPECT_EQ(events.back(), Event::didUpdateDuration);
  EXPECT_EQ(timer->duration(), 90);
  // One cut below the time run ends it at once.
  countdown->setDuration(Duration::finite(4));
  // The five seconds already run survived the change from 60 to 90, so a length of 4 is past as
  // soon as it is set.
  EXPECT_EQ(countdown->timer(), nullptr);
  EXPECT_EQ(events.back(), Event::didFinish);

  // To and from a stopwatch, and a stopwatch refreshed as it stays one.
  for (auto [from, to] : {std::pair{Duration::finite(60), Duration::infinite()},
                          std::pair{Duration::infinite(), Duration::finite(60)},
                          std::pair{Duration::infinite(), Duration::infinite()}}) {
    // With a stopwatch on either side, even on both, a change drops the timer and the two seconds
    // it has run. Another timer must then be made and resumed before anything counts again.
    auto execution = makeExecution(from);
    execution->makeTimerIfNeeded();
    execution->timer()->resume();
    tick(2);
    EXPECT_EQ(execution->secondsElapsed(), 2);
    execution->setDuration(to);
    EXPECT_EQ(execution->timer(), nullptr) << from.isInfinite() << " to " << to.isInfinite();
    EXPECT_EQ(execution->secondsElapsed(), 0);
    EXPECT_EQ(execution->latestEvent(), Event::didFinish);
  }
}

TEST_F(LVMLiveAgendaTimersTest, TheProgressBarDrainsWhileTheCountdownRunsAndStandsOtherwise) {
  // Raw values outside 0 to 1 are clamped: 1.5 becomes full and -0.1 empty. The exact ends map to
  // full and empty, and what lies between stays partial.
  EXPECT_EQ(Progress::fromRawValue(1.0f), Progress::full());
  EXPECT_EQ(Progress::fromRawValue(0.0f), Progress::empty());
  EXPECT_EQ(Progress::fromRawValue(0.25f), Progress::partial(0.25f));
  EXPECT_EQ(Progress::fromRawValue(1.5f), Progress::full());
  EXPECT_EQ(Progress::fromRawValue(-0.1f), Progress::empty());
  EXPECT_EQ(Progress::full().rawValue(), 1.0f);
  EXPECT_EQ(Progress::empty().rawValue(), 0.0f);

  auto execution = makeExecution(Duration::finite(60));
  auto bar = LVMAgendaItemTimerProgressBarViewModel::make(execution);
  std::vector<BarState> states;
  auto token = bar->statePublisher().sink([&](const BarState& state) { states.push_back(state); });
  EXPECT_EQ(bar->state(), BarState::frozen(Progress::empty())) << "finished: the default";
  bar->forceReload();
  // One state came on subscribing and one from the reload, so a reload sends the state even when
  // it equals the last one.
  EXPECT_EQ(states.size(), 2u) << "published again";

  execution->makeTimerIfNeeded();
  execution->timer()->resume();
  // An animating state holds the share left now, the share to end at and the seconds to get there:
  // 60 of 60 left, down to empty in 60 seconds.
  EXPECT_EQ(bar->state(), BarState::animating(Progress::partial(1), Progress::empty(), 60));
  tick(15);
  execution->timer()->suspend();
  // After 15 of 60 seconds 45 are left, and 45 / 60 = 0.75. Resuming starts from that share and
  // takes the remaining 45 seconds.
  EXPECT_EQ(bar->state(), BarState::frozen(Progress::partial(0.75f)));
  execution->timer()->resume();
  EXPECT_EQ(bar->state(), BarState::animating(Progress::partial(0.75f), Progress::empty(), 45));
  execution->timer()->suspend();
  execution->timer()->setTimeElapsed(30);
  // 30 of 60 seconds leave 0.5. The bar follows a set elapsed time without waiting for a resume.
  EXPECT_EQ(bar->state(), BarState::frozen(Progress::partial(0.5f))) << "fast-forwarded while suspended";
  execution->timer()->resume();
  execution->timer()->setTimeElapsed(45);
  // Setting the time while running starts a new animation from the new place: 45 of 60 seconds
  // leave 15, a share of 0.25.
  EXPECT_EQ(bar->state(), BarState::animating(Progress::partial(0.25f), Progress::empty(), 15));

  // A stopwatch, and a countdown of no length, stand at the default.
  bar->setDefaultProgress(Progress::full());
  // None of these gives a share left: a stopwatch has no end, a zero length would divide by zero,
  // and NaN stays NaN through any arithmetic.
  for (auto duration : {Duration::infinite(), Duration::finite(0), Duration::finite(NAN)}) {
    auto other = makeExecution(duration);
    auto otherBar = LVMAgendaItemTimerProgressBarViewModel::make(other);
    otherBar->setDefaultProgress(Progress::full());
    for (auto event : {Event::didResume, Event::didSuspend, Event::didFastForward}) {
      // Nothing here makes or resumes a timer, so the events are handed to the bar directly.
      otherBar->update(event);
      EXPECT_EQ(otherBar->state(), BarState::frozen(Progress::full()));
    }
  }
}

TEST_F(LVMLiveAgendaTimersTest, TheCountdownTextNamesTheTimeLeftOrElapsed) {
  // The expected texts come from the view model's own formatters, so the test checks which time is
  // told and in which form, not the wording.
  const auto& positional = LVMAgendaTimerDurationViewModel::positionalFormatter();
  const auto& shortForm = LVMAgendaTimerDurationViewModel::shortFormatter();
  auto execution = makeExecution(Duration::finite(600));
  // The flag picks the form: false gives the positional text, true the short one.
  auto sheet = LVMAgendaItemCountdownTimerViewModel::make(execution, false);
  auto rail = LVMAgendaItemCountdownTimerViewModel::make(execution, true);
  struct Case {
    double elapsed;
    Duration duration;
    double positionalTime;
    PFDateComponents shortComponents;
  };
  // A countdown tells the time left: 600 - 90.4 = 509.6, in short 8 minutes, and 600 - 601 = -1
  // once overrun. A stopwatch tells the time run: 3725 seconds, in short 1 hour.
  const Case cases[] = {
      {90.4, Duration::finite(600), 509.6, {.minute = 8}},
      {601, Duration::finite(600), -1, {.second = -1}},
      {3725, Duration::infinite(), 3725, {.hour = 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sheet->timeString(c.elapsed, c.duration), positional.stringFromTimeInterval(c.positionalTime)) << c.elapsed;
    EXPECT_EQ(rail->timeString(c.elapsed, c.duration), shortForm.stringFromDateComponents(c.shortComponents)) << c.elapsed;
  }
  struct Unit {
    std::int64_t seconds;
    PFDateComponents expected;
  };
  // The largest unit that is not zero is kept and cut towards zero: 5400 seconds give 1 hour, 3599
  // give 59 minutes and -61 give -1 minute.
  for (const auto& unit : {Unit{5400, {.hour = 1}}, Unit{3599, {.minute = 59}}, Unit{119, {.minute = 1}},
                           Unit{59, {.second = 59}}, Unit{-61, {.minute = -1}}, Unit{-3600, {.hour = -1}}}) {
    auto components = LVMAgendaItemCountdownTimerViewModel::mostSignificantComponents(unit.seconds);
    // All three fields are compared, so a remainder left in a smaller unit would fail the test.
    EXPECT_EQ(components.hour, unit.expected.hour) << unit.seconds;
    EXPECT_EQ(components.minute, unit.expected.minute) << unit.seconds;
    EXPECT_EQ(components.second, unit.expected.second) << unit.seconds;
  }

  // Only a new text is published: within a minute the short form stays.
  std::vector<std::string> texts;
  auto token = rail->timePublisher().sink([&](const std::string& text) { texts.push_back(text); });
  execution->makeTimerIfNeeded();
  execution->timer()->resume();
  tick(3);
  // Subscribing gives 10 minutes for 600 seconds, and the first tick gives 9 for 599. At 598 and
  // 597 the text is still 9 minutes, so nothing more is sent.
  EXPECT_EQ(texts, (std::vector<std::string>{*shortForm.stringFromDateComponents({.minute = 10}),
                                             *shortForm.stringFromDateComponents({.minute = 9})}));
  EXPECT_EQ(sheet->time(), positional.stringFromTimeInterval(597));

  // A finished item whose duration changes: the bar stands at the new
  // kind's default and the text follows the new duration.
  execution->invalidate();
  execution->setDuration(Duration::infinite());
  // A stopwatch's bar rests at empty and a countdown's at full.
  EXPECT_EQ(rail->progressBar()->state(), BarState::frozen(Progress::empty()));
  execution->setDuration(Duration::finite(120));
  EXPECT_EQ(rail->progressBar()->state(), BarState::frozen(Progress::full()));
  // No time has run after invalidate(), so the whole new length shows.
  EXPECT_EQ(sheet->time(), positional.stringFromTimeInterval(120));

  // A time that cannot be told leaves "-:--".
  auto unknown = makeExecution(Duration::finite(NAN));
  EXPECT_EQ(LVMAgendaItemCountdownTimerViewModel::make(unknown, true)->time(), "-:--");
  EXPECT_EQ(LVMAgendaItemCountdownTimerViewModel::make(unknown, false)->time(), "-:--");
}

}  // namespace
