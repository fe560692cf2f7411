/*
 * Tests two separate things: sequences of candidate file names made from a base name, and helpers
 * that append optional values or transform each collection a publisher sends. A sequence is walked
 * with next until it returns an empty optional, and it remembers its position. The publisher
 * operators are checked by recording what each of them passes on from one shared subject.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/agenda_store/MXKCollectionPublisherAdditions.h"
#include "MentorixKit/agenda_store/MXKFileNameGeneration.h"
#include "platform/publish/PassthroughSubject.h"
#include "platform/publish/tests/Recorder.h"

namespace {
using FileNameStrategy = MXKFileNameGeneration::CollisionStrategy;

// Consumes the sequence: a partly walked one yields only its remaining names, and the loop ends
// only because sequences are finite.
std::vector<std::string> fileNameGenerationAll(const MXKFileNameGeneration::SequenceRef& sequence) {
  std::vector<std::string> names;
  while (auto name = sequence->next()) names.push_back(*name);
  return names;
}
}  // namespace

TEST(MXKFileNameGeneration, SequencesOfEachStrategy) {
  struct Case {
    std::string base;
    FileNameStrategy strategy;
    std::vector<std::string> first;
    // Left empty where the final name is not checked.
    std::string last;
  };
  // Each sequence has 200 names, the base included, which fixes the last number. Copying "Lesson"
  // gives the base, "Lesson copy" and then 2 to 199; counting gives the base and then 2 to 200. A
  // base that already ends in "copy" is counted directly, so it also reaches 200.
  const Case cases[] = {
      {"Lesson", FileNameStrategy::copy, {"Lesson", "Lesson copy", "Lesson copy 2", "Lesson copy 3"}, "Lesson copy 199"},
      {"Lesson", FileNameStrategy::count, {"Lesson", "Lesson 2", "Lesson 3"}, "Lesson 200"},
      {"Lesson copy", FileNameStrategy::copy, {"Lesson copy", "Lesson copy 2"}, "Lesson copy 200"},
      {"Lesson copy", FileNameStrategy::count, {"Lesson copy", "Lesson copy 2"}, "Lesson copy 200"},
      // A number after the word is not recognised: the name is copied again.
      {"Lesson copy 3", FileNameStrategy::copy, {"Lesson copy 3", "Lesson copy 3 copy", "Lesson copy 3 copy 2"}, ""},
      {"Lesson copy 3", FileNameStrategy::count, {"Lesson copy 3", "Lesson copy 3 2"}, ""},
      // A plain suffix test, without a word boundary.
      {"Photocopy", FileNameStrategy::copy, {"Photocopy", "Photocopy 2", "Photocopy 3"}, ""},
      {"copy", FileNameStrategy::copy, {"copy", "copy 2"}, ""},
      {"", FileNameStrategy::copy, {"", " copy", " copy 2"}, ""},
      {"Plan.v2", FileNameStrategy::copy, {"Plan.v2", "Plan.v2 copy"}, ""},
  };
  for (const auto& c : cases) {
    auto names = fileNameGenerationAll(MXKFileNameGeneration::fileNameSequenceFor(c.strategy, c.base));
    ASSERT_EQ(names.size(), 200u) << c.base;
    // Only the leading names are compared. The size assertion before it guarantees that this range
    // lies within the vector.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(c.first.size())), c.first)
        << c.base;
    if (!c.last.empty()) {
      EXPECT_EQ(names.back(), c.last) << c.base;
    }
  }
}

TEST(MXKFileNameGeneration, ASequenceIsWalkedOnceAndEndsForGood) {
  auto sequence = MXKFileNameGeneration::fileNameSequenceFor(FileNameStrategy::count, "Plan");
  EXPECT_EQ(sequence->next(), "Plan");
  EXPECT_EQ(sequence->next(), "Plan 2");
  // Two of the 200 names are already taken, so 198 remain and the first of them is "Plan 3".
  auto rest = fileNameGenerationAll(sequence);
  ASSERT_EQ(rest.size(), 198u) << "a second walk continues where the first stopped";
  EXPECT_EQ(rest.front(), "Plan 3");
  // Asked twice to show that an ended sequence neither restarts nor yields another name.
  EXPECT_FALSE(sequence->next());
  EXPECT_FALSE(sequence->next());
  EXPECT_EQ(MXKFileNameGeneration::fileNameSequenceFor(FileNameStrategy::count, "Plan")->next(), "Plan")
      << "every call makes a new sequence";
}

TEST(MXKCollectionPublisherAdditions, TryAppendAndPerValueCollectionOperators) {
  std::vector<int> list{1};
  mxk_tryAppend(list, std::optional<int>());
  mxk_tryAppend(list, std::optional<int>(2));
  EXPECT_EQ(list, (std::vector<int>{1, 2}));

  // The three recorders are attached before anything is sent, because a passthrough subject does
  // not replay earlier values.
  pub::PassthroughSubject<std::vector<int>> subject;
  auto mapped = Recorder<std::vector<std::string>>::attach(
      mxk_mapCollection(subject, [](int v) { return std::to_string(v * 10); }));
  // Odd numbers are kept and even ones give nullopt, so {1, 2, 3} becomes {1, 3}.
  auto compact = Recorder<std::vector<int>>::attach(mxk_compactMapCollection(
      subject, [](int v) { return v % 2 ? std::optional<int>(v) : std::nullopt; }));
  auto filtered = Recorder<std::vector<int>>::attach(mxk_filterCollection(subject, [](int v) { return v > 100; }));
  subject.send({1, 2, 3});
  // An empty collection is a value like any other and has to come out of each operator as an empty
  // collection.
  subject.send({});
  subject.sendCompletion(pub::Completion<pub::Never>::finished());
  EXPECT_EQ(mapped->values, (std::vector<std::vector<std::string>>{{"10", "20", "30"}, {}}));
  EXPECT_EQ(compact->values, (std::vector<std::vector<int>>{{1, 3}, {}}));
  EXPECT_EQ(filtered->values, (std::vector<std::vector<int>>{{}, {}})) << "an empty result is still sent";
  EXPECT_EQ(filtered->completions, 1);
}
