// The timer-duration model: minutes and seconds of a duration, picked values
// clamped or wrapped, typed values parsed and clamped (seconds held at 0 at
// the largest duration), the duration texts; and the action kinds'
// properties.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/agenda_actions/properties/MXKAgendaActionTypeLVMAdditions.h"
#include "LessonaryViewModelKit/agenda_actions/timer/LVMAgendaTimerDurationViewModel.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"

namespace {

using Model = LVMAgendaTimerDurationViewModel;

// The count tells a silent edit from a reported one, and the kept number shows what the model held
// when it reported.
class RecordingTimerDelegate : public LVMAgendaTimerDurationViewModelDelegate {
 public:
  void agendaTimerViewModelChanged(LVMAgendaTimerDurationViewModel& model) override {
    ++changes;
    last = model.durationNumber();
  }
  int changes = 0;
  PFValue last;
};

TEST(LVMAgendaTimerDurationTest, MinutesAndSecondsAreTheDurationCutTowardZero) {
  Model model{PFValue(Model::defaultDuration)};
  EXPECT_EQ(model.minutes(), 1);
  EXPECT_EQ(model.seconds(), 0);
  // 90.7 seconds is one minute and 30.7 seconds; rounding would read 31, so the 30 below shows
  // that the fraction is dropped.
  model.setDuration(90.7);
  EXPECT_EQ(model.minutes(), 1);
  EXPECT_EQ(model.seconds(), 30);
  // An empty value leaves each part absent rather than 0, so having no duration stays distinct
  // from a duration of zero.
  model.setDuration(PFValue());
  EXPECT_EQ(model.minutes(), std::nullopt);
  EXPECT_EQ(model.seconds(), std::nullopt);
  EXPECT_EQ(model.duration(), std::nullopt);
  // Not a number: no duration rather than a wrong one.
  model.setDuration(PFValue("75"));
  EXPECT_EQ(model.duration(), std::nullopt);
}

TEST(LVMAgendaTimerDurationTest, AnUpdateTakesTheMissingPartFromTheDurationAndTellsNoOneUntilSaved) {
  auto delegate = std::make_shared<RecordingTimerDelegate>();
  Model model(PFValue(75));
  model.setDelegate(delegate);
  // 75 is 1:15. The new minutes replace the 1 and the 15 seconds stay, which gives 2 * 60 + 15 =
  // 135.
  model.updateDuration(2, std::nullopt);
  EXPECT_EQ(model.duration(), 135.0);
  // This edit builds on the unsaved 135, not on the first 75: the minutes stay 2, so the result is
  // 2 * 60 + 5 = 125.
  model.updateDuration(std::nullopt, 5);
  EXPECT_EQ(model.duration(), 125.0);
  EXPECT_EQ(delegate->changes, 0);
  model.saveData();
  EXPECT_EQ(delegate->changes, 1);
  EXPECT_EQ(delegate->last.realValue(), 125.0);

  Model empty;
  // An empty model has no seconds to lend, so one part alone leaves it empty; both parts together
  // make 2 * 60 + 10 = 130.
  empty.updateDuration(2, std::nullopt);
  EXPECT_EQ(empty.duration(), std::nullopt);
  empty.updateDuration(2, 10);
  EXPECT_EQ(empty.duration(), 130.0);
  // Without a delegate nothing happens.
  empty.saveData();
}

TEST(LVMAgendaTimerDurationTest, PickedValuesAreClampedOrWrappedIntoTheWheel) {
  struct Case {
    std::int64_t input;
    bool wrapping;
    std::int64_t limit;
    std::int64_t expected;
  };
  // The limit is a count of rows, so the last value is one below it: 121 clamps to 120 in 121
  // rows. Wrapping takes a remainder that is not negative: -1 in 60 rows gives 59, where the
  // language's own % would give -1.
  for (const auto& c :
       {Case{0, false, 121, 0}, Case{120, false, 121, 120}, Case{121, false, 121, 120}, Case{-1, false, 60, 0},
        Case{121, true, 121, 0}, Case{-1, true, 60, 59}, Case{59, true, 60, 59}, Case{600, true, 60, 0}}) {
    EXPECT_EQ(Model::sanitizeDuration(c.input, c.wrapping, c.limit), c.expected)
        << c.input << (c.wrapping ? " wrapping" : " clamped") << " in " << c.limit;
  }
}

TEST(LVMAgendaTimerDurationTest, TypedValuesAreParsedClampedAndHeldAtZeroSecondsAtTheLargestDuration) {
  Model model(PFValue(90));
  struct Case {
    std::string text;
    std::int64_t limit;
    Model::TimeUnit unit;
    std::int64_t expected;
  };
  // The model stands at 1:30, below the largest duration, so the typed seconds here are only
  // clamped: 75 becomes 59 and 7 stays 7.
  for (const auto& c : {Case{"130", Model::minutesTotalRows, Model::TimeUnit::minute, 120},
                        Case{"-5", Model::minutesTotalRows, Model::TimeUnit::minute, 0},
                        Case{"75", Model::secondsTotalRows, Model::TimeUnit::second, 59},
                        Case{"7", Model::secondsTotalRows, Model::TimeUnit::second, 7}}) {
    auto result = model.sanitizeDuration(c.text, c.limit, c.unit);
    ASSERT_TRUE(result.ok()) << c.text;
    EXPECT_EQ(result.value(), c.expected) << c.text;
  }
  // Text that is no number ends in an error, so it cannot be mistaken for a typed value that was
  // clamped to 0.
  auto letters = model.sanitizeDuration("ten", Model::secondsTotalRows, Model::TimeUnit::second);
  ASSERT_FALSE(letters.ok());
  EXPECT_EQ(letters.error()->code(), 2048);

  // 120:00: any typed seconds give 0, but letters still fail.
  model.setDuration(PFValue(7200));
  // 30 lies inside the seconds range and would pass the clamp unchanged, so the 0 comes from the
  // model's present duration of 120 * 60 = 7200.
  auto seconds = model.sanitizeDuration("30", Model::secondsTotalRows, Model::TimeUnit::second);
  ASSERT_TRUE(seconds.ok());
  EXPECT_EQ(seconds.value(), 0);
  EXPECT_FALSE(model.sanitizeDuration("x", Model::secondsTotalRows, Model::TimeUnit::second).ok());
  // Minutes are not held.
  EXPECT_EQ(model.sanitizeDuration("3", Model::minutesTotalRows, Model::TimeUnit::minute).value(), 3);
}

TEST(LVMAgendaTimerDurationTest, TextsOfDurationsAndNumbers) {
  Model none;
  EXPECT_EQ(none.durationDescription(), std::nullopt);
  Model ninety(PFValue(90));
  const auto text = ninety.durationDescription();
  ASSERT_TRUE(text.has_value());
  EXPECT_FALSE(text->empty());
  EXPECT_EQ(*text, Model::durationDescription(90.0, PFDateComponentsFormatterUnitsStyle::Short));
  // The shared formatter takes each caller's style.
  EXPECT_NE(Model::durationDescription(90.0, PFDateComponentsFormatterUnitsStyle::Full), *text);
  // A missing duration has no text at all, while an item without a timer is worded like a duration
  // of zero.
  EXPECT_EQ(Model::durationDescription(std::nullopt, std::nullopt), "");
  MXKAgendaItem untimed(PFValue(), "Reading");
  EXPECT_EQ(Model::durationDescription(untimed), Model::durationDescription(0.0, std::nullopt));
  EXPECT_EQ(Model::localizedString(120), "120");
  EXPECT_EQ(Model::number("59"), 59);
  EXPECT_EQ(Model::number("abc"), std::nullopt);
  EXPECT_EQ(Model::estimatedLargestMinutesString(), "120");
  EXPECT_EQ(Model::estimatedLargestSecondsString(), "59");
  EXPECT_EQ(Model::abbreviatedMinutesText(), "min");
  EXPECT_EQ(Model::abbreviatedSecondsText(), "sec");
  EXPECT_EQ(Model::positionalFormatter().stringFromTimeInterval(65), "1:05");
}

TEST(LVMAgendaTimerDurationTest, EachActionKindHasItsPropertiesAndUnknownKindsTheUnknownOnes) {
  struct Case {
    std::uint64_t kind;
    const char* identifier;
  };
  // Kind 9 lies between known kinds and still reads as unknown, so a check of the upper bound
  // alone would not do; ~0 tries the largest 64-bit value.
  for (const auto& c :
       {Case{0, "Unknown"}, Case{1, "Connect"}, Case{2, "Disconnect"}, Case{3, "Open"}, Case{4, "Navigate"},
        Case{5, "Lock"}, Case{6, "Unlock"}, Case{7, "Mute"}, Case{8, "Hide"}, Case{9, "Unknown"}, Case{10, "Beamcast"},
        Case{11, "Share"}, Case{12, "Unknown"}, Case{~0ull, "Unknown"}}) {
    auto properties = lvm_actionProperties(c.kind);
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->identifier(), c.identifier) << "kind " << c.kind;
  }
}

}  // namespace
