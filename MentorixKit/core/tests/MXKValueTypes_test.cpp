/*
 * Tests small value types and helpers at their edges: single-instant ranges, absent dates, equal
 * candidates, odd version strings and dictionaries with missing or mistyped entries. Date ranges
 * get the most attention, with a table of subtractions, lookups in lists and decoding of forged
 * archives. Ranges and zoom states also go through the keyed archiver and back, and must come out
 * equal to what went in.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "MentorixKit/core/observation/MXKBlockCancelable.h"
#include "MentorixKit/core/values/MXKDateAdditions.h"
#include "MentorixKit/core/values/MXKDateRange.h"
#include "MentorixKit/core/values/MXKDeviceVersion.h"
#include "MentorixKit/core/collections/MXKMin.h"
#include "MentorixKit/core/errors/MXKResult.h"
#include "MentorixKit/core/graphics/MXKZoomableCollectionViewState.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

namespace {

// Seconds after 10:00:00 on some day.
PFDate at(double minutes, double seconds = 0) { return PFDate(700000000 + minutes * 60 + seconds); }
// The dates must be in order, since constructing a range whose start lies after its end stops the
// process.
MXKDateRangeRef range(PFDate a, PFDate b) { return std::make_shared<MXKDateRange>(a, b); }

TEST(DateRangeTest, ASingleInstant) {
  const MXKDateRange instant(at(5));
  EXPECT_TRUE(instant.containsDate(at(5)));
  EXPECT_FALSE(instant.containsDate(std::nullopt));
  // Equal ends give this tiny length instead of 0, so a length stays positive.
  EXPECT_EQ(instant.length(), DBL_EPSILON);
  EXPECT_GT(instant.length(), 0);
  for (PFDate d : {at(0), at(5), at(60)}) EXPECT_EQ(instant.clampedDate(d), at(5));
  // An absent date stays absent and is not pulled into the range.
  EXPECT_EQ(instant.clampedDate(std::nullopt), std::nullopt);
}

TEST(DateRangeTest, SubtractionTable) {
  using Pairs = std::vector<std::pair<PFDate, PFDate>>;
  struct Case {
    const char* name;
    Pairs subtracted;
    Pairs expected;
  };
  const MXKDateRange hour(at(0), at(60));
  // A range includes both of its ends, so a piece left over must stop 0.1 s short of the cut.
  // Taking 20 to 30 min from the hour leaves 0 to 19:59.9 and 30:00.1 to 60. A cut touching an end
  // of the hour leaves one piece, and the pieces come out in time order whatever the order of the
  // cuts.
  const std::vector<Case> cases = {
      {"middle", {{at(20), at(30)}}, {{at(0), at(19, 59.9)}, {at(30, 0.1), at(60)}}},
      {"whole", {{at(-5), at(65)}}, {}},
      {"nothing", {}, {{at(0), at(60)}}},
      {"from the start", {{at(0), at(10)}}, {{at(10, 0.1), at(60)}}},
      {"two, unordered", {{at(40), at(50)}, {at(10), at(20)}},
       {{at(0), at(9, 59.9)}, {at(20, 0.1), at(39, 59.9)}, {at(50, 0.1), at(60)}}},
      {"outside", {{at(70), at(80)}}, {{at(0), at(60)}}},
      {"to the end", {{at(50), at(60)}}, {{at(0), at(49, 59.9)}}},
  };
  for (const auto& c : cases) {
    std::vector<MXKDateRangeRef> ranges;
    for (const auto& [a, b] : c.subtracted) ranges.push_back(range(a, b));
    const auto result = hour.dateRangesBySubtractingDateRanges(ranges);
    // A wrong count ends the test before the loop reads an expected pair that does not exist.
    ASSERT_EQ(result.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < result.size(); ++i) {
      // Near 700000000 neighbouring doubles lie about 1.2e-7 apart, so a step of 0.1 s cannot be
      // matched exactly.
      EXPECT_NEAR(result[i]->startDate().timeIntervalSinceReferenceDate(),
                  c.expected[i].first.timeIntervalSinceReferenceDate(), 1e-6) << c.name << " " << i;
      EXPECT_NEAR(result[i]->endDate().timeIntervalSinceReferenceDate(),
                  c.expected[i].second.timeIntervalSinceReferenceDate(), 1e-6) << c.name << " " << i;
    }
  }
}

TEST(DateRangeTest, LookupsAndRandomSubranges) {
  auto a = range(at(0), at(10)), b = range(at(20), at(30)), c = range(at(20), at(25));
  // The end date belongs to the range, so 10 min is still found in a.
  EXPECT_EQ(MXKDateRange::rangeContainingDateInRanges(at(10), {a, b}), a);
  EXPECT_EQ(MXKDateRange::rangeContainingDateInRanges(at(15), {a, b}), nullptr);
  EXPECT_EQ(MXKDateRange::nextRangeAfterDateInRanges(at(5), {b, c, a}), b);  // tie: first listed
  // The next range must start strictly later, so b, which starts at 20 itself, does not count.
  EXPECT_EQ(MXKDateRange::nextRangeAfterDateInRanges(at(20), {a, b}), nullptr);
  const MXKDateRange hour(at(0), at(60));
  // One draw proves little about a random result, hence the repeats. Each subrange must stay
  // inside the hour, and its two ends may coincide.
  for (int i = 0; i < 200; ++i) {
    auto sub = hour.randomSubrange();
    EXPECT_TRUE(hour.containsDateRange(*sub));
    EXPECT_LE(sub->startDate(), sub->endDate());
  }
  EXPECT_TRUE(range(at(1), at(2))->isEqual(*range(at(1), at(2))));
  EXPECT_EQ(range(at(1), at(2))->hash(), range(at(1), at(2))->hash());
  EXPECT_FALSE(range(at(1), at(2))->isEqual(*range(at(1), at(3))));
  EXPECT_DEATH(MXKDateRange(at(2), at(1)), "Start date must be <= end date");
}

// Writes what a damaged or hostile archive could hold, under the real class name.
class ForgedRange : public MXKDateRange {
 public:
  // The base is default-constructed and the forged values are kept apart, so the check on the
  // order of the dates does not apply to them.
  ForgedRange(PFValue start, PFValue end) : start_(std::move(start)), end_(std::move(end)) {}
  // Archiving under the base name makes the decoder treat the data as an ordinary range.
  std::string className() const override { return "MXKDateRange"; }
  void encodeWithCoder(PFCoder& coder) const override {
    // A null value leaves the key out altogether, which gives an archive with a missing date.
    if (!start_.isNull()) coder.encodeValue(start_, "startDate");
    if (!end_.isNull()) coder.encodeValue(end_, "endDate");
  }

 private:
  PFValue start_, end_;
};

TEST(DateRangeTest, DecodingRefusesMalformedRanges) {
  auto original = range(at(1), at(2));
  auto data = PFKeyedArchiver::archivedDataWithRootObject(original, nullptr);
  ASSERT_TRUE(data);
  // An honest range has to survive the round trip first, otherwise the refusals below would prove
  // nothing.
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKDateRange>(*data, nullptr);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->isEqual(*original));

  // In turn: start after end, no start, no end, and a string where a date belongs.
  const std::vector<std::pair<PFValue, PFValue>> forged = {
      {PFValue(at(2)), PFValue(at(1))}, {PFValue(), PFValue(at(1))}, {PFValue(at(1)), PFValue()},
      {PFValue("yesterday"), PFValue(at(1))}};
  for (const auto& [start, end] : forged) {
    auto bad = PFKeyedArchiver::archivedDataWithRootObject(std::make_shared<ForgedRange>(start, end), nullptr);
    ASSERT_TRUE(bad);
    // Declared inside the loop, so an error left by an earlier case cannot satisfy the check.
    PFErrorRef error;
    EXPECT_EQ(PFKeyedUnarchiver::unarchiveObjectOfClass<MXKDateRange>(*bad, &error), nullptr);
    EXPECT_TRUE(error);
  }
}

TEST(DateHelpersTest, MinAndMax) {
  // An absent date is passed over and not treated as the earliest. For the maximum, the answer is
  // absent when both dates are.
  EXPECT_EQ(MXKMinDate(std::nullopt, at(1)), at(1));
  EXPECT_EQ(MXKMinDate(at(2), at(1)), at(1));
  EXPECT_EQ(MXKMaxDate(at(2), at(1)), at(2));
  EXPECT_EQ(MXKMaxDate(std::nullopt, std::nullopt), std::nullopt);
  // The step is the same 0.1 s that separates the pieces in the subtraction table.
  EXPECT_NEAR(mxk_incrementedDate(at(0)).timeIntervalSinceDate(at(0)), 0.1, 1e-6);
}

TEST(ResultTest, EqualityAndDescription) {
  auto error = PFError::errorWithDomain("D", 1);
  // Two separate errors with the same domain and code, so equality must look at their content and
  // not at the pointers.
  auto a = MXKResult::resultWithError(error), b = MXKResult::resultWithError(PFError::errorWithDomain("D", 1));
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_NE(a->description().find("{ error = "), std::string::npos);
  auto object = MXKResult::resultWithObject(std::make_shared<MXKDateRange>(at(0)));
  EXPECT_FALSE(object->isEqual(*a));
  EXPECT_NE(object->description().find("{ object = "), std::string::npos);
  // A null error stops the process instead of giving a result that holds neither an object nor an
  // error.
  EXPECT_DEATH(MXKResult::resultWithError(nullptr), "Invalid parameter not satisfying: error");
}

TEST(DeviceVersionTest, ReleasesAndParsing) {
  // This compares pointers, so repeated calls have to hand out the same instance.
  EXPECT_EQ(MXKDeviceVersion::Tabrix12_2(), MXKDeviceVersion::Tabrix12_2());
  EXPECT_EQ(MXKDeviceVersion::Varnix10_14_4()->systemName(), "Varnix");
  EXPECT_EQ(MXKDeviceVersion::Varnix10_14_4()->patchVersion(), 4);
  // Leading digits are used and the rest of a part is dropped: 13b gives 13, x gives 0, and the
  // missing third part also gives 0.
  const MXKDeviceVersion odd("Tabrix", "13b.x");
  EXPECT_EQ(odd.majorVersion(), 13);
  EXPECT_EQ(odd.minorVersion(), 0);
  EXPECT_EQ(odd.patchVersion(), 0);
  // The first part is too large for any built-in integer type. It must not stop the second part
  // from being read.
  EXPECT_EQ(MXKDeviceVersion("Tabrix", "99999999999999999999.1").minorVersion(), 1);
}

TEST(ZoomStateTest, DictionaryFormAndCoding) {
  struct Case {
    PFValue::Dictionary dictionary;
    PFValue zoom, offset;
  };
  // A missing or non-numeric zoom falls back to 100, while a missing offset stays null. The offset
  // is stored under scrollOffset2, and unknown keys are ignored.
  const std::vector<Case> cases = {
      {{}, PFValue(100), PFValue()},
      {{{"zoomLevel", "big"}}, PFValue(100), PFValue()},
      {{{"zoomLevel", 150}, {"scrollOffset2", 2.5}, {"other", 1}}, PFValue(150), PFValue(2.5)},
  };
  for (const auto& c : cases) {
    auto state = MXKZoomableCollectionViewState::instanceWithDictionary(c.dictionary);
    EXPECT_EQ(state->zoomLevel(), c.zoom);
    EXPECT_EQ(state->scrollOffset(), c.offset);
  }
  auto state = std::make_shared<MXKZoomableCollectionViewState>(PFValue(120), PFValue(3.5));
  // The copy is the very same object, not an equal second one.
  EXPECT_EQ(state->copy(), state);
  EXPECT_TRUE(MXKZoomableCollectionViewState::instanceWithDictionary(state->dictionaryValue())->isEqual(*state));
  auto data = PFKeyedArchiver::archivedDataWithRootObject(state, nullptr);
  ASSERT_TRUE(data);
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKZoomableCollectionViewState>(*data, nullptr);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->isEqual(*state));
  EXPECT_EQ(decoded->hash(), state->hash());
}

TEST(BlockCancelableTest, RunsOnceOnCancelOrRelease) {
  int runs = 0;
  {
    MXKBlockCancelable cancelable([&] { ++runs; });
    cancelable.cancel();
    // Two cancels and the destructor at the end of the block make three chances to run, yet the
    // count must be 1.
    cancelable.cancel();
  }
  EXPECT_EQ(runs, 1);
  { MXKBlockCancelable released([&] { ++runs; }); }
  EXPECT_EQ(runs, 2);
}

TEST(MinTest, KeepsTheFirstSmallest) {
  struct Tagged {
    int value;
    char tag;
    // The tag is left out of the comparison, so b and c tie and the tag shows which of them was
    // kept.
    bool operator<(const Tagged& o) const { return value < o.value; }
  };
  MXKMin<Tagged> min;
  min.updateWithCandidate(std::nullopt);
  EXPECT_FALSE(min.value());
  // 3 with tag b replaces 5. The second 3 is not smaller, so it does not take over, and neither
  // does 7.
  for (Tagged t : {Tagged{5, 'a'}, Tagged{3, 'b'}, Tagged{3, 'c'}, Tagged{7, 'd'}}) min.updateWithCandidate(t);
  EXPECT_EQ(min.value()->tag, 'b');
}

}  // namespace
