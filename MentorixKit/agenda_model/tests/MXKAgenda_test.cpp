/*
 * These tests cover the agenda and item models: reading them from dictionaries, archiving,
 * equality and editing through their mutable twins. The two storage routes keep different things.
 * Dictionaries preserve unrecognised keys but carry neither the agenda's own title nor the
 * attributes of notes, while archives do the opposite. Identifiers decide what counts as a
 * duplicate, and reading keeps the first of a pair whereas upserting lets the last one win.
 */
#include <gtest/gtest.h>

#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/agenda_model/MXKUnknownAgendaAction.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

namespace {

// Holds the six keys an item cannot do without, plus the optional duration. Tests remove or
// overwrite one key at a time to see its effect.
PFValue::Dictionary agendaTestItemForm(const std::string& identifier, const std::string& title) {
  return {{"identifier", identifier}, {"title", title},         {"duration", 300}, {"autoAdvance", true},
          {"endingBehavior", 1},      {"notes", "Hand out sheets"}, {"actions", PFValue::Array{}}};
}

PFValue::Dictionary agendaTestForm(PFValue::Array items) {
  return {{"identifier", "A-1"}, {"items", std::move(items)}};
}

// All but the identifier and title is fixed, so two items made with the same arguments are equal.
// The upsert test depends on that.
MXKAgendaItemRef agendaTestItem(const std::string& identifier, const std::string& title) {
  return std::make_shared<MXKAgendaItem>(identifier, title, PFValue(60), false, 0, nullptr,
                                         std::vector<MXKAgendaActionRef>{});
}

std::vector<std::string> agendaTestTitles(const MXKAgenda& agenda) {
  std::vector<std::string> titles;
  for (const auto& item : agenda.items()) titles.push_back(item->title());
  return titles;
}

}  // namespace

