/*
 * Checks how agenda actions are chosen, read, written, copied, compared and archived. Most tests
 * build a dictionary form, read it through the factory or a kind's own initWithDictionary, and
 * compare what the action writes back with the form. The helpers supply a valid lock action to be
 * altered and a round trip through the keyed archiver. Together the tests fix which keys are
 * required, which survive each format and which count for equality.
 */
#include <gtest/gtest.h>

#include "MentorixKit/agenda_model/MXKAgendaAction.h"
#include "MentorixKit/agenda_model/MXKBeamcastAgendaAction.h"
#include "MentorixKit/agenda_model/MXKNavigateAgendaAction.h"
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/agenda_model/MXKUnknownAgendaAction.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFPropertyList.h"

namespace {

using Dictionary = PFValue::Dictionary;

// Describes all students. The name can be varied because actions made in code write an empty one.
PFValue groupForm(const char* name = "Everyone") {
  return PFValue::dictionary({{"groupIdentifier", "ALL"}, {"groupType", 1}, {"groupName", name}});
}

// A complete action that reads as a lock. Tests change the number or remove a key to get the other
// cases.
Dictionary lockForm(std::int64_t type = 5) {
  return {{"identifier", "A1"}, {"actionType", type}, {"group", groupForm()}};
}

// Archives and decodes an action. A failure is recorded and gives null, so callers assert the
// result before using it.
std::shared_ptr<MXKAgendaAction> throughArchive(const std::shared_ptr<const MXKAgendaAction>& action) {
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(action, &error);
  EXPECT_TRUE(data) << (error ? error->description() : "");
  if (!data) return nullptr;
  // Only the base class is named as allowed, so the concrete kinds have to be accepted as its
  // registered subclasses.
  auto object = PFKeyedUnarchiver::unarchiveObjectOfClasses({"MXKAgendaAction"}, *data, &error);
  EXPECT_TRUE(object) << (error ? error->description() : "");
  return std::dynamic_pointer_cast<MXKAgendaAction>(object);
}

}  // namespace

TEST(MXKAgendaActionFactory, KindNumberChoosesTheClass) {
  // Numbers without a class of their own, including 0 and the negative -3, must give the unknown
  // kind and not a failure.
  const std::vector<std::pair<std::int64_t, std::string>> table{
      {1, "MXKConnectAgendaAction"}, {2, "MXKDisconnectAgendaAction"}, {5, "MXKLockAgendaAction"},
      {6, "MXKUnlockAgendaAction"},  {7, "MXKMuteAgendaAction"},       {8, "MXKHideAgendaAction"},
      {0, "MXKUnknownAgendaAction"}, {9, "MXKUnknownAgendaAction"},    {12, "MXKUnknownAgendaAction"},
      {42, "MXKUnknownAgendaAction"}, {-3, "MXKUnknownAgendaAction"}};
  for (const auto& [type, className] : table) {
    // One form serves the whole table: it has the group that the six target group kinds require,
    // and the unknown kind accepts whatever else is there.
    auto action = MXKAgendaAction::actionWithDictionary(lockForm(type));
    ASSERT_TRUE(action) << type;
    EXPECT_EQ(action->className(), className) << type;
  }
  // These four kinds need other keys, so their forms come from default actions. This also shows
  // that what a default action writes can be read again.
  auto open = MXKAgendaAction::actionWithDictionary(MXKOpenAppAgendaAction("O").dictionaryValue());
  auto navigate = MXKAgendaAction::actionWithDictionary(MXKNavigateAgendaAction("N").dictionaryValue());
  auto cast = MXKAgendaAction::actionWithDictionary(MXKBeamcastAgendaAction("B").dictionaryValue());
  auto share = MXKAgendaAction::actionWithDictionary(MXKShareAgendaAction("S").dictionaryValue());
  ASSERT_TRUE(open && navigate && cast && share);
  EXPECT_EQ(open->actionType(), 3u);
  EXPECT_EQ(navigate->actionType(), 4u);
  EXPECT_EQ(cast->actionType(), 10u);
  EXPECT_EQ(share->actionType(), 11u);
}

