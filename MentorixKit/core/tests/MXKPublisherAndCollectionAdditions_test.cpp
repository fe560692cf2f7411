#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "MentorixKit/core/collections/MXKBucketedItems.h"
#include "MentorixKit/core/observation/MXKCancellableAdditions.h"
#include "MentorixKit/core/collections/MXKCollectionAdditions.h"
#include "MentorixKit/core/values/MXKDateRange.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/observation/MXKPublisherAdditions.h"
#include "MentorixKit/core/storage/MXKSecureCodingCopy.h"
#include "platform/foundation/PFError.h"
#include "platform/publish/tests/Recorder.h"

namespace {

using Pair = MXKValueWithPrevious<int>;

TEST(PublisherAdditionsTest, WithPreviousPairsEachValueWithTheOneBefore) {
  struct Case {
    std::vector<int> sent;
    std::vector<Pair> expected;
  } cases[] = {
      {{}, {}},
      {{7}, {{std::nullopt, 7}}},
      {{1, 2, 3}, {{std::nullopt, 1}, {1, 2}, {2, 3}}},
  };
  for (const auto& c : cases) {
    pub::PassthroughSubject<int> subject;
    auto recorder = Recorder<Pair>::attach(mxk_withPrevious(subject));
    for (int v : c.sent) subject.send(v);
    subject.sendCompletion(pub::Completion<pub::Never>::finished());
    EXPECT_EQ(recorder->values, c.expected);
    EXPECT_EQ(recorder->completions, 1);
  }
}

TEST(PublisherAdditionsTest, WithInitialSendsTheValueFirstAndEndsWithThePublisher) {
  {
    auto recorder = Recorder<int>::attach(mxk_withInitial(pub::Empty<int>(), 5));
    EXPECT_EQ(recorder->values, std::vector<int>({5}));
    EXPECT_EQ(recorder->completions, 1);
  }
  {
    pub::PassthroughSubject<int, int> subject;
    auto recorder = Recorder<int, int>::attach(mxk_withInitial(subject, 5));
    EXPECT_EQ(recorder->completions, 0) << "finishes with the publisher, not with the initial value";
    subject.send(6);
    subject.sendCompletion(pub::Completion<int>::failure(9));
    EXPECT_EQ(recorder->values, std::vector<int>({5, 6}));
    EXPECT_TRUE(recorder->failed);
  }
}

TEST(PublisherAdditionsTest, PassthroughSeesEachValueAndPassesItOn) {
  pub::PassthroughSubject<int> subject;
  std::vector<int> seen;
  auto recorder = Recorder<int>::attach(mxk_passthrough(subject, [&](const int& v) { seen.push_back(v); }));
  subject.send(1);
  subject.send(2);
  EXPECT_EQ(seen, std::vector<int>({1, 2}));
  EXPECT_EQ(recorder->values, seen);
}

TEST(PublisherAdditionsTest, CombineLatestWithOrWithoutTheOtherPublisher) {
  using Tuple = std::tuple<int, std::string>;
  pub::PassthroughSubject<int> subject;
  {
    auto recorder = Recorder<Tuple>::attach(mxk_combineLatest(subject, pub::AnyPublisher<std::string>(), std::string("d")));
    subject.send(1);
    subject.send(2);
    EXPECT_EQ(recorder->values, std::vector<Tuple>({{1, "d"}, {2, "d"}}));
  }
  {
    pub::PassthroughSubject<std::string> other;
    auto recorder = Recorder<Tuple>::attach(
        mxk_combineLatest(subject, pub::AnyPublisher<std::string>(other), std::string("d")));
    subject.send(1);
    other.send("x");
    EXPECT_EQ(recorder->values, std::vector<Tuple>({{1, "x"}})) << "the default is not used with another publisher";
  }
}

TEST(CancellableAdditionsTest, CancelAllCancelsEveryTokenAndEmptiesTheCollection) {
  int cancels = 0;
  std::vector<pub::AnyCancellable> list;
  pub::AnyCancellableSet set;
  for (int i = 0; i < 3; ++i) {
    pub::AnyCancellable([&] { ++cancels; }).storeIn(list);
    pub::AnyCancellable([&] { ++cancels; }).storeIn(set);
  }
  mxk_cancelAll(list);
  mxk_cancelAll(set);
  EXPECT_EQ(cancels, 6);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.capacity(), 0u);
  EXPECT_TRUE(set.empty());
  mxk_cancelAll(list);  // empty: nothing
  EXPECT_EQ(cancels, 6);
}

