/*
 * Checks which agenda items form a background run, how the run's state is stored and read back,
 * and how the executor plays a schedule against the clock. The model tests build schedules and
 * states directly, and forge archives to reach inputs that the real encoders are not asked for.
 * The executor tests start from a schedule of two items and a saved state, advance the manual
 * clock, and then compare the current state, the recorded notifications and the delegate's count.
 * Time moves only through that clock, so the amounts advanced in a test add up and their order
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MentorixKit/agenda_model/MXKAgendaBackgroundExecutor.h"
#include "MentorixKit/agenda_model/MXKAgendaExecutionSchedule.h"
#include "MentorixKit/agenda_model/MXKAgendaExecutionState.h"
#include "MentorixKit/agenda_model/tests/MXKAgendaExecutionTestSupport.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

namespace {

using Items = std::vector<MXKAgendaItemRef>;

std::vector<std::string> scheduleIdentifiers(const Items& items, const MXKAgendaItem& start) {
  return MXKAgendaExecutionSchedule(items, start).itemIdentifiers();
}

// Records no expectation of its own: a failure in either direction comes back as null with the
// error filled in, and the caller has to assert on it.
template <class T>
std::shared_ptr<T> archivedAndBack(const std::shared_ptr<const T>& object, PFErrorRef* error = nullptr) {
  auto data = PFKeyedArchiver::archivedDataWithRootObject(object, error);
  if (!data) return nullptr;
  return PFKeyedUnarchiver::unarchiveObjectOfClass<T>(*data, error);
}

// An archive of `T` with its own keys as given, so a test can write what a
// peer might.
class ForgedExecutionArchive : public PFObject {
 public:
  ForgedExecutionArchive(std::string className, PFValue::Dictionary entries)
      : className_(std::move(className)), entries_(std::move(entries)) {}
  // The archive is labelled with the requested name and not with this helper's type, so decoding
  // goes through the real class.
  std::string classNameForCoder() const override { return className_; }
  bool supportsSecureCoding() const override { return true; }
  // Entries are written as they stand. A key that is not in the map is never encoded, which is how
  // the tests produce an archive with a missing key.
  void encodeWithCoder(PFCoder& coder) const override {
    for (const auto& [key, value] : entries_) coder.encodeValue(value, key);
  }

 private:
  std::string className_;
  PFValue::Dictionary entries_;
};

// If archiving fails, the failure is recorded and empty data returned, so the caller still has
// something to pass to the decoder.
PFData forgedArchive(const std::string& className, PFValue::Dictionary entries) {
  auto forged = std::make_shared<ForgedExecutionArchive>(className, std::move(entries));
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const PFObject>(forged), &error);
  EXPECT_TRUE(data) << PFVerboseDescription(error);
  return data.value_or(PFData());
}

// Adds nothing to the fixture; googletest groups tests by fixture class, so this gives the model
// tests a suite of their own.
class MXKAgendaExecutionModelTest : public MXKAgendaExecutionTest {};

TEST_F(MXKAgendaExecutionModelTest, ScheduleRunsFromTheStartWhileItemsAdvanceAndHaveTimers) {
  // C gets a negative duration and so has no timer, while D has a timer but does not advance by
  // itself.
  auto A = agendaItem("A", 60, true), B = agendaItem("B", 30, true), C = agendaItem("C", -1, true),
       D = agendaItem("D", 10, false);
  auto lone = agendaItem("lone", 60, false), next = agendaItem("next", 30, true);
  auto last = agendaItem("last", 5, true);
  auto elsewhere = agendaItem("elsewhere", 60, true);
  auto endless = std::make_shared<MXKAgendaItem>("endless", "", PFValue(std::numeric_limits<double>::infinity()), true,
                                                 0, nullptr, std::vector<MXKAgendaActionRef>{});
  // Built directly because `agendaItem` turns a negative duration into no timer at all, and this
  // case needs a timer that really holds -5.
  auto negativeTimer = std::make_shared<MXKAgendaItem>("negativeTimer", "", PFValue(-5.0), true, 0, nullptr,
                                                       std::vector<MXKAgendaActionRef>{});
  // In the first case A (60 s) and B (30 s) both advance, C has no timer, and the run is A, B; D
  // is not reached although it has a timer. The advance flag decides only whether the run goes on
  // after an item, so `lone` is itself included. A start that is missing from the list or has no
  // usable timer gives an empty run.
  const struct {
    const char* what;
    Items items;
    MXKAgendaItemRef start;
    std::vector<std::string> expected;
  } cases[] = {
      {"stops before an item without a timer", {A, B, C, D}, A, {"A", "B"}},
      {"an item without auto-advance ends the run", {lone, next}, lone, {"lone"}},
      {"starts where asked", {A, B, C, D}, B, {"B"}},
      {"a start without a timer", {A, B, C, D}, C, {}},
      {"a start not in the list", {A, B}, elsewhere, {}},
      {"the agenda's end", {A, last}, A, {"A", "last"}},
      {"an endless timer counts as none", {A, endless, D}, A, {"A"}},
      {"a negative timer counts as none", {A, negativeTimer}, A, {"A"}},
      {"a start counting as no timer", {negativeTimer, A}, negativeTimer, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(scheduleIdentifiers(c.items, *c.start), c.expected) << c.what;

  // From A the run is A, B, so B is the last entry even though C and D follow it in the agenda.
  // The agenda item's title becomes the executable item's name.
  MXKAgendaExecutionSchedule schedule(Items{A, B, C, D}, *A);
  ASSERT_EQ(schedule.items()->size(), 2u);
  const auto& first = *schedule.items()->front();
  EXPECT_EQ(first.name(), "A title");
  EXPECT_EQ(first.duration(), 60.0);
  EXPECT_EQ(schedule.itemAfterItemWithIdentifier("A")->identifier(), "B");
  EXPECT_EQ(schedule.itemAfterItemWithIdentifier("B"), nullptr) << "the last entry";
  EXPECT_EQ(schedule.itemAfterItemWithIdentifier("Z"), nullptr) << "an unknown identifier";
}

TEST_F(MXKAgendaExecutionModelTest, StateRoundTripsThroughItsDictionaryAndArchiveAndRefusesBadForms) {
  // Ending behavior 1 and the elapsed time 40.5 are not defaults, so a field lost on the way
  // through the dictionary or the archive would show up in the comparisons.
  auto item = std::make_shared<MXKAgendaExecutableItem>("A", "Warm-up", 60.0, 1);
  auto state = std::make_shared<const MXKAgendaExecutionState>(item, true, 40.5);
  auto form = state->dictionaryRepresentation();
  EXPECT_EQ(form.at("isSuspended"), PFValue(true));
  EXPECT_EQ(form.at("timeElapsed"), PFValue(40.5));
  EXPECT_EQ(*form.at("item").dictionaryValue(),
            (PFValue::Dictionary{{"identifier", "A"}, {"name", "Warm-up"}, {"duration", 60.0}, {"endingBehavior", 1}}));
  auto read = MXKAgendaExecutionState::instanceFromDictionary(form);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->isEqual(*state));
  EXPECT_EQ(read->copy(), read) << "a copy is the object itself";

  PFErrorRef error;
  auto unarchived = archivedAndBack(std::static_pointer_cast<const MXKAgendaExecutionState>(state), &error);
  ASSERT_TRUE(unarchived) << PFVerboseDescription(error);
  EXPECT_TRUE(unarchived->isEqual(*state));
  auto schedule = std::make_shared<const MXKAgendaExecutionSchedule>(std::vector<MXKAgendaExecutableItemRef>{item});
  auto scheduleBack = archivedAndBack(schedule, &error);
  ASSERT_TRUE(scheduleBack) << PFVerboseDescription(error);
  EXPECT_TRUE(scheduleBack->isEqual(*schedule));
  EXPECT_EQ(schedule->description(), "<MXKAgendaExecutionSchedule: items=(<MXKAgendaExecutableItem: identifier=A, "
                                     "name=Warm-up, duration=60, endingBehavior=1>)>");
  EXPECT_EQ(state->description(), "<MXKAgendaExecutionState: executingItemIdentifier=A, suspended=1, timeElapsed=40.5>");

  // Works on a copy of the valid form, so the cases stay independent. A null value means that the
  // key is removed, not that null is stored.
  auto with = [&](const std::string& key, PFValue value) {
    auto changed = form;
    if (value.isNull()) changed.erase(key);
    else changed.insert_or_assign(key, std::move(value));
    return changed;
  };
  // Does the same one level down: it changes the nested item and leaves the outer entries valid,
  // so a refusal can come only from the item.
  auto itemWithout = [&](const std::string& key, PFValue value = PFValue()) {
    auto changed = *form.at("item").dictionaryValue();
    if (value.isNull()) changed.erase(key);
    else changed.insert_or_assign(key, std::move(value));
    return with("item", PFValue(changed));
  };
  // Each case breaks one thing in a form that is otherwise readable. NaN has its own case because
  // it is neither below zero nor infinite, so tests for those two alone would let it through.
  const struct {
    const char* what;
    PFValue::Dictionary dictionary;
  } refused[] = {
      {"an elapsed time that is a string", with("timeElapsed", "40")},
      {"no elapsed time", with("timeElapsed", PFValue())},
      {"a negative elapsed time", with("timeElapsed", -1.0)},
      {"an endless elapsed time", with("timeElapsed", std::numeric_limits<double>::infinity())},
      {"no suspension", with("isSuspended", PFValue())},
      {"an item without a name", itemWithout("name")},
      {"an item with a negative duration", itemWithout("duration", -3.0)},
      {"an item with a duration that is not a number", itemWithout("duration", std::nan(""))},
      {"an item that is not a dictionary", with("item", "A")},
  };
  for (const auto& c : refused) EXPECT_FALSE(MXKAgendaExecutionState::instanceFromDictionary(c.dictionary)) << c.what;
  EXPECT_TRUE(MXKAgendaExecutionState::instanceFromDictionary(with("extra", 1))) << "other keys are ignored";
}

TEST_F(MXKAgendaExecutionModelTest, ArchivesReadMissingKeysAsAbsentAndRefuseImpossibleTimes) {
  PFErrorRef error;
  // An archive is more lenient than the dictionary form: without "isSuspended" the dictionary is
  // refused, but the archive decodes as not suspended. The item is missing here too, so the state
  // is readable but not complete.
  auto withoutSuspension = forgedArchive("MXKAgendaExecutionState", {{"timeElapsed", 3.0}});
  auto read = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKAgendaExecutionState>(withoutSuspension, &error);
  ASSERT_TRUE(read) << PFVerboseDescription(error);
  EXPECT_FALSE(read->isSuspended());
  EXPECT_EQ(read->executingItem(), nullptr);
  EXPECT_FALSE(read->isComplete());

  // Only the ending behavior is left out. It reads as 0 and the item still counts as complete,
  // unlike the state above, which lacks its item.
  auto itemWithoutBehaviour = forgedArchive("MXKAgendaExecutableItem", {{"identifier", "A"}, {"name", "n"}, {"duration", 5}});
  auto item = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKAgendaExecutableItem>(itemWithoutBehaviour, &error);
  ASSERT_TRUE(item) << PFVerboseDescription(error);
  EXPECT_EQ(item->endingBehavior(), 0u);
  EXPECT_TRUE(item->isComplete());

  // These durations and elapsed times refuse the whole object; they are not clamped to a usable
  // value.
  for (double bad : {-1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    // Reset on each pass, so that the check below sees an error from this value and not from the
    // one before.
    error = nullptr;
    EXPECT_FALSE(PFKeyedUnarchiver::unarchiveObjectOfClass<MXKAgendaExecutableItem>(
        forgedArchive("MXKAgendaExecutableItem", {{"identifier", "A"}, {"name", "n"}, {"duration", bad}}), &error))
        << bad;
    EXPECT_TRUE(error) << bad;
    EXPECT_FALSE(PFKeyedUnarchiver::unarchiveObjectOfClass<MXKAgendaExecutionState>(
        forgedArchive("MXKAgendaExecutionState", {{"timeElapsed", bad}}), &error))
        << bad;
  }
  // A key that is present with the wrong type refuses the object, whereas the missing keys above
  // merely read as absent.
  EXPECT_FALSE(PFKeyedUnarchiver::unarchiveObjectOfClass<MXKAgendaExecutableItem>(
      forgedArchive("MXKAgendaExecutableItem", {{"identifier", 7}}), &error))
      << "a key of another class";
}

class RecordingExecutorDelegate : public MXKAgendaBackgroundExecutorDelegate {
 public:
  // Counting the calls lets a test tell "finished once" from "finished twice", and 0 shows that
  // the delegate was not told.
  void agendaBackgroundExecutorDidFinish(MXKAgendaBackgroundExecutor&) override { ++finished; }
  int finished = 0;
};

class MXKAgendaBackgroundExecutorTest : public MXKAgendaExecutionTest {
 protected:
  // The provider is set through a static function and would outlive the test that set it. Clearing
  // it here keeps a class name from leaking into a test that expects the app name as the title.
  ~MXKAgendaBackgroundExecutorTest() override { MXKAgendaBackgroundExecutor::setActiveCourseNameProvider(nullptr); }
  std::shared_ptr<MXKAgendaBackgroundExecutor> start(const MXKAgendaExecutionState& state) {
    return MXKAgendaBackgroundExecutor::executorWithScheduleStateLocalizedAppNameDelegate(schedule, state, "Lessonary",
                                                                                         delegate);
  }
  // A has ending behavior 1 and posts a notification when its time is up; B has 0 and ends
  // silently.
  MXKAgendaExecutableItemRef A = std::make_shared<MXKAgendaExecutableItem>("A", "Warm-up", 60.0, 1);
  MXKAgendaExecutableItemRef B = std::make_shared<MXKAgendaExecutableItem>("B", "Reading", 30.0, 0);
  // Initialized from A and B, so it has to be declared after them.
  MXKAgendaExecutionScheduleRef schedule =
      std::make_shared<MXKAgendaExecutionSchedule>(std::vector<MXKAgendaExecutableItemRef>{A, B});
  std::shared_ptr<RecordingExecutorDelegate> delegate = std::make_shared<RecordingExecutorDelegate>();
};

TEST_F(MXKAgendaBackgroundExecutorTest, RunsTheRestOfTheItemThenTheNextAndNotifiesOnlyForTheAlert) {
  // A has run for 40 of its 60 seconds, so 20 remain: after 19.5 nothing may be posted yet, and
  // the next 0.5 ends it.
  auto executor = start(MXKAgendaExecutionState(A, false, 40));
  int stateChanges = 0;
  auto observation = executor->addObserver("currentState", {}, [&](const PFKeyValueChange&) { ++stateChanges; });
  EXPECT_EQ(executor->currentState()->timeElapsed(), 40.0);
  clock.advance(19.5);
  EXPECT_TRUE(notifications->posted.empty());
  // The elapsed time is current between item ends as well: 40 + 19.5 = 59.5.
  EXPECT_DOUBLE_EQ(*executor->currentState()->timeElapsed(), 59.5);
  clock.advance(0.5);
  ASSERT_EQ(notifications->posted.size(), 1u);
  EXPECT_EQ(notifications->posted[0].title, "Lessonary") << "no class is active";
  EXPECT_EQ(notifications->posted[0].body, "Agenda item timer ended for “Warm-up”");
  EXPECT_EQ(notifications->posted[0].category, MXKUserNotificationAgendaItemExecutionFinishedCategoryIdentifier);
  EXPECT_EQ(executor->currentState()->executingItemIdentifier(), "B");
  EXPECT_EQ(executor->currentState()->timeElapsed(), 0.0) << "B starts with its full duration";
  // A lower bound, since the test requires the move from A to B to be observable but does not fix
  // the number of change notices.
  EXPECT_GE(stateChanges, 1);

  // B lasts 30 seconds: at 29 the delegate must not have been told, and one more second finishes
  // the schedule.
  clock.advance(29);
  EXPECT_EQ(delegate->finished, 0);
  clock.advance(1);
  EXPECT_EQ(notifications->posted.size(), 1u) << "B ends silently";
  EXPECT_EQ(delegate->finished, 1);
  EXPECT_EQ(executor->currentState(), nullptr);
  // A finished run leaves no timer behind on the clock.
  EXPECT_EQ(clock.clock().pendingTimerCount(), 0u);
}

TEST_F(MXKAgendaBackgroundExecutorTest, APausedStateStaysPausedAndAnElapsedItemEndsAtOnce) {
  MXKAgendaBackgroundExecutor::setActiveCourseNameProvider([] { return std::optional<std::string>("Biology 2"); });
  auto paused = start(MXKAgendaExecutionState(A, true, 12));
  // Far longer than the whole schedule of 90 seconds, so a timer still running during the pause
  // would have ended A.
  clock.advance(600);
  EXPECT_TRUE(notifications->posted.empty());
  auto state = paused->currentState();
  EXPECT_TRUE(state->isSuspended());
  EXPECT_EQ(state->timeElapsed(), 12.0);
  paused->resume();
  // A was paused after 12 of its 60 seconds, so exactly 48 remain once it resumes.
  clock.advance(48);
  ASSERT_EQ(notifications->posted.size(), 1u);
  EXPECT_EQ(notifications->posted[0].title, "Biology 2") << "the active class names the notification";
  // B is running by now. Without this call, its end during the later advances would reach the
  // shared delegate and spoil the final count of 0.
  paused->invalidate();

  // The saved state is already past the end of A, at 75 of 60 seconds.
  auto over = start(MXKAgendaExecutionState(A, false, 75));
  // Gives a timer that is already due the chance to fire without moving time forward.
  clock.advance(0);
  EXPECT_EQ(notifications->posted.size(), 2u) << "an item already over ends at once";
  EXPECT_EQ(over->currentState()->executingItemIdentifier(), "B");
  over->invalidate();
  // Longer than the 30 seconds of B, so an executor still running after `invalidate` would have
  // finished and told the delegate.
  clock.advance(100);
  EXPECT_EQ(delegate->finished, 0) << "an invalidated executor tells nobody";
  EXPECT_EQ(over->currentState(), nullptr);
}

}  // namespace