TEST(MXKAgendaActionFactory, RefusesWhatIsNotAnAction) {
  // The number must be a number: the text "5" is refused, although the unrecognised number 42
  // would be accepted.
  auto textType = lockForm();
  textType["actionType"] = "5";
  auto noType = lockForm();
  noType.erase("actionType");
  // Even an unknown kind needs its identifier.
  auto unknownWithoutIdentifier = lockForm(42);
  unknownWithoutIdentifier.erase("identifier");
  auto lockWithoutGroup = lockForm();
  lockWithoutGroup.erase("group");
  auto groupNotDictionary = lockForm();
  groupNotDictionary["group"] = "ALL";
  // A group with an identifier and a type but no name is incomplete, and that refuses the whole
  // action.
  auto groupWithoutName = lockForm();
  groupWithoutName["group"] = PFValue::dictionary({{"groupIdentifier", "ALL"}, {"groupType", 1}});
  for (const auto& form : {textType, noType, unknownWithoutIdentifier, lockWithoutGroup, groupNotDictionary,
                           groupWithoutName})
    EXPECT_FALSE(MXKAgendaAction::actionWithDictionary(form)) << PFValue(form).description();
}

// The form mixes a key nobody reads with a "group" that a known kind would interpret. Both must
// come back as they were.
TEST(MXKUnknownAgendaAction, NewerKindComesBackUnchanged) {
  Dictionary form{{"identifier", "X"}, {"actionType", 42}, {"future", PFValue::array({1, "two"})},
                  {"group", groupForm()}};
  auto action = MXKAgendaAction::actionWithDictionary(form);
  ASSERT_TRUE(action);
  // The action reports 0, while the dictionary it writes still says 42.
  EXPECT_EQ(action->actionType(), 0u);
  EXPECT_EQ(action->dictionaryValue(), form);
  EXPECT_EQ(action->copy()->dictionaryValue(), form);
  // The unknown kind has no mutable twin, so a mutable copy has the same class.
  EXPECT_EQ(action->mutableCopy()->className(), "MXKUnknownAgendaAction");

  auto decoded = throughArchive(action);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->dictionaryValue(), form) << "the whole dictionary crosses the archive";
  EXPECT_TRUE(decoded->isEqual(*action));

  // An action made in code has an empty dictionary, without even its identifier.
  EXPECT_TRUE(MXKUnknownAgendaAction("Y").dictionaryValue().empty());
}

TEST(MXKAgendaActions, UnrecognisedKeysSurviveDictionaryAndCopiesButNotArchives) {
  auto form = lockForm();
  form["addedLater"] = "keep me";
  // An extra key inside the group checks that the descriptor keeps what it does not know, just as
  // the action does.
  form["group"] = PFValue::dictionary(
      {{"groupIdentifier", "ALL"}, {"groupType", 1}, {"groupName", "Everyone"}, {"groupExtra", 7}});
  auto action = MXKLockAgendaAction::initWithDictionary(form);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->dictionaryValue(), form);
  EXPECT_EQ(action->copy()->dictionaryValue(), form);
  EXPECT_EQ(action->mutableCopy()->dictionaryValue(), form);

  auto decoded = throughArchive(action);
  ASSERT_TRUE(decoded);
  // The archive holds fields and not the dictionary, so the extra key is gone.
  EXPECT_FALSE(decoded->dictionaryValue().contains("addedLater"));
  // Still equal, which shows that unrecognised keys do not count in the comparison.
  EXPECT_TRUE(decoded->isEqual(*action));
}

