/*
 * Exercises the small collection, string, date, process and file helpers, each group in its own
 * test with literal inputs and written-out results. The tests share no fixture and can run in any
 * order. Only the file removal test creates files, and it works under the library directory while
 * a PFTestHome is in scope.
 */
#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKDataAdditions.h"
#include "platform/lessonarykit/LSKDateAdditions.h"
#include "platform/lessonarykit/LSKFileManagerAdditions.h"
#include "platform/lessonarykit/LSKProcessInfoAdditions.h"
#include "platform/lessonarykit/LSKSetAdditions.h"
#include "platform/lessonarykit/LSKStringAdditions.h"

namespace {

TEST(LSKCollectionAdditions, MapDropsWhatTheBlockRejects) {
  const std::vector<std::string> words = {"1", "x", "22", "", "3"};
  // The block's return type decides what is dropped. An empty optional rejects an element, so "x"
  // and "" vanish and five words give three numbers.
  auto numbers = lsk_mapUsingBlock(words, [](const std::string& s) -> std::optional<int> {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoi(s);
  });
  EXPECT_EQ(numbers, (std::vector<int>{1, 22, 3}));
  // A plain value cannot reject: the length 0 of "" stays in the result.
  auto lengths = lsk_mapUsingBlock(words, [](const std::string& s) { return s.size(); });
  EXPECT_EQ(lengths.size(), words.size());
  // A null pointer counts as a rejection, so only "" is lost and four of five remain.
  auto pointers = lsk_mapUsingBlock(words, [](const std::string& s) {
    return s.empty() ? nullptr : std::make_shared<std::string>(s);
  });
  EXPECT_EQ(pointers.size(), 4u);

  EXPECT_EQ(lsk_filterUsingBlock(words, [](const std::string& s) { return s.size() == 1; }),
            (std::vector<std::string>{"1", "x", "3"}));
  EXPECT_EQ(lsk_firstMatching(words, [](const std::string& s) { return s.size() == 2; }), std::optional<std::string>("22"));
  EXPECT_FALSE(lsk_firstMatching(words, [](const std::string& s) { return s.size() > 5; }));
  // The parentheses in vector<int>(n, n) mean n copies of n: 1 gives {1}, 2 gives {2, 2}, joined
  // in input order.
  EXPECT_EQ(lsk_flatMapUsingBlock(std::vector<int>{1, 2}, [](int n) { return std::vector<int>(n, n); }),
            (std::vector<int>{1, 2, 2}));
  auto byLength = lsk_dictionaryUsingKeyGeneratorValueGenerator(
      std::vector<std::string>{"a", "bb", "c"}, [](const std::string& s) { return s.size(); },
      [](const std::string& s) { return s; });
  EXPECT_EQ(byLength.at(1), "c");  // the later element wins
  EXPECT_EQ(byLength.at(2), "bb");

  const std::set<int> all = {1, 2, 3, 4};
  // 9 is not in the first set and is simply ignored.
  EXPECT_EQ(lsk_setBySubtractingSet(all, std::set<int>{2, 4, 9}), (std::set<int>{1, 3}));
  EXPECT_EQ(lsk_setByRemovingObject(all, 1), (std::set<int>{2, 3, 4}));
  const std::unordered_set<int> odd = {1, 3, 5};
  // The result is the same kind of set as the input. 1 / 2 is 0, 3 / 2 is 1, and 5 is rejected.
  auto halves = lsk_mapUsingBlock(odd, [](int n) -> std::optional<int> {
    if (n == 5) return std::nullopt;
    return n / 2;
  });
  EXPECT_EQ(halves, (std::unordered_set<int>{0, 1}));
}

TEST(LSKStringAdditions, CaseInsensitivePrefixAndDigests) {
  struct Case {
    const char* string;
    const char* prefix;
    bool expected;
  };
  // "straße" matches "STRASSE" only when ß is folded to "ss", so six letters match seven and
  // comparing letter by letter would fail. An empty prefix matches.
  for (const auto& c : {Case{"Leader: T1 abc", "leader", true}, Case{"LEADER", "leader", true},
                        Case{"leade", "leader", false}, Case{"member: x", "leader", false},
                        Case{"STRASSE 5", "straße", true}, Case{"anything", "", true}, Case{"", "a", false}}) {
    EXPECT_EQ(lsk_hasCaseInsensitivePrefix(c.string, c.prefix), c.expected) << c.string << " / " << c.prefix;
  }
  EXPECT_EQ(lsk_sha1Hash("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(lsk_sha1Hash(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // Each byte gives two lowercase digits with the leading zero kept, so 0x0F is "0f".
  EXPECT_EQ(lsk_hexString(PFData{0x00, 0xAB, 0x0F}), "00ab0f");
  EXPECT_EQ(lsk_hexString({}), "");
}

TEST(LSKDateAdditions, PastAndPeriods) {
  EXPECT_TRUE(lsk_isInPast(PFDate::now().dateByAddingTimeInterval(-1)));
  // The minute of margin keeps a slow run from passing the date before it is checked.
  EXPECT_FALSE(lsk_isInPast(PFDate::now().dateByAddingTimeInterval(60)));
  EXPECT_EQ(LSKDayInterval, 86400.0);
  EXPECT_EQ(LSKHalfYearInterval, 182.5 * 86400.0);
}

TEST(LSKProcessInfoAdditions, TestRunsAreRecognised) { EXPECT_TRUE(lsk_isBeingTested()); }

TEST(LSKFileManagerAdditions, SafeRemoveStaysInsideTheHome) {
  PFTestHome home;
  auto& files = PFFileManager::defaultManager();
  const std::string folder = PFPathByAppendingComponent(files.libraryDirectory(), "Cloud");
  // The folder gets a subfolder and a file, so the removal below has to take a whole tree.
  ASSERT_TRUE(files.createDirectoryAtPath(PFPathByAppendingComponent(folder, "inner"), true));
  ASSERT_TRUE(files.writeDataAtomically(PFDataFromString("x"), PFPathByAppendingComponent(folder, "inner/file")));

  PFErrorRef error;
  EXPECT_TRUE(lsk_safeRemoveItemAtURL(files, PFURL::fileURLWithPath(folder, true), &error));
  EXPECT_FALSE(files.fileExistsAtPath(folder));
  // Already gone is success.
  EXPECT_TRUE(lsk_safeRemoveItemAtURL(files, PFURL::fileURLWithPath(folder, true), &error));

  // Refused are the home itself, a path outside it, a path that begins with the home but climbs to
  // its parent through "..", and a URL that is not a file URL.
  for (const PFURL& url : {PFURL::fileURLWithPath(home.path(), true), PFURL::fileURLWithPath("/tmp"),
                           PFURL::fileURLWithPath(home.path() + "/Library/../.."),
                           *PFURL::URLWithString("https://example.com/Library")}) {
    // Cleared so that the error checked below comes from this URL and not the one before.
    error.reset();
    EXPECT_FALSE(lsk_safeRemoveItemAtURL(files, url, &error)) << url.absoluteString();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EACCES);
  }
  EXPECT_TRUE(files.fileExistsAtPath(home.path()));
}

}  // namespace