enum class Place { cloud, notCloud };

TEST(CollectionAdditionsTest, BucketKeepsSequenceOrderPerBucket) {
  const std::vector<std::string> names = {"c1", "l1", "c2", "l2", "c3"};
  auto buckets = mxk_bucket(names, [](const std::string& s) { return s[0] == 'c' ? Place::cloud : Place::notCloud; });
  EXPECT_EQ(buckets[Place::cloud], std::vector<std::string>({"c1", "c2", "c3"}));
  EXPECT_EQ(buckets[Place::notCloud], std::vector<std::string>({"l1", "l2"}));

  auto none = mxk_bucket(std::vector<std::string>{}, [](const std::string&) { return Place::cloud; });
  EXPECT_TRUE(none.itemsByIndexType().empty());
  EXPECT_TRUE(none[Place::cloud].empty());
}

TEST(CollectionAdditionsTest, SafeSubscriptAnswersNoneOutsideTheIndices) {
  const std::vector<int> values = {10, 20, 30};
  struct Case {
    std::ptrdiff_t index;
    std::optional<int> expected;
  } cases[] = {{0, 10}, {2, 30}, {3, std::nullopt}, {-1, std::nullopt}, {PTRDIFF_MIN, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(mxk_safe(values, c.index), c.expected) << c.index;
  EXPECT_EQ(mxk_safe(std::vector<int>{}, 0), std::nullopt);
}

TEST(CollectionAdditionsTest, FirstMappedItemStopsAtTheFirstResult) {
  const std::array<int, 4> values = {1, 2, 3, 4};
  std::vector<int> looked;
  auto found = mxk_firstMappedItem(values, [&](int v) -> std::optional<std::string> {
    looked.push_back(v);
    return v % 2 == 0 ? std::optional<std::string>(std::to_string(v * 10)) : std::nullopt;
  });
  EXPECT_EQ(found, "20");
  EXPECT_EQ(looked, std::vector<int>({1, 2}));
  EXPECT_EQ(mxk_firstMappedItem(values, [](int) { return std::optional<int>(); }), std::nullopt);

  // A failing transform ends the search with its error.
  looked.clear();
  auto failed = mxk_firstMappedItem(values, [&](int v) -> PFResult<std::optional<int>> {
    looked.push_back(v);
    if (v == 2) return MXKError(MXKErrorCodeUnexpectedValue);
    return std::optional<int>();
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error()->code(), MXKErrorCodeUnexpectedValue);
  EXPECT_EQ(looked, std::vector<int>({1, 2}));
  auto nothing = mxk_firstMappedItem(values, [](int) -> PFResult<std::optional<int>> { return std::optional<int>(); });
  ASSERT_TRUE(nothing.ok());
  EXPECT_EQ(nothing.value(), std::nullopt);
}

TEST(SecureCodedCopyTest, CopiesOrFailsWithAnError) {
  auto original = std::make_shared<MXKDateRange>(PFDate(1), PFDate(2));
  auto copy = mxk_secureCodedCopy(original);
  ASSERT_TRUE(copy.ok()) << copy.error()->verboseDescription();
  EXPECT_NE(copy.value(), original);
  EXPECT_TRUE(copy.value()->isEqual(*original));

  struct NotCodable : PFObject {};
  auto failed = mxk_secureCodedCopy(std::make_shared<NotCodable>());
  EXPECT_FALSE(failed.ok());
}

}  // namespace