TEST(MXKAgendaActions, OwnKeysReflectTheFields) {
  auto form = lockForm();
  auto action = MXKLockAgendaAction::initWithDictionary(form);
  ASSERT_TRUE(action);
  // The static cast relies on mutableCopy of a lock returning the mutable lock class.
  auto changed = std::static_pointer_cast<MXKMutableLockAgendaAction>(action->mutableCopy());
  changed->setTargetGroup(std::make_shared<MXKAgendaActionTargetGroupDescriptor>(0, "G7", "Reading group"));
  auto written = changed->dictionaryValue();
  // The action was read with the group "ALL". Writing "G7" shows that the field wins over the
  // dictionary it was read from.
  EXPECT_EQ(written["group"]["groupIdentifier"], PFValue("G7"));
  EXPECT_EQ(written["actionType"], PFValue(5));

  MXKLockAgendaAction made("M");
  EXPECT_EQ(made.dictionaryValue(),
            (Dictionary{{"identifier", "M"}, {"actionType", 5}, {"group", groupForm("")}}))
      << "made in code: its own keys only, all students";
}

// Equality depends on the kind and the group but not on mutability.
TEST(MXKAgendaActions, TargetGroupFamilyEquality) {
  MXKLockAgendaAction lock("A");
  MXKLockAgendaAction sameLock("A");
  MXKUnlockAgendaAction unlock("A");
  EXPECT_TRUE(lock.isEqual(sameLock));
  EXPECT_FALSE(lock.isEqual(unlock)) << "kinds differ";
  EXPECT_FALSE(unlock.isEqual(lock));

  auto immutable = MXKLockAgendaAction::initWithDictionary(lockForm());
  auto mutableCopy = std::static_pointer_cast<MXKMutableLockAgendaAction>(immutable->mutableCopy());
  EXPECT_TRUE(immutable->isEqual(*mutableCopy));
  EXPECT_TRUE(mutableCopy->isEqual(*immutable));
  EXPECT_EQ(immutable->hash(), mutableCopy->hash());
  // Copying a mutable action gives back the immutable class.
  EXPECT_EQ(mutableCopy->copy()->className(), "MXKLockAgendaAction");
  mutableCopy->setTargetGroup(std::make_shared<MXKAgendaActionTargetGroupDescriptor>(0, "G", "G"));
  // The mutable copy shared the original's descriptor until the setter replaced it, and the
  // original must not notice.
  EXPECT_FALSE(immutable->isEqual(*mutableCopy));

  EXPECT_TRUE(MXKConnectAgendaAction("C").isExclusiveToVSM());
  // The twin has no answer of its own and inherits that of its kind.
  EXPECT_TRUE(MXKMutableDisconnectAgendaAction("D").isExclusiveToVSM());
  EXPECT_FALSE(lock.isExclusiveToVSM());
}

TEST(MXKAgendaActionTargetGroupDescriptor, NameIsNotPartOfEquality) {
  MXKAgendaActionTargetGroupDescriptor a(0, "G1", "Old name");
  MXKAgendaActionTargetGroupDescriptor b(0, "G1", "New name");
  // Has the same identifier and name as the first descriptor, so the type alone makes it differ.
  MXKAgendaActionTargetGroupDescriptor c(1, "G1", "Old name");
  EXPECT_TRUE(a.isEqual(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a.isEqual(c));
}

TEST(MXKOpenAppAgendaAction, ReadsOnlyCompleteDictionaries) {
  MXKOpenAppAgendaAction action("O", "com.example.maps", "Maps", 1, true,
                                std::make_shared<MXKAgendaActionTargetGroupDescriptor>());
  auto form = action.dictionaryValue();
  auto read = MXKOpenAppAgendaAction::initWithDictionary(form);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->isEqual(action));
  EXPECT_TRUE(read->lockInApp());

  // Both are refused: a missing flag is not taken as false, and the text "1" is not converted to a
  // number.
  auto withoutLock = form;
  withoutLock.erase("lockInApp");
  auto textPlatform = form;
  textPlatform["platform"] = "1";
  EXPECT_FALSE(MXKOpenAppAgendaAction::initWithDictionary(withoutLock));
  EXPECT_FALSE(MXKOpenAppAgendaAction::initWithDictionary(textPlatform));

  auto decoded = throughArchive(read);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->isEqual(action));
}

