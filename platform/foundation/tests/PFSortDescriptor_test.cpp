/*
 * Checks how chains of sort descriptors order structs, dictionary values and plain integers, and
 * how the value comparisons beneath them rank pairs. A descriptor is consulted only when those
 * before it report Same, and elements tied under the whole chain keep their input order.
 * Locale-dependent comparisons run under a scoped en_US locale, so results do not depend on the
 * machine's settings.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PFLocale.h"
#include "platform/foundation/PFSortDescriptor.h"

namespace {

struct Member {
  std::string phoneticName, fullName, studentIdentifier;
};

std::vector<std::string> ids(const std::vector<Member>& members) {
  std::vector<std::string> out;
  for (const auto& m : members) out.push_back(m.studentIdentifier);
  return out;
}

}  // namespace

TEST(PFSortDescriptor, ChainsDecideInOrderAndSortStably) {
  PFScopedLocale locale("en_US");
  using D = PFSortDescriptor<Member>;
  // The getter is called during sorting, after by() has returned, so it must capture the member
  // pointer by value.
  auto by = [](std::string key, std::string Member::*field, bool ascending = true) {
    return D::byValue(
        key, ascending, [field](const Member& m) { return PFValue(m.*field); }, PFLocalizedStandardCompareValues);
  };
  std::vector<D> descriptors = {by("phoneticName", &Member::phoneticName), by("fullName", &Member::fullName),
                                by("studentIdentifier", &Member::studentIdentifier)};
  std::vector<Member> members = {
      {"", "Student 10", "s3"}, {"", "student 2", "s2"}, {"", "Student 10", "s1"}, {"ana", "Zed", "s4"},
      {"", "Ängel", "s5"},
  };
  // Empty phonetic names come first, leaving s4 last. Full names then give Ängel, student 2,
  // Student 10, with digits compared as numbers, and the two equal Student 10 rows fall to the
  // identifier: s1, s3.
  PFSortUsingDescriptors(members, descriptors);
  EXPECT_EQ(ids(members), (std::vector<std::string>{"s5", "s2", "s1", "s3", "s4"}));

  // Reversing one descriptor reverses only its own say.
  descriptors[2] = descriptors[2].reversedSortDescriptor();
  EXPECT_FALSE(descriptors[2].ascending());
  // Only s1 and s3 tie on both names and reach the third descriptor, so they alone swap.
  PFSortUsingDescriptors(members, descriptors);
  EXPECT_EQ(ids(members), (std::vector<std::string>{"s5", "s2", "s3", "s1", "s4"}));

  // Elements equal under every descriptor keep their order.
  std::vector<Member> ties = {{"", "x", "b"}, {"", "x", "a"}};
  PFSortUsingDescriptors(ties, {by("fullName", &Member::fullName)});
  EXPECT_EQ(ids(ties), (std::vector<std::string>{"b", "a"}));
}

TEST(PFSortDescriptor, DescriptorsOverDictionaryValuesAndCallables) {
  std::vector<PFValue> rows = {
      PFValue::dictionary({{"name", "b"}, {"owner", PFValue::dictionary({{"age", 30}})}}),
      PFValue::dictionary({{"name", "a"}, {"owner", PFValue::dictionary({{"age", 2.5}})}}),
      PFValue::dictionary({{"name", "c"}}),
  };
  auto names = [&] {
    std::string out;
    for (const auto& r : rows) out += *r["name"].stringValue();
    return out;
  };
  PFSortUsingDescriptors(rows, {PFValueSortDescriptor("owner.age")});
  EXPECT_EQ(names(), "cab");  // a missing value (null) sorts first
  // Descending order reverses the place of null too: 30, 2.5, null gives b, a, c.
  PFSortUsingDescriptors(rows, {PFValueSortDescriptor("owner.age", false)});
  EXPECT_EQ(names(), "bac");

  PFSortDescriptor<int> byParity("parity", true, [](const int& a, const int& b) { return PFCompareOrdered(a % 2, b % 2); });
  PFSortDescriptor<int> byValue("value", false, [](const int& a, const int& b) { return PFCompareOrdered(a, b); });
  std::vector<int> numbers = {1, 4, 3, 2};
  // Even numbers have remainder 0 and go first; within each parity the larger value leads, giving
  // 4, 2, then 3, 1.
  PFSortUsingDescriptors(numbers, {byParity, byValue});
  EXPECT_EQ(numbers, (std::vector<int>{4, 2, 3, 1}));
  EXPECT_EQ(PFCompareWithSortDescriptors(4, 2, {byParity}), PFComparisonResult::Same);
}

TEST(PFSortDescriptor, ValueComparison) {
  using R = PFComparisonResult;
  struct Case {
    PFValue a, b;
    R want;
  };
  // Numbers compare by value across integer and floating point, so 3 equals 3.0. The pair 1 and
  // "1" appears both ways round because a sort needs the swapped comparison to give the opposite
  // answer.
  const Case cases[] = {
      {PFValue(2), PFValue(10), R::Ascending},
      {PFValue(2.5), PFValue(2), R::Descending},
      {PFValue(3), PFValue(3.0), R::Same},
      {PFValue("file10"), PFValue("file2"), R::Ascending},  // plain compare: code points
      {PFValue(), PFValue(0), R::Ascending},
      {PFValue(false), PFValue(true), R::Ascending},
      {PFValue(PFDate(10)), PFValue(PFDate(5)), R::Descending},
      {PFValue(1), PFValue("1"), R::Ascending},  // kinds sort consistently
      {PFValue("1"), PFValue(1), R::Descending},
  };
  for (const auto& c : cases) EXPECT_EQ(PFCompareValues(c.a, c.b), c.want) << c.a.description() << " " << c.b.description();
  PFScopedLocale locale("en_US");
  // The same pair ranks the other way from the plain comparison, since 10 and 2 are now read as
  // numbers.
  EXPECT_EQ(PFLocalizedStandardCompareValues(PFValue("file10"), PFValue("file2")), R::Descending);
  EXPECT_EQ(PFLocalizedCaseInsensitiveCompareValues(PFValue("ABC"), PFValue("abc")), R::Same);
}
