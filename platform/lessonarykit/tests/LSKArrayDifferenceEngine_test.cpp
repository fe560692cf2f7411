/*
 * Checks how an array difference engine brings an observed list in line with an incoming array
 * using as few index changes as it can. Records go into the engine, which matches them to rows by
 * identifier and edits the list's property; the property announces each edit, and the fixture's
 * observer appends it to `changes`. Tests clear `changes` before the update they want to judge,
 * then compare both the resulting order and the announcements. The two tests at the end call the
 * difference planner and the sortedness helper directly, without a list.
 */
#include "platform/lessonarykit/LSKArrayDifferenceEngine.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/lessonarykit/LSKArrayAdditions.h"

namespace {

// A row as a list shows it: made from an incoming record, kept while the
// record's identifier comes back.
class Row : public PFObject {
 public:
  explicit Row(std::string id, int value) : id(std::move(id)), value(value) {}
  std::string id;
  int value;
};
using RowRef = std::shared_ptr<Row>;

// Incoming data is a plain value without object identity, so `id` alone ties a record to the row
// already shown for it.
struct Record {
  std::string id;
  int value;
};

// Owns the observed property. The name given to `rows`, the key valueForKey answers and the key
// the fixture observes must stay the same; another key gives an empty value.
class RowList : public PFObject, public PFObservable {
 public:
  LSKIndexedArrayProperty<RowRef> rows{*this, "rows"};
  PFValue valueForKey(std::string_view key) const override { return key == "rows" ? rows.value() : PFValue(); }
};

// One announcement copied into plain values. It keeps identifiers instead of row pointers so
// expected changes can be written as literals, and the defaulted comparison covers kind, indexes
// and ids, order included.
struct RecordedChange {
  PFKeyValueChangeKind kind;
  std::vector<std::size_t> indexes;
  std::vector<std::string> ids;  // old elements for removals, new ones otherwise
  bool operator==(const RecordedChange&) const = default;
};

class LSKArrayDifferenceEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both options are needed: removals are read from the old value, insertions and replacements
    // from the new one.
    token = list.addObserver("rows", PFKeyValueObservingOptionNew | PFKeyValueObservingOptionOld,
                             [this](const PFKeyValueChange& change) {
                               RecordedChange recorded{change.kind, {}, {}};
                               // A change without indexes leaves the list of indexes empty.
                               if (change.indexes) recorded.indexes.assign(change.indexes->begin(), change.indexes->end());
                               const auto& elements = change.kind == PFKeyValueChangeKind::Removal ? change.oldValue : change.newValue;
                               if (elements && elements->arrayValue())
                                 for (const PFValue& element : *elements->arrayValue())
                                   recorded.ids.push_back(element.objectAs<Row>()->id);
                               // Appended as delivered, so tests can also check the order of
                               // announcements.
                               changes.push_back(recorded);
                             });
  }

  static LSKArrayDifferenceEngine<RowRef, Record>::Configuration configuration() {
    // Both identifier functions wrap the id in a PFValue, which lets a Record and a Row be
    // compared although their types differ.
    auto configuration = LSKArrayDifferenceEngine<RowRef, Record>::Configuration::
        configurationWithIncomingItemsIdentifierFunctionPublishedItemsIdentifierFunction(
            [](const Record& r) { return PFValue(r.id); }, [](const RowRef& r) { return PFValue(r->id); });
    // Makes the row for a record that no published row matches.
    configuration.setLiftingFunction([](const Record& r) { return std::make_shared<Row>(r.id, r.value); });
    // Changes the row in place, so its pointer survives. The returned flag says whether anything
    // changed: false keeps the engine silent, true leads to a replacement unless the row also
    // moves.
    configuration.setUpdateBlock([](const RowRef& row, const Record& r) {
      if (row->value == r.value) return false;
      row->value = r.value;
      return true;
    });
    return configuration;
  }

  std::vector<std::string> ids() const {
    return lsk_mapUsingBlock(list.rows.array(), [](const RowRef& r) { return r->id; });
  }

  RowList list;
  PFCancelableRef token;
  std::vector<RecordedChange> changes;
};