TEST(MXKNavigateAgendaAction, OptionalKeysAndLists) {
  MXKNavigateAgendaAction made("N");
  auto form = made.dictionaryValue();
  // Unset optional values are left out, while the other fields are written even when they are
  // empty or false.
  EXPECT_FALSE(form.contains("bookName"));
  EXPECT_FALSE(form.contains("URL"));
  EXPECT_EQ(form["itemName"], PFValue(""));
  EXPECT_EQ(form["gradekitContextPath"], PFValue(PFValue::Array{}));
  EXPECT_EQ(form["lockInApp"], PFValue(false));
  auto read = MXKNavigateAgendaAction::initWithDictionary(form);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->dictionaryValue(), form);

  auto withURL = form;
  withURL["URL"] = "https://example.com/page?x=1";
  withURL["bookName"] = "Atlas";
  auto web = MXKNavigateAgendaAction::initWithDictionary(withURL);
  ASSERT_TRUE(web && web->URL());
  EXPECT_EQ(web->URL()->absoluteString(), "https://example.com/page?x=1");
  EXPECT_EQ(web->dictionaryValue()["URL"], PFValue("https://example.com/page?x=1"));

  // A bad URL is tolerated and the action merely has none, unlike the bad list element below,
  // which refuses the whole action.
  auto notAURL = form;
  notAURL["URL"] = "not a url";
  auto noURL = MXKNavigateAgendaAction::initWithDictionary(notAURL);
  ASSERT_TRUE(noURL);
  EXPECT_FALSE(noURL->URL());

  auto numberInList = form;
  numberInList["handlingBundleIdentifiers"] = PFValue::array({"com.example.books", 3});
  EXPECT_FALSE(MXKNavigateAgendaAction::initWithDictionary(numberInList));

  // The copy starts out equal, so the inequality after the setter can only come from the changed
  // flag.
  auto changed = std::static_pointer_cast<MXKMutableNavigateAgendaAction>(web->mutableCopy());
  EXPECT_TRUE(changed->isEqual(*web));
  changed->setLockInApp(true);
  EXPECT_FALSE(changed->isEqual(*web));

  auto decoded = throughArchive(web);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->isEqual(*web));
}

TEST(MXKBeamcastAgendaAction, RouteIsRequired) {
  // An action made in code may have an empty route, but a dictionary must contain the key.
  EXPECT_EQ(MXKBeamcastAgendaAction("B").routeUID(), "");
  Dictionary form{{"identifier", "B"}, {"actionType", 10}};
  EXPECT_FALSE(MXKAgendaAction::actionWithDictionary(form));
  form["routeUID"] = "route-1";
  auto action = MXKAgendaAction::actionWithDictionary(form);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->dictionaryValue(), form);
  auto decoded = throughArchive(action);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->isEqual(*action));
}

TEST(MXKAgendaActions, ItemActionsSurviveAPropertyListRoundTrip) {
  // What an agenda item keeps: a list of action dictionaries, some of kinds
  // this version does not know, some with keys it does not know.
  auto lock = lockForm();
  // A nested dictionary under an unrecognised key has to survive in full, on an action of a known
  // kind.
  lock["addedLater"] = PFValue::dictionary({{"nested", true}});
  // The raw bytes belong to an unknown kind, and the binary format has to bring them back as data.
  PFValue::Array actions{PFValue(lock),
                         PFValue::dictionary({{"identifier", "K"}, {"actionType", 42}, {"payload", PFData{1, 2, 3}}})};
  auto bytes = PFPropertyList::dataWithPropertyList(PFValue(actions), PFPropertyListFormat::Binary);
  ASSERT_TRUE(bytes.ok());
  auto read = PFPropertyList::propertyListWithData(bytes.value());
  ASSERT_TRUE(read.ok() && read->arrayValue());
  PFValue::Array written;
  for (const auto& element : *read->arrayValue()) {
    // Dereferenced without a check, because every element was written as a dictionary just above.
    auto action = MXKAgendaAction::actionWithDictionary(*element.dictionaryValue());
    ASSERT_TRUE(action);
    written.emplace_back(action->dictionaryValue());
  }
  // Comparing the whole lists covers the order of the actions as well as their contents.
  EXPECT_EQ(PFValue(written), PFValue(actions));
}