// Separates two kinds of bad entry. A dictionary that makes no valid item is dropped alone, but an
// entry that is no dictionary refuses the whole agenda.
TEST(MXKAgenda, ReadsItemsDroppingRefusedAndRepeatedOnes) {
  auto noNotes = agendaTestItemForm("I-3", "no notes");
  noNotes.erase("notes");
  // Of the four entries, I-3 goes because it lacks notes and the second I-1 because its identifier
  // is taken, which leaves "first" and "second" in their order.
  auto agenda = MXKAgenda::initWithDictionary(agendaTestForm(
      {agendaTestItemForm("I-1", "first"), noNotes, agendaTestItemForm("I-2", "second"), agendaTestItemForm("I-1", "again")}));
  ASSERT_TRUE(agenda);
  EXPECT_EQ(agendaTestTitles(*agenda), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(agenda->title(), "") << "the title comes from the package metadata";

  EXPECT_FALSE(MXKAgenda::initWithDictionary(agendaTestForm({agendaTestItemForm("I-1", "a"), PFValue(3)})))
      << "a list element that is not a dictionary refuses the agenda";
  // Without an identifier there is no agenda, even though its list is valid. In the next check the
  // identifier is present but the items are not a list.
  EXPECT_FALSE(MXKAgenda::initWithDictionary({{"items", PFValue::Array{}}}));
  EXPECT_FALSE(MXKAgenda::initWithDictionary({{"identifier", "A"}, {"items", "none"}}));
  auto empty = MXKAgenda::initWithDictionary(agendaTestForm({}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->items().empty());

  // Duration is not in this list because an item may lack it.
  for (const char* required : {"identifier", "title", "autoAdvance", "endingBehavior", "notes", "actions"}) {
    auto form = agendaTestItemForm("I", "t");
    form.erase(required);
    EXPECT_FALSE(MXKAgendaItem::initWithDictionary(form)) << required;
  }
  auto textNotes = agendaTestItemForm("I", "t");
  // Puts a string where an action dictionary belongs, which refuses the item just as a stray
  // element refuses an agenda.
  textNotes["actions"] = PFValue::Array{PFValue("lock")};
  EXPECT_FALSE(MXKAgendaItem::initWithDictionary(textNotes));
}

TEST(MXKAgenda, UnrecognisedKeysAndATitleKeySurviveTheDictionaryButNotArchives) {
  auto itemForm = agendaTestItemForm("I-1", "first");
  itemForm["colour"] = "teal";
  auto form = agendaTestForm({itemForm});
  // A title key in the dictionary is treated like an unrecognised one: it is kept for writing back
  // but does not set title().
  form["title"] = "Kept aside";
  form["newerKey"] = PFValue::Array{PFValue(1)};
  auto agenda = MXKAgenda::initWithDictionary(form);
  ASSERT_TRUE(agenda);
  EXPECT_EQ(agenda->title(), "");
  EXPECT_EQ(agenda->dictionaryValue(), form);
  EXPECT_EQ(agenda->copy()->dictionaryValue(), form);
  auto renamed = agenda->mutableAgenda();
  renamed->setTitle("New title");
  EXPECT_EQ(renamed->dictionaryValue()["title"], PFValue("Kept aside")) << "the agenda writes no title of its own";

  PFErrorRef error;
  auto archive = PFKeyedArchiver::archivedDataWithRootObject(renamed, &error);
  ASSERT_TRUE(archive) << PFVerboseDescription(error);
  auto decoded = std::dynamic_pointer_cast<MXKAgenda>(
      PFKeyedUnarchiver::unarchiveObjectOfClasses({"MXKAgenda"}, *archive, &error));
  ASSERT_TRUE(decoded) << PFVerboseDescription(error);
  // Equality holds although the decoded agenda lacks newerKey and its item lacks colour.
  EXPECT_TRUE(decoded->isEqual(*renamed));
  EXPECT_EQ(decoded->title(), "New title");
  EXPECT_FALSE(decoded->dictionaryValue().count("newerKey"));
  EXPECT_FALSE(decoded->items()[0]->dictionaryValue().count("colour"));
}

TEST(MXKAgendaItem, DurationIsANumberOrAbsent) {
  auto textDuration = agendaTestItemForm("I", "t");
  // A duration of the wrong type does not refuse the item. It counts as absent, and the text is
  // not written back either.
  textDuration["duration"] = "300";
  auto item = MXKAgendaItem::initWithDictionary(textDuration);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->duration().isNull());
  EXPECT_FALSE(item->dictionaryValue().count("duration"));

  auto timed = MXKAgendaItem::initWithDictionary(agendaTestItemForm("I", "t"));
  ASSERT_TRUE(timed);
  EXPECT_EQ(timed->duration(), PFValue(300));
  auto untimed = timed->mutableItem();
  // A null value means no duration. The item was read from a dictionary holding 300, so writing
  // must remove that key and not just skip it.
  untimed->setDuration(PFValue());
  EXPECT_FALSE(untimed->dictionaryValue().count("duration")) << "the retained value must not come back";

  auto real = timed->mutableItem();
  // An integer 300 and a floating-point 300.0 must compare equal, or a change of number type alone
  // would look like an edit.
  real->setDuration(PFValue(300.0));
  EXPECT_TRUE(real->isEqual(*timed)) << "durations compare as numbers";
  real->setDuration(PFValue(90.5));
  EXPECT_EQ(real->dictionaryValue()["duration"], PFValue(90.5));
  EXPECT_FALSE(real->isEqual(*timed));

  // Zero and absent are different states: the default constructor gives 0, while a null passed in
  // explicitly stays null.
  MXKAgendaItem fresh;
  EXPECT_EQ(fresh.duration(), PFValue(0)) << "a new item has a present zero";
  EXPECT_EQ(fresh.identifier().size(), 36u);
  EXPECT_TRUE(MXKAgendaItem(PFValue(), "Untimed").duration().isNull());
}

TEST(MXKAgendaItem, NotesKeepTheirAttributesInArchivesOnly) {
  auto notes = std::make_shared<PFMutableAttributedString>("Bold move");
  // The range covers the first four characters, "Bold", so index 2 in the check on the decoded
  // notes falls inside it.
  notes->addAttribute("NSFont", PFValue("Bold"), PFRange{0, 4});
  auto item = MXKAgendaItem().mutableItem();
  item->setNotes(notes);
  EXPECT_EQ(item->dictionaryValue()["notes"], PFValue("Bold move"));

  PFErrorRef error;
  auto archive = PFKeyedArchiver::archivedDataWithRootObject(item, &error);
  ASSERT_TRUE(archive) << PFVerboseDescription(error);
  auto decoded = std::dynamic_pointer_cast<MXKAgendaItem>(
      PFKeyedUnarchiver::unarchiveObjectOfClasses({"MXKAgendaItem"}, *archive, &error));
  ASSERT_TRUE(decoded) << PFVerboseDescription(error);
  EXPECT_TRUE(decoded->isEqual(*item));
  EXPECT_EQ(decoded->notes()->attributeAtIndex("NSFont", 2), PFValue("Bold"));
  auto plain = MXKAgendaItem::initWithDictionary(item->dictionaryValue());
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->notes()->attributes().empty());
  // The text is the same on both sides, so only the attributes lost on the way through the
  // dictionary make the items differ.
  EXPECT_FALSE(plain->isEqual(*item)) << "notes compare with their attributes";
}

TEST(MXKAgendaItem, ActionsAreReadThroughTheFactoryAndDeduplicated) {
  auto form = agendaTestItemForm("I", "t");
  // The second entry repeats identifier X and the third has none, so one action remains. Its
  // payload, "future", shows that the first of the pair was kept.
  form["actions"] = PFValue::Array{
      PFValue::Dictionary{{"identifier", "X"}, {"actionType", 42}, {"payload", "future"}},
      PFValue::Dictionary{{"identifier", "X"}, {"actionType", 42}, {"payload", "second"}},
      PFValue::Dictionary{{"actionType", 5}},
  };
  auto item = MXKAgendaItem::initWithDictionary(form);
  ASSERT_TRUE(item);
  ASSERT_EQ(item->actions().size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<const MXKUnknownAgendaAction>(item->actions()[0]));
  EXPECT_EQ(item->actionWithIdentifier("X")->dictionaryValue()["payload"], PFValue("future"));
  EXPECT_FALSE(item->actionWithIdentifier("Y"));
}