TEST_F(LSKArrayDifferenceEngineTest, KeepsMatchedItemsAndChangesOnlyByIndex) {
  LSKArrayDifferenceEngine<RowRef, Record> engine(list.rows, configuration());
  engine.updateWithNewArray({{"a", 1}, {"b", 2}, {"c", 3}});
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(changes.size(), 1u);
  // Three new rows arrive as one insertion with three indexes, not as three announcements.
  EXPECT_EQ(changes[0], (RecordedChange{PFKeyValueChangeKind::Insertion, {0, 1, 2}, {"a", "b", "c"}}));
  // Kept to compare object identity after the next update.
  const RowRef a = list.rows[0], c = list.rows[2];

  // b goes, d comes, c changes its value: one removal, one insertion, one replacement.
  changes.clear();
  engine.updateWithNewArray({{"a", 1}, {"c", 30}, {"d", 4}});
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(list.rows[0], a);  // the same objects, not new ones
  EXPECT_EQ(list.rows[1], c);
  EXPECT_EQ(c->value, 30);
  // Removal indexes count in the old array, where b is at 1 of a, b, c. Insertion and replacement
  // indexes count in the new one, a, c, d, where d is at 2 and c at 1.
  EXPECT_EQ(changes, (std::vector<RecordedChange>{{PFKeyValueChangeKind::Removal, {1}, {"b"}},
                                                  {PFKeyValueChangeKind::Insertion, {2}, {"d"}},
                                                  {PFKeyValueChangeKind::Replacement, {1}, {"c"}}}));

  // The same array again changes nothing at all.
  changes.clear();
  engine.updateWithNewArray({{"a", 1}, {"c", 30}, {"d", 4}});
  EXPECT_TRUE(changes.empty());

  changes.clear();
  engine.updateWithNewArray({});
  EXPECT_TRUE(list.rows.array().empty());
  EXPECT_EQ(changes, (std::vector<RecordedChange>{{PFKeyValueChangeKind::Removal, {0, 1, 2}, {"a", "c", "d"}}}));
}

