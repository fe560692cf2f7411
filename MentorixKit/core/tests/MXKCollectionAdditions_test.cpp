/*
 * Checks the collection helpers, the archived copy, the deep copy and the weak tables on small
 * literal inputs with the expected results written out. Calls that break a precondition are run as
 * death tests matched on their message. The tests share no state and can run in any order; the
 * deep-copy and table tests both use a small copyable class defined midway.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "MentorixKit/core/collections/MXKArrayAdditions.h"
#include "MentorixKit/core/collections/MXKDeepCopy.h"
#include "MentorixKit/core/collections/MXKDictionaryAdditions.h"
#include "MentorixKit/core/collections/MXKIndexPathAdditions.h"
#include "MentorixKit/core/collections/MXKObjectTables.h"
#include "MentorixKit/core/collections/MXKSetAdditions.h"
#include "MentorixKit/core/collections/MXKSortDescriptorAdditions.h"
#include "MentorixKit/core/storage/MXKSecureCodingCopy.h"
#include "MentorixKit/core/values/MXKDateRange.h"
#include "platform/foundation/PFCopying.h"

namespace {

using Ints = std::vector<int>;
using Strings = std::vector<std::string>;

TEST(ArrayAdditionsTest, FlatMapSkipsMissingAndFlattensCollections) {
  // One element gives [1, 2], one gives 3, one gives nothing.
  const auto result = mxk_flatMapUsingBlock<int, int>(Ints{0, 1, 2}, [](int e) -> std::optional<Ints> {
    if (e == 0) return Ints{1, 2};
    if (e == 1) return Ints{3};
    return std::nullopt;
  });
  EXPECT_EQ(result, (Ints{1, 2, 3}));
  // Here the block returns a single value instead of a collection: 1 gives 10, and 2 gives nothing
  // and leaves no gap.
  const auto plain = mxk_flatMapUsingBlock<int, int>(Ints{1, 2}, [](int e) -> std::optional<int> {
    return e == 1 ? std::optional<int>(e * 10) : std::nullopt;
  });
  EXPECT_EQ(plain, (Ints{10}));
}

TEST(ArrayAdditionsTest, ReshapingTable) {
  const Strings abc = {"a", "b", "c"};
  // The target index counts in the finished array: taking "a" out leaves b, c, and index 2 then
  // puts it at the end.
  EXPECT_EQ(mxk_movingObjectAtIndexToIndex(abc, 0, 2), (Strings{"b", "c", "a"}));
  EXPECT_EQ(mxk_movingObjectAtIndexToIndex(abc, 2, 0), (Strings{"c", "a", "b"}));
  EXPECT_EQ(mxk_removingObjectAtIndex(abc, 1), (Strings{"a", "c"}));
  // An index equal to the length is valid and appends.
  EXPECT_EQ(mxk_insertingObjectAtIndex(abc, std::string("x"), 3), (Strings{"a", "b", "c", "x"}));

  const Ints five = {1, 2, 3, 4, 5};
  // The last chunk takes what is left over, so it may be shorter than the size asked for.
  EXPECT_EQ(mxk_arrayBySplittingIntoChunksWithSize(five, 2), (std::vector<Ints>{{1, 2}, {3, 4}, {5}}));
  struct Count {
    std::size_t elements, size, chunks;
  };
  // The count rounds up, so 5 elements in chunks of 2 need 3. Size 0 is accepted here and means
  // one chunk for everything, or none for an empty array, whereas splitting with size 0 dies.
  for (const Count c : {Count{5, 2, 3}, Count{4, 2, 2}, Count{0, 2, 0}, Count{3, 0, 1}, Count{0, 0, 0}})
    EXPECT_EQ(mxk_numberOfChunksWithSize(Ints(c.elements), c.size), c.chunks) << c.elements << "/" << c.size;
  EXPECT_DEATH(mxk_arrayBySplittingIntoChunksWithSize(five, 0), "Cannot split an array into chunks of size 0");

  // Elements are grouped under themselves with duplicates kept, so "a" holds two entries.
  auto partition = mxk_partition(Strings{"a", "b", "a"});
  EXPECT_EQ(partition["a"], (Strings{"a", "a"}));
  EXPECT_EQ(partition["b"], (Strings{"b"}));

  auto dictionary = mxk_dictionaryUsingKeyGeneratorValueGenerator<int, std::string>(
      Strings{"aa", "b", "cc", "dd"}, [](const std::string& s) { return static_cast<int>(s.size()); },
      [](const std::string& s) -> std::optional<std::string> {
        return s == "dd" ? std::nullopt : std::optional<std::string>(s);
      });
  EXPECT_EQ(dictionary, (std::map<int, std::string>{{1, "b"}}));  // "cc" replaced "aa", then "dd" removed it

  int calls = 0;
  // Stops at the first failure: 1 passes, 2 does not, and the other three elements are never
  // tried.
  EXPECT_FALSE(mxk_allMatchCondition(five, [&](int e, std::size_t, bool&) { ++calls; return e < 2; }));
  EXPECT_EQ(calls, 2);
  // No element can fail in an empty array, so the answer is true even with a block that always
  // refuses.
  EXPECT_TRUE(mxk_allMatchCondition(Ints{}, [](int, std::size_t, bool&) { return false; }));

  Ints numbers = {1, 2, 3, 4};
  // Edits the array in place, as the pop below does, so each check sees what the previous step
  // left.
  mxk_removeObjectsMatchingCondition(numbers, [&](int e) { return e % 2 == 0; });
  EXPECT_EQ(numbers, (Ints{1, 3}));
  EXPECT_EQ(mxk_popFromBack(numbers), 3);
  EXPECT_EQ(numbers, (Ints{1}));

  int next = 0;
  // Keeps its position between calls, so the three calls below read on from one another: 0 and 1,
  // then the lone 2, then the end. The end is reported as nullopt, not as an empty array.
  auto enumerator = [&]() -> std::optional<int> { return next < 3 ? std::optional<int>(next++) : std::nullopt; };
  EXPECT_EQ(mxk_arrayByCollectingObjectsFromEnumeratorMaximumSize<int>(enumerator, 2), (Ints{0, 1}));
  EXPECT_EQ(mxk_arrayByCollectingObjectsFromEnumeratorMaximumSize<int>(enumerator, 2), (Ints{2}));
  EXPECT_EQ(mxk_arrayByCollectingObjectsFromEnumeratorMaximumSize<int>(enumerator, 2), std::nullopt);
}

TEST(SetAdditionsTest, EquivalenceClassesAndRandomMembers) {
  const std::set<std::string> words = {"a", "bb", "cc", "ddd"};
  // Compares by length alone, so "bb" and "cc" count as equal and share a class. Classes come in
  // ascending order, which makes index 1 the words of length 2.
  const auto classes = mxk_sortedIntoEquivalenceClassesUsingComparator(
      words, [](const std::string& x, const std::string& y) { return PFCompareOrdered(x.size(), y.size()); });
  ASSERT_EQ(classes.size(), 3u);
  EXPECT_EQ(classes[1], (std::set<std::string>{"bb", "cc"}));
  EXPECT_TRUE(mxk_sortedIntoEquivalenceClassesUsingComparator(std::set<int>{}, PFCompareOrdered<int>).empty());
  EXPECT_EQ(mxk_randomObject(std::set<int>{}), std::nullopt);
  // A single member is the one case where a random choice has a known result.
  EXPECT_EQ(mxk_randomObject(std::set<int>{4}), 4);
  // The 9 is not in the set and is simply ignored.
  EXPECT_EQ(mxk_setByRemovingObjectsFromArray(std::set<int>{1, 2, 3}, Ints{2, 9}), (std::set<int>{1, 3}));
  EXPECT_EQ(mxk_setByIntersectingSet(std::set<int>{1, 2, 3}, std::set<int>{2, 3, 4}), (std::set<int>{2, 3}));
}

TEST(DictionaryAdditionsTest, InvertAndMap) {
  EXPECT_EQ(mxk_invertedDictionary(std::map<std::string, int>{{"a", 1}, {"b", 2}}),
            (std::map<int, std::string>{{1, "a"}, {2, "b"}}));
  // Both keys hold 1, so the inverted dictionary would have one entry for two; the message reports
  // the difference, 1.
  EXPECT_DEATH(mxk_invertedDictionary(std::map<std::string, int>{{"a", 1}, {"b", 1}}),
               "1 items missing from result; values were not unique");
  // The block may emit several pairs for one entry. Both entries emit "last", and since the map
  // visits "a" before "b", the later value 2 replaces 1.
  const auto mapped = mxk_map<std::string, int>(std::map<std::string, int>{{"a", 1}, {"b", 2}},
                                                [](const std::string& k, int v, const auto& emit) {
                                                  emit(k, v);
                                                  emit(k + k, v * 10);
                                                  emit("last", v);
                                                });
  EXPECT_EQ(mapped, (std::map<std::string, int>{{"a", 1}, {"aa", 10}, {"b", 2}, {"bb", 20}, {"last", 2}}));
}

TEST(IndexPathAdditionsTest, PrefixesAndSubpaths) {
  EXPECT_EQ(mxk_indexPathByAddingPrefixIndex(PFIndexPath{4, 5}, 3), (PFIndexPath{3, 4, 5}));
  EXPECT_EQ(mxk_indexPathByAddingPrefixIndex(PFIndexPath{}, 3), (PFIndexPath{3}));
  const PFIndexPath ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(mxk_indexPathByAddingPrefixIndex(ten, 0).length(), 11u);
  EXPECT_EQ(mxk_indexPathPrefixOfLength(ten, 2), (PFIndexPath{1, 2}));
  // Asking for more indexes than the path has is a broken precondition, not a request for the
  // whole path.
  EXPECT_DEATH(mxk_indexPathPrefixOfLength(PFIndexPath{1}, 2), "Only 1 indexes available, not the 2 requested");
  EXPECT_TRUE(mxk_isImmediateSubpathOfPath(PFIndexPath{1}, PFIndexPath{1, 7}));
  // Immediate means exactly one index longer; this path starts with the right prefix but is two
  // longer.
  EXPECT_FALSE(mxk_isImmediateSubpathOfPath(PFIndexPath{1}, PFIndexPath{1, 7, 2}));
  // The empty path is a prefix of any path, while a longer path is never a prefix of a shorter
  // one.
  EXPECT_TRUE(mxk_isPrefixOfPath(PFIndexPath{}, PFIndexPath{4}));
  EXPECT_FALSE(mxk_isPrefixOfPath(PFIndexPath{4, 1}, PFIndexPath{4}));
  // The item comes first in the arguments and the section second, so swapping them would show in
  // the two checks below.
  const auto path = mxk_indexPathForItemInSection(7, 2);
  EXPECT_EQ(mxk_section(path), 2u);
  EXPECT_EQ(mxk_row(path), 7u);
}

TEST(SortDescriptorAdditionsTest, ClassMembersSortByPhoneticNameThenNaturalNumbers) {
  std::vector<PFValue> members = {
      PFValue::dictionary({{"phoneticName", "b"}, {"fullName", "x"}}),
      PFValue::dictionary({{"phoneticName", "a"}, {"fullName", "Student 10"}}),
      PFValue::dictionary({{"phoneticName", "a"}, {"fullName", "Student 9"}}),
  };
  PFSortUsingDescriptors(members, mxk_classMemberSortDescriptors());
  // The two members with phonetic name "a" come before "b" and are ordered by full name. Digits
  // compare as numbers, so 9 precedes 10; plain text order would put "Student 10" first, as '1'
  // sorts before '9'.
  EXPECT_EQ(*members[0]["fullName"].stringValue(), "Student 9");
  EXPECT_EQ(*members[1]["fullName"].stringValue(), "Student 10");
  const auto compare = mxk_comparatorFromSortDescriptors(mxk_studentSortDescriptors());
  // Neither dictionary has any key but fullName, so the missing ones must compare as equal for the
  // names to decide.
  EXPECT_EQ(compare(PFValue::dictionary({{"fullName", "A"}}), PFValue::dictionary({{"fullName", "B"}})),
            PFComparisonResult::Ascending);
}

TEST(SecureCodingCopyTest, CopiesThroughAnArchive) {
  auto original = std::make_shared<MXKDateRange>(PFDate(1), PFDate(2));
  PFErrorRef error;
  auto copy = mxk_copyUsingSecureCodingWithError(original, &error);
  ASSERT_TRUE(copy) << PFVerboseDescription(error);
  // Compares pointers: the copy must be a new object, while the next line asks for equal contents.
  EXPECT_NE(copy, original);
  EXPECT_TRUE(copy->isEqual(*original));

  // Adds no coding support of its own, so the round trip through an archive has to fail with an
  // error, not crash.
  struct NotCodable : PFObject {};
  EXPECT_EQ(mxk_copyUsingSecureCodingWithError(std::make_shared<NotCodable>(), &error), nullptr);
  EXPECT_TRUE(error);
}

}  // namespace

namespace {

// A mutable object that can be copied, as a stand-in for the model values
// that nest inside dictionaries.
class Note : public PFObject, public PFCopying {
 public:
  explicit Note(std::string text) : text(std::move(text)) {}
  // Gives a new object with the same text, so a test can tell a copy from the original by pointer
  // and by later changes to either.
  std::shared_ptr<PFObject> copyObject() const override { return std::make_shared<Note>(text); }
  std::string text;
};

TEST(DeepCopyTest, ANestedDictionarySharesNothingMutableWithTheOriginal) {
  // Placed twice in the original, inside a dictionary within an array and inside a set, so the
  // copy has to reach through each kind of container.
  auto note = std::make_shared<Note>("first");
  auto plain = std::make_shared<PFObject>();  // cannot be copied: kept as it is
  PFValue::Dictionary original{
      {"items", PFValue::array({PFValue(1), PFValue::dictionary({{"note", PFValue(note)}})})},
      {"plain", PFValue(plain)},
      {"tags", PFValue(PFValue::Set{{PFValue("a"), PFValue(note)}})}};
  PFValue::Dictionary copy = mxk_deepCopy(original);

  (*original["items"].arrayValue())[0] = PFValue(2);
  // The original is changed after the copy was made, in a container and in an object, so anything
  // still shared would show 2 or "changed" below.
  note->text = "changed";
  const PFValue& nested = (*copy["items"].arrayValue())[1];
  EXPECT_EQ((*copy["items"].arrayValue())[0], PFValue(1));
  auto copiedNote = std::dynamic_pointer_cast<Note>(*nested.dictionaryValue()->at("note").objectValue());
  ASSERT_TRUE(copiedNote);
  EXPECT_NE(copiedNote, note);
  EXPECT_EQ(copiedNote->text, "first");
  // Index 1 relies on the set listing its members in the order given, with "a" first, and on the
  // copy keeping that order.
  auto setNote = std::dynamic_pointer_cast<Note>(*copy["tags"].setValue()->members[1].objectValue());
  ASSERT_TRUE(setNote);
  EXPECT_EQ(setNote->text, "first");
  // The same pointer is expected here, because an object that cannot be copied is passed on and
  // not dropped.
  EXPECT_EQ(*copy["plain"].objectValue(), plain);

  // Typed collections copy their copyable members the same way.
  std::vector<std::shared_ptr<Note>> notes{std::make_shared<Note>("x")};
  auto copiedNotes = mxk_deepCopy(notes);
  ASSERT_EQ(copiedNotes.size(), 1u);
  EXPECT_NE(copiedNotes[0], notes[0]);
  EXPECT_EQ(copiedNotes[0]->text, "x");
  EXPECT_EQ(mxk_deepCopy(std::map<std::string, int>{{"a", 1}}), (std::map<std::string, int>{{"a", 1}}));
}

TEST(ObjectTablesTest, WeakMembersDropOutAndRefreshReclaimsTheirEntries) {
  auto a = std::make_shared<Note>("a"), b = std::make_shared<Note>("b");
  MXKHashTable<Note> weakSet(MXKTableReference::Weak);
  // Adding a second time changes nothing; it is listed once, at its first place.
  mxk_addObjectsFromArray(weakSet, {a, b, a});
  EXPECT_EQ(weakSet.allObjects(), (std::vector<std::shared_ptr<Note>>{a, b}));

  MXKMapTable<Note, Note> map(MXKTableReference::Weak, MXKTableReference::Strong);
  auto value = std::make_shared<Note>("value");
  map.setObjectForKey(value, a);
  // The table's strong reference is the sole owner of this value, as no variable holds it.
  map.setObjectForKey(std::make_shared<Note>("other"), b);
  EXPECT_EQ(mxk_allKeys(map), (std::vector<std::shared_ptr<Note>>{a, b}));
  EXPECT_EQ(mxk_allValues(map).front(), value);

  // Drops the last strong reference to the key, since both tables hold it weakly. Listings leave
  // it out at once, without a refresh.
  b.reset();
  EXPECT_EQ(weakSet.allObjects(), (std::vector<std::shared_ptr<Note>>{a}));
  EXPECT_EQ(mxk_allKeys(map), (std::vector<std::shared_ptr<Note>>{a}));
  EXPECT_EQ(map.count(), 2u) << "a gone key keeps its slot until the table is refreshed";
  mxk_refresh(map);
  // The refresh gives up the dead key's slot and leaves the entry of a, which is still alive.
  EXPECT_EQ(map.count(), 1u);

  // A new object is never taken for one that is gone, whatever its address.
  auto newcomer = std::make_shared<Note>("new");
  EXPECT_EQ(map.objectForKey(newcomer), nullptr);
  EXPECT_FALSE(weakSet.containsObject(newcomer));

  // Without an argument the table holds its members strongly, so the object outlives the block
  // that made it.
  MXKHashTable<Note> strongSet;
  {
    auto held = std::make_shared<Note>("held");
    strongSet.addObject(held);
  }
  EXPECT_EQ(strongSet.count(), 1u);
}

TEST(ArrayAdditionsTest, DictionaryGeneratorsMayBeLeftOut) {
  const Strings words{"aa", "b", "aa"};
  // Without a key generator each element is its own key, so the repeated "aa" ends up as one
  // entry.
  auto byElement = mxk_dictionaryUsingKeyGeneratorValueGenerator<std::string, std::size_t>(
      words, nullptr, [](const std::string& s) { return std::optional<std::size_t>(s.size()); });
  EXPECT_EQ(byElement, (std::map<std::string, std::size_t>{{"aa", 2}, {"b", 1}}));
  // Without a value generator the element itself is the value. The source here is a set, so the
  // helper is not tied to arrays.
  auto toElement = mxk_dictionaryUsingKeyGeneratorValueGenerator<std::size_t, std::string>(
      std::set<std::string>{"aa", "b"}, [](const std::string& s) { return s.size(); }, nullptr);
  EXPECT_EQ(toElement, (std::map<std::size_t, std::string>{{1, "b"}, {2, "aa"}}));
  auto grouped = mxk_partitionUsingKeyGeneratorValueGenerator<std::size_t, std::string>(
      words, [](const std::string& s) { return s.size(); }, nullptr);
  // Partitioning collects values that share a key, so both "aa" remain under 2 where the
  // dictionary helper would keep one.
  EXPECT_EQ(grouped[2], (Strings{"aa", "aa"}));
}

}  // namespace