TEST(MXKMutableAgenda, UpsertRemoveAndMove) {
  MXKMutableAgenda agenda("A", "Plan", {agendaTestItem("a", "a"), agendaTestItem("b", "b"), agendaTestItem("c", "c")});

  // Upserting looks for the identifier: a match is replaced where it stands, and a new item goes
  // to the end.
  agenda.upsertItem(agendaTestItem("b", "b"));
  EXPECT_EQ(agendaTestTitles(agenda), (std::vector<std::string>{"a", "b", "c"})) << "an equal item changes nothing";
  agenda.upsertItem(agendaTestItem("b", "B!"));
  EXPECT_EQ(agendaTestTitles(agenda), (std::vector<std::string>{"a", "B!", "c"})) << "a changed item stays in place";
  // The first d is appended and the second then replaces it, so a repeat within one call ends with
  // the later item.
  agenda.upsertItems({agendaTestItem("d", "d1"), agendaTestItem("d", "d2")});
  EXPECT_EQ(agendaTestTitles(agenda), (std::vector<std::string>{"a", "B!", "c", "d2"}));

  // Identifiers that match nothing are ignored, in the list form as well as the single one.
  agenda.removeItemsWithIdentifiers({"d", "nothing"});
  agenda.removeItemWithIdentifier("missing");
  EXPECT_EQ(agendaTestTitles(agenda), (std::vector<std::string>{"a", "B!", "c"}));

  // The target is the index after removal. For 0 to 2, taking out "a" leaves "B!" and "c", and
  // inserting at 2 puts "a" last.
  struct Move {
    std::size_t from, to;
    std::vector<std::string> expected;
  };
  for (const auto& move : {Move{0, 2, {"B!", "c", "a"}}, Move{2, 0, {"c", "a", "B!"}}, Move{1, 1, {"a", "B!", "c"}}}) {
    // Each move works on its own copy, so the cases all start from the same order.
    MXKMutableAgenda moved(agenda);
    moved.moveItemAtIndexToIndex(move.from, move.to);
    EXPECT_EQ(agendaTestTitles(moved), move.expected) << move.from << "->" << move.to;
  }

  agenda.setItems({agendaTestItem("x", "1"), agendaTestItem("x", "2")});
  EXPECT_EQ(agenda.items().size(), 2u) << "the setter keeps duplicates";
  // Building an agenda from the same items applies the rule the setter skips, and the first x
  // stays.
  MXKAgenda rebuilt(agenda.identifier(), agenda.title(), agenda.items());
  EXPECT_EQ(agendaTestTitles(rebuilt), (std::vector<std::string>{"1"}));
}

TEST(MXKMutableAgendaItem, ActionListOperations) {
  auto lock = std::make_shared<MXKLockAgendaAction>("L");
  auto mute = std::make_shared<MXKMuteAgendaAction>("M");
  auto item = MXKAgendaItem().mutableItem();
  // The last action is a separate object with the identifier of the first, so three upserts leave
  // two actions.
  item->upsertActions({lock, mute, std::make_shared<MXKLockAgendaAction>("L")});
  ASSERT_EQ(item->actions().size(), 2u);
  item->moveActionAtIndexToIndex(0, 1);
  EXPECT_EQ(item->actions()[0]->identifier(), "M");
  item->removeActionWithIdentifier("M");
  ASSERT_EQ(item->actions().size(), 1u);
  EXPECT_EQ(item->actions()[0]->identifier(), "L");
}

// Equality must hold in both directions between an agenda and its mutable twin, and equal objects
// must have equal hashes.
TEST(MXKAgenda, EqualityAcrossTheMutableTwin) {
  MXKAgenda agenda("A", "Plan", {agendaTestItem("a", "a")});
  auto mutableAgenda = agenda.mutableAgenda();
  EXPECT_TRUE(agenda.isEqual(*mutableAgenda));
  EXPECT_TRUE(mutableAgenda->isEqual(agenda));
  EXPECT_EQ(agenda.hash(), mutableAgenda->hash());
  // Editing the twin must leave the agenda it came from unchanged, which is why the two now
  // differ.
  mutableAgenda->setTitle("Other");
  EXPECT_FALSE(agenda.isEqual(*mutableAgenda)) << "the title counts";

  auto item = agendaTestItem("a", "a");
  EXPECT_TRUE(item->isEqual(*item->mutableItem()));
  EXPECT_EQ(item->hash(), item->mutableItem()->hash());
}