TEST_F(LSKArrayDifferenceEngineTest, ReorderingMovesAsFewItemsAsKeepTheRestInOrder) {
  LSKArrayDifferenceEngine<RowRef, Record> engine(list.rows, configuration());
  engine.updateWithNewArray({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}});
  std::map<std::string, RowRef> before;
  for (const RowRef& row : list.rows.array()) before[row->id] = row;

  // e moves to the front: only e is taken out and put back.
  changes.clear();
  // a, b, c, d are already in order and stay. e leaves old index 4 and enters at new index 0.
  engine.updateWithNewArray({{"e", 5}, {"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
  EXPECT_EQ(ids(), (std::vector<std::string>{"e", "a", "b", "c", "d"}));
  EXPECT_EQ(changes, (std::vector<RecordedChange>{{PFKeyValueChangeKind::Removal, {4}, {"e"}},
                                                  {PFKeyValueChangeKind::Insertion, {0}, {"e"}}}));

  // A full reversal keeps one item and moves the other four.
  changes.clear();
  engine.updateWithNewArray({{"d", 4}, {"c", 3}, {"b", 2}, {"a", 1}, {"e", 5}});
  EXPECT_EQ(ids(), (std::vector<std::string>{"d", "c", "b", "a", "e"}));
  ASSERT_EQ(changes.size(), 2u);
  // In a reversal no two items keep their order, so the longest run that can stay has length one.
  // Which item stays is left open, hence only the counts are checked.
  EXPECT_EQ(changes[0].indexes.size(), 4u);
  EXPECT_EQ(changes[1].indexes.size(), 4u);
  // Moved rows must come back as the objects they were, not as fresh ones lifted from the records.
  for (const RowRef& row : list.rows.array()) EXPECT_EQ(row, before[row->id]) << row->id;
}

TEST_F(LSKArrayDifferenceEngineTest, ComparatorOrdersAndDuplicatesGetOneItemEach) {
  auto configuration = this->configuration();
  // Compares values only, so rows with equal values are left to the incoming order: c and z, both
  // 2, stay as c, z.
  configuration.setPublishedItemsComparator(
      [](const RowRef& x, const RowRef& y) { return PFCompareOrdered(x->value, y->value); });
  LSKArrayDifferenceEngine<RowRef, Record> engine(list.rows, configuration);
  engine.updateWithNewArray({{"a", 3}, {"b", 1}, {"c", 2}, {"z", 2}});
  EXPECT_EQ(ids(), (std::vector<std::string>{"b", "c", "z", "a"}));  // equal values keep the incoming order
  EXPECT_TRUE(lsk_isSortedByComparator(list.rows.array(), configuration.publishedItemsComparator()));

  // A value change that moves the row announces the move, not a replacement.
  changes.clear();
  engine.updateWithNewArray({{"a", 0}, {"b", 1}, {"c", 2}, {"z", 2}});
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c", "z"}));
  // a drops from 3 to 0 and moves from index 3 to 0. The update block reports a change, but the
  // insertion already announces the row.
  EXPECT_EQ(changes, (std::vector<RecordedChange>{{PFKeyValueChangeKind::Removal, {3}, {"a"}},
                                                  {PFKeyValueChangeKind::Insertion, {0}, {"a"}}}));

  // Two incoming records with one identifier give two rows; the second is new.
  const RowRef b = list.rows[1];
  engine.updateWithNewArray({{"b", 1}, {"b", 1}});
  ASSERT_EQ(list.rows.count(), 2u);
  // The first record takes the published row; the second finds it used up and gets a new one.
  EXPECT_EQ(list.rows[0], b);
  EXPECT_NE(list.rows[1], b);
}

TEST_F(LSKArrayDifferenceEngineTest, IdentityConfigurationMatchesTheSameObjects) {
  // Same id and value on purpose: only the pointers tell them apart.
  auto one = std::make_shared<Row>("x", 1), two = std::make_shared<Row>("x", 1);
  LSKArrayDifferenceEngine<RowRef> engine(list.rows, LSKArrayDifferenceEngine<RowRef>::Configuration::identityConfiguration());
  engine.updateWithNewArray({one});
  changes.clear();
  engine.updateWithNewArray({one, two});  // equal content, another object: a new item
  EXPECT_EQ(list.rows.array(), (std::vector<RowRef>{one, two}));
  EXPECT_EQ(changes, (std::vector<RecordedChange>{{PFKeyValueChangeKind::Insertion, {1}, {"x"}}}));
}

TEST(LSKArrayDifferencePlan, KeptItemsThatStayAreALongestOrderedRun) {
  // `sources[i]` is the old index of the item wanted at new position i, or nothing for a new item.
  // `removals` are old indexes, `insertions` new positions; a moved item appears in both.
  struct Case {
    std::size_t published;
    std::vector<std::optional<std::size_t>> sources;
    std::vector<std::size_t> removals, insertions;
  };
  // In {2, 0, 1} the run 0, 1 stays, so old index 2 is removed and inserted again at position 0.
  const std::vector<Case> cases = {
      {0, {}, {}, {}},
      {2, {}, {0, 1}, {}},
      {0, {std::nullopt, std::nullopt}, {}, {0, 1}},
      {3, {0, 1, 2}, {}, {}},
      {3, {2, 0, 1}, {2}, {0}},
      {4, {1, std::nullopt, 3, 0}, {0, 2}, {1, 3}},  // 1 then 3 stay, 0 moves, 2 goes
  };
  for (const Case& c : cases) {
    const auto plan = lsk_detail::planArrayDifference(c.published, c.sources);
    EXPECT_EQ(std::vector<std::size_t>(plan.removals.begin(), plan.removals.end()), c.removals);
    EXPECT_EQ(std::vector<std::size_t>(plan.insertions.begin(), plan.insertions.end()), c.insertions);
  }
}

TEST(LSKCollectionAdditions, SortedByComparator) {
  auto ascending = [](int a, int b) { return PFCompareOrdered(a, b); };
  // With no or one element there is no pair to be out of order. Equal neighbours, as in 1, 2, 2,
  // 5, count as sorted too.
  EXPECT_TRUE(lsk_isSortedByComparator(std::vector<int>{}, ascending));
  EXPECT_TRUE(lsk_isSortedByComparator(std::vector<int>{7}, ascending));
  EXPECT_TRUE(lsk_isSortedByComparator(std::vector<int>{1, 2, 2, 5}, ascending));
  EXPECT_FALSE(lsk_isSortedByComparator(std::vector<int>{1, 3, 2}, ascending));
}

}  // namespace
