// The live agenda following its document: updates merged by identifier,
// the focus kept or moved, the teacher's writes going into the document,
// the actions of the items and the groups they name, in the class "Art" of
// the real daemon.
#include <gtest/gtest.h>

#include <unistd.h>

#include "LessonaryViewModelKit/agenda_actions/properties/MXKAgendaActionTypeLVMAdditions.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "LessonaryViewModelKit/live_agenda/actions/LVMLiveAgendaItemAction.h"
#include "LessonaryViewModelKit/live_agenda/groups/LVMLiveAgendaGroupPublisher.h"
#include "LessonaryViewModelKit/live_agenda/tests/LVMLiveAgendaTestSupport.h"
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "MentorixKit/agenda_model/MXKBeamcastAgendaAction.h"
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFileManager.h"
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/agenda_model/MXKUnknownAgendaAction.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKGroupsController.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"

namespace {

// Nobody reads the value; the call is what counts. As the initialiser of a namespace-scope
// constant it configures the test daemon while the program starts up, before a test body needs it.
[[maybe_unused]] const bool kLiveAgendaDocumentDaemonConfigured = mxk_configureTestDaemon();

using Kind = LVMLiveAgendaItemAction::Kind;

// Below, type 1 goes with a status name such as "ALL", type 0 with a group's identifier, and type
// 2 is one the actions do not know. The name is what the agenda stores for a group that cannot be
// found: "GONE" with "Sculptors" reads "Sculptors".
std::shared_ptr<MXKAgendaActionTargetGroupDescriptor> descriptor(std::uint64_t type, std::string identifier,
                                                                 std::string name = "") {
  return std::make_shared<MXKAgendaActionTargetGroupDescriptor>(type, std::move(identifier), std::move(name));
}

// Starting the class, running the agenda and moving the clock come from the base fixture. Added
// here are a way to change the item list directly in the document, past the live agenda, and a
// real group made through the daemon.
class LVMLiveAgendaDocumentTest : public LVMLiveAgendaRoadTest {
 protected:
  // The document's agenda with its items replaced.
  void write(const std::shared_ptr<LSALiveAgendaDocument>& document, std::vector<MXKAgendaItemRef> items) {
    // The items are replaced in a copy that is then written as a whole, so the title and the rest
    // of the agenda go back as they were.
    auto agenda = document->agenda()->mutableCopy();
    agenda->setItems(items);
    document->writeAgenda(agenda);
  }
  // Uses EXPECT because ASSERT cannot leave a function that returns a value. A failure is reported
  // and answered with null, so callers must test the pointer first.
  std::shared_ptr<MXKTeacherCreatedGroup> createGroup(const std::string& name) {
    auto request = std::make_shared<MXKCreateStudentGroupRequest>();
    request->setCourseIdentifier(courseIdentifier);
    request->setGroupName(name);
    request->setStudentIdentifiers(std::vector<std::string>{students[0].studentIdentifier});
    request->setDisplayRank(1);
    auto operation = perform(request);
    // The cast gives null for a missing result and for one of another type alike, so a single test
    // covers both.
    auto result = std::dynamic_pointer_cast<MXKCreateStudentGroupResultObject>(operation->resultObject());
    EXPECT_TRUE(result && result->groupIdentifier()) << PFVerboseDescription(operation->error());
    if (!result || !result->groupIdentifier()) return nullptr;
    const auto& groups = controller_->groupsController();
    // The result carries an identifier and no group. The object reaches the groups controller
    // later, by notification, so it is awaited there; if it does not come, the lookup below
    // answers null.
    EXPECT_TRUE(waitWhileNotifying([&] { return groups->groupWithIdentifier(*result->groupIdentifier()) != nullptr; }));
    return groups->groupWithIdentifier(*result->groupIdentifier());
  }
};

// Incoming items are matched to the live ones by identifier. Comparing pointers shows which
// objects were kept, and the elapsed time shows whether a timer ran on or started afresh.
TEST_F(LVMLiveAgendaDocumentTest, UpdatesKeepItemsByIdentifierAndTheFocusOnAnItemThatStays) {
  startArt("live-agenda-updates");
  // A failed ASSERT inside startArt leaves that function and not the test, so the test must look
  // for the failure itself.
  if (HasFatalFailure()) return;
  // Item 2 has a null duration, which makes it a stopwatch; the other two are countdowns of 60 and
  // 30 seconds.
  auto document = openAgenda("Shapes", {item("1", PFValue(60.0)), item("2", PFValue()), item("3", PFValue(30.0))});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  // A copy of the list, not a reference: it keeps the first objects in their first order through
  // the updates below. As they stay alive after being dropped, a new item cannot turn up at an old
  // one's address.
  const auto items = agenda->items();
  ASSERT_EQ(items.size(), 3u);

  // Reordered while item 1 counts down: the same objects, the focus and
  // the countdown stay.
  items[0]->resume(true);
  // Five seconds tell a kept countdown from a restarted one, which would read 0 after the update.
  tick(5);
  // The order goes from 1, 2, 3 to 3, 1, 2, so position 0 must now hold the old items[2] and
  // position 1 the old items[0].
  write(document, {item("3", PFValue(30.0)), item("1", PFValue(60.0)), item("2", PFValue())});
  ASSERT_EQ(agenda->items().size(), 3u);
  EXPECT_EQ(agenda->items()[0], items[2]);
  EXPECT_EQ(agenda->items()[1], items[0]);
  EXPECT_EQ(agenda->focusedItem(), items[0]);
  EXPECT_FALSE(items[0]->execution()->isSuspended());
  EXPECT_EQ(elapsed(*items[0]), 5);

  // Another item resumed by hand moves the focus: the old timer stops, the
  // new one's completed flag clears. A stopwatch stops at the next update.
  items[1]->setCompleted(true);
  // The completed flag was set just above to give resume something to clear. Item 1 loses its
  // timer altogether here; it is not merely paused.
  items[1]->resume(true);
  EXPECT_EQ(agenda->focusedItem(), items[1]);
  EXPECT_FALSE(items[0]->isFocused());
  EXPECT_EQ(items[0]->execution()->timer(), nullptr);
  EXPECT_FALSE(items[1]->isCompleted());
  tick(2);
  // The same items in the same order as in the last write, so the write alone ends the stopwatch.
  // Its 2 seconds are gone, and without a timer the elapsed time reads 0. Item 1's countdown came
  // through such a write untouched.
  write(document, {item("3", PFValue(30.0)), item("1", PFValue(60.0)), item("2", PFValue())});
  EXPECT_EQ(items[1]->execution()->timer(), nullptr);
  EXPECT_EQ(items[1]->execution()->secondsElapsed(), 0);

  // The focused item dropped: the first remaining one; none left: no focus.
  write(document, {item("3", PFValue(30.0)), item("1", PFValue(60.0))});
  // Item 2 had the focus and is gone; items[2] is item 3, which now heads the list.
  EXPECT_EQ(agenda->focusedItem(), items[2]);
  EXPECT_TRUE(items[2]->isFocused());
  write(document, {});
  EXPECT_EQ(agenda->focusedItem(), nullptr);
  EXPECT_FALSE(agenda->hasItems());

  // Advancing from an item out of focus changes nothing.
  write(document, {item("1", PFValue(60.0)), item("4", PFValue(10.0))});
  ASSERT_EQ(agenda->items().size(), 2u);
  EXPECT_NE(agenda->items()[0], items[0]) << "a dropped item comes back as a new one";
  // Item 4 is second and out of focus, so this call is ignored. The same call for item 1, which
  // took the focus when the list filled again, moves on to item 4.
  agenda->advanceFrom(*agenda->items()[1]);
  EXPECT_EQ(agenda->focusedItem(), agenda->items()[0]);
  agenda->advanceFrom(*agenda->items()[0]);
  EXPECT_EQ(agenda->focusedItem(), agenda->items()[1]);
  EXPECT_FALSE(agenda->items()[1]->execution()->isSuspended()) << "advancing starts the next timer";
}

// A write goes to the matching item of the document, and the live item takes the new value from
// the document's publisher. Hence the paired checks, first on the document and then on the live
// item.
TEST_F(LVMLiveAgendaDocumentTest, TheTeachersChangesGoIntoTheDocumentAndComeBackThroughIt) {
  startArt("live-agenda-writes");
  if (HasFatalFailure()) return;
  // The share action starts without files, so one asset found later proves that the new list was
  // stored.
  auto share = std::make_shared<MXKShareAgendaAction>("share", std::vector<MXKAgendaAssetRef>{}, descriptor(1, "ALL"));
  auto lock = std::make_shared<MXKLockAgendaAction>("lock", descriptor(1, "ALL"));
  auto document = openAgenda("Writes", {item("1", PFValue(60.0), false, 0, {share, lock})});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  auto live = agenda->items().front();

  live->writeNotes(std::make_shared<PFAttributedString>("Bring brushes"));
  // Read without a wait: the write and its way back through the publisher are both done when
  // writeNotes returns.
  EXPECT_EQ(document->agenda()->items().front()->notes()->string(), "Bring brushes");
  EXPECT_EQ(live->notes()->string(), "Bring brushes") << "back through the publisher";
  live->writeAutoAdvance(true);
  EXPECT_TRUE(document->agenda()->items().front()->autoAdvance());
  EXPECT_TRUE(live->autoAdvance());

  // New assets for a share action replace its list; for another kind the
  // agenda is written unchanged.
  auto asset = std::make_shared<MXKAgendaAsset>();
  live->writeUpdateAssetsForAction({asset}, *live->actions()[0]);
  auto written = std::dynamic_pointer_cast<const MXKShareAgendaAction>(
      document->agenda()->items().front()->actionWithIdentifier("share"));
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->assets().size(), 1u);
  // Kept to compare in two ways: another pointer means that a new agenda was written, equal
  // contents mean that the lock action took no asset.
  auto before = document->agenda();
  live->writeUpdateAssetsForAction({asset}, *live->actions()[1]);
  EXPECT_NE(document->agenda(), before) << "written";
  EXPECT_TRUE(document->agenda()->isEqual(*before)) << "unchanged";

  // An item gone from the document is not written.
  auto gone = live;
  // The live item outlives its place in the document. One remaining item with identifier "2" shows
  // that its late write neither added it again nor landed on its successor.
  write(document, {item("2", PFValue(5.0))});
  gone->writeNotes(std::make_shared<PFAttributedString>("lost"));
  EXPECT_EQ(document->agenda()->items().size(), 1u);
  EXPECT_EQ(document->agenda()->items().front()->identifier(), "2");

  // Editing the notes: another editor revokes the token.
  auto kept = agenda->items().front();
  int revoked = 0;
  auto token = kept->editingRevokedPublisher().sink([&](const PFVoid&) { ++revoked; });
  kept->beginEditingNotes();
  EXPECT_TRUE(kept->isEditingNotes());
  // A second editor of the same item asks the document directly, with an empty revoke handler of
  // its own. The first editor is told within that call, so the counter already stands at 1 on the
  // next line.
  auto other = document->beginEditingItemRevokeHandler(kept->agendaItem(), [] {});
  EXPECT_EQ(revoked, 1);
  EXPECT_FALSE(kept->isEditingNotes());
  kept->beginEditingNotes();
  kept->endEditingNotes();
  EXPECT_FALSE(kept->isEditingNotes());
}

TEST_F(LVMLiveAgendaDocumentTest, ActionsDescribeThemselvesAndNameTheGroupsTheyTarget) {
  startArt("live-agenda-actions");
  if (HasFatalFailure()) return;
  auto painters = createGroup("Painters");
  ASSERT_NE(painters, nullptr);
  // Nine actions picked for how they find a group: by a status, by a real group stored under an
  // outdated name, by one that does not exist, by an unknown status or descriptor type, or not at
  // all. Connect is left out in this class, so eight are shown.
  std::vector<MXKAgendaActionRef> actions{
      std::make_shared<MXKLockAgendaAction>("lock", descriptor(1, "ALL")),
      std::make_shared<MXKOpenAppAgendaAction>("open", "com.example.paint", "Paint", 2, true, descriptor(1, "LOW_BATTERY")),
      std::make_shared<MXKMuteAgendaAction>("mute", descriptor(0, painters->groupIdentifier(), "Old Name")),
      std::make_shared<MXKHideAgendaAction>("hide", descriptor(0, "GONE", "Sculptors")),
      std::make_shared<MXKUnlockAgendaAction>("unlock", descriptor(1, "NO_SUCH_STATUS")),
      std::make_shared<MXKUnlockAgendaAction>("typed", descriptor(2, painters->groupIdentifier(), "Painters")),
      std::make_shared<MXKBeamcastAgendaAction>("cast"),
      std::make_shared<MXKUnknownAgendaAction>(
          "unknown", PFValue::Dictionary{{"identifier", PFValue("unknown")}, {"actionType", PFValue(12)}}),
      std::make_shared<MXKConnectAgendaAction>("connect", descriptor(1, "ALL")),
  };
  auto document = openAgenda("Actions", {item("1", PFValue(60.0), false, 0, actions), item("2", PFValue(60.0))});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  auto live = agenda->items()[0];
  // The class screen's own groups controller learns of the group too.
  ASSERT_EQ(live->actions().size(), 8u);
  // The mute action may begin without its target, and the name check below could then still see
  // "Old Name".
  ASSERT_TRUE(waitWhileNotifying([&] { return live->actions()[2]->targetGroup() != nullptr; }));

  // Not a directory class: connect is not shown.
  ASSERT_EQ(live->actions().size(), 8u);
  // Nothing below writes the document, so the same action objects serve through the rename and the
  // deletion.
  const auto& all = live->actions();
  struct Expected {
    Kind kind;
    std::optional<std::string> groupName, summary;
  };
  // In agenda order. The live name beats the stored one ("Painters", not "Old Name"), and
  // descriptor type 2 gives no name although it stores one and its group is found. Without a group
  // name there is no summary either.
  const Expected expected[] = {
      {Kind::lock, "All Students", "Lock All Students"},
      {Kind::openApp, "Low Battery Students", "Open \u201cPaint\u201d on Low Battery Students"},
      {Kind::mute, "Painters", "Mute Painters"},
      {Kind::hide, "Sculptors", "Hide on Sculptors"},
      {Kind::unlock, std::nullopt, std::nullopt},
      {Kind::unlock, std::nullopt, std::nullopt},
      {Kind::beamcast, std::nullopt, std::nullopt},
      {Kind::unknown, std::nullopt, std::nullopt},
  };
  // The count of 8 asserted above keeps the index inside the table, so an action added to the
  // agenda needs a row here too.
  for (std::size_t index = 0; index < all.size(); ++index) {
    EXPECT_EQ(all[index]->kind(), expected[index].kind) << index;
    EXPECT_EQ(all[index]->groupName(), expected[index].groupName) << index;
    EXPECT_EQ(all[index]->summaryTitle(), expected[index].summary) << index;
  }
  EXPECT_EQ(all[1]->title(), "Lock to App: Paint");
  EXPECT_EQ(all[1]->platform(), 2u);
  EXPECT_EQ(all[0]->platform(), std::nullopt);
  EXPECT_EQ(all[6]->targetGroup(), nullptr) << "screen casting targets nobody";
  ASSERT_NE(all[0]->targetGroup(), nullptr);
  EXPECT_EQ(all[0]->targetGroup()->groupIdentifier(), "ALL");
  EXPECT_EQ(all[2]->targetGroup()->groupIdentifier(), painters->groupIdentifier());
  ASSERT_NE(all[5]->targetGroup(), nullptr) << "an unknown type still finds the group";
  EXPECT_EQ(all[5]->targetGroup()->groupIdentifier(), painters->groupIdentifier());
  // The unknown action came with type 12, yet its icon is the one of the properties for type 0.
  EXPECT_EQ(all[7]->iconName(), lvm_actionProperties(0)->systemImageName());

  // The description: the first action and a count of the others.
  ASSERT_TRUE(live->actionsDescription().has_value());
  // Eight shown actions make the first plus 7; connect is in the document but is not counted.
  EXPECT_EQ(live->actionsDescription()->text, "Lock + 7 actions");
  EXPECT_EQ(live->actionsDescription()->iconName, all[0]->iconName());
  EXPECT_FALSE(agenda->items()[1]->actionsDescription().has_value());

  // The teacher renames the group: the name and summary follow; deleted,
  // the name stored in the agenda comes back.
  auto renamed = std::dynamic_pointer_cast<MXKTeacherCreatedGroup>(painters->copy());
  // The rename is made on a copy, so the group held by the controllers keeps its name until the
  // daemon's update arrives and the wait below really tests that path.
  renamed->setGroupName("Printers");
  auto update = std::make_shared<MXKUpdateStudentGroupRequest>();
  update->setGroup(renamed);
  perform(update);
  ASSERT_TRUE(waitWhileNotifying([&] { return all[2]->groupName() == "Printers"; }));
  EXPECT_EQ(all[2]->summaryTitle(), "Mute Printers");
  auto removal = std::make_shared<MXKDeleteStudentGroupRequest>();
  removal->setGroup(renamed);
  perform(removal);
  ASSERT_TRUE(waitWhileNotifying([&] { return all[2]->groupName() == "Old Name"; }));
  EXPECT_EQ(all[2]->summaryTitle(), "Mute Old Name");
  EXPECT_EQ(all[2]->targetGroup(), nullptr);
}

TEST_F(LVMLiveAgendaDocumentTest, AShareActionsDocumentsShowTheirTitlesUntilOneGoesMissing) {
  startArt("live-agenda-share");
  if (HasFatalFailure()) return;
  std::vector<MXKAgendaAssetRef> assets;
  std::vector<std::string> paths;
  for (const std::string name : {"palette.txt", "brushes.txt"}) {
    // The class identifier in front keeps these files apart from those of another class in the
    // same home directory.
    paths.push_back(PFPathByAppendingComponent(PFHomeDirectory(), courseIdentifier->stringValue() + "-" + name));
    ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFDataFromString("colour"), paths.back()));
    auto bookmark = MXKCrossPlatformBookmarkURL::initWithURL(PFURL::fileURLWithPath(paths.back()));
    ASSERT_TRUE(bookmark.ok());
    assets.push_back(std::make_shared<MXKAgendaAsset>(bookmark.value()));
  }
  auto share = std::make_shared<MXKShareAgendaAction>("share", assets, descriptor(1, "ALL"));
  auto empty = std::make_shared<MXKShareAgendaAction>("empty", std::vector<MXKAgendaAssetRef>{}, descriptor(1, "ALL"));
  auto document = openAgenda("Share", {item("1", PFValue(60.0), false, 0, {share, empty})});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  const auto& actions = agenda->items()[0]->actions();
  ASSERT_EQ(actions.size(), 2u);
  auto helper = actions[0]->liveAssetUIHelper();
  ASSERT_NE(helper, nullptr);
  // The expected titles come from the document's own live assets, in the order of the action's
  // list, so the test does not assume how a file name becomes a title.
  const auto first = document->liveAssetFor(assets[0]), second = document->liveAssetFor(assets[1]);
  EXPECT_EQ(helper->title(), "Share: " + first->title() + ", " + second->title());
  EXPECT_FALSE(helper->hasError());
  EXPECT_EQ(actions[0]->summaryTitle(), "Share " + assets[0]->title().value_or("") + ", " + assets[1]->title().value_or("") +
                                            " with All Students");
  // Without files the two titles differ: the action's own ends after the colon, while the helper's
  // says that there are none.
  EXPECT_EQ(actions[1]->title(), "Share: ");
  EXPECT_EQ(actions[1]->liveAssetUIHelper()->title(), "Share: No Files");

  // The second file goes: one missing.
  ASSERT_EQ(::unlink(paths[1].c_str()), 0);
  // The helper learns of the loss some time after the unlink, so the error is awaited. One file of
  // two is missing, and the title then gives that count in place of both names.
  ASSERT_TRUE(waitFor([&] { return helper->hasError(); }));
  EXPECT_EQ(helper->errorCount(), 1);
  EXPECT_EQ(helper->title(), "1 Missing File");
}

// The actions of a live item bound as the sheet's rows bind to them: a
// teacher-made group's name and the summary that names it, which follow
// the group through the daemon, and a share action's files line, which
// follows its files on disk; an action aimed at all students stays silent.
TEST_F(LVMLiveAgendaDocumentTest, TheActionsPublishTheirGroupsNameAndTheirFilesOncePerChange) {
  startArt("live-agenda-actions-published");
  if (HasFatalFailure()) return;
  auto painters = createGroup("Painters");
  ASSERT_NE(painters, nullptr);
  std::vector<std::string> paths;
  std::vector<MXKAgendaAssetRef> assets;
  for (const std::string name : {"easel.txt", "canvas.txt"}) {
    paths.push_back(PFPathByAppendingComponent(PFHomeDirectory(), courseIdentifier->stringValue() + "-" + name));
    ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFDataFromString("colour"), paths.back()));
    auto bookmark = MXKCrossPlatformBookmarkURL::initWithURL(PFURL::fileURLWithPath(paths.back()));
    ASSERT_TRUE(bookmark.ok());
    assets.push_back(std::make_shared<MXKAgendaAsset>(bookmark.value()));
  }
  auto document = openAgenda(
      "Published", {item("1", PFValue(60.0), false, 0,
                         {std::make_shared<MXKLockAgendaAction>("lock", descriptor(1, "ALL")),
                          std::make_shared<MXKMuteAgendaAction>("mute", descriptor(0, painters->groupIdentifier(), "Old Name")),
                          std::make_shared<MXKShareAgendaAction>("share", assets, descriptor(1, "ALL"))})});
  ASSERT_NE(document, nullptr);
  auto agenda = runAgenda(document);
  ASSERT_NE(agenda, nullptr);
  const auto actions = agenda->items()[0]->actions();
  ASSERT_EQ(actions.size(), 3u);
  const auto lock = actions[0], mute = actions[1];
  const auto helper = actions[2]->liveAssetUIHelper();
  ASSERT_NE(helper, nullptr);
  // Both waits let the start settle. A group arriving during the check would count its change from
  // "Old Name" to "Painters" in the first step.
  ASSERT_TRUE(waitWhileNotifying([&] { return mute->groupName() == "Painters"; }));
  // Searching backwards from position 0 can match at the start alone, so this asks whether the
  // title begins with "Share: ".
  ASSERT_TRUE(waitFor([&] { return helper->title().rfind("Share: ", 0) == 0 && !helper->hasError(); }));

  // A value is given as a name, a publisher and a getter to compare with; a step as a description,
  // something to do and the names expected to publish. The lock action's names stand in no step,
  // which is how its silence is checked.
  const auto figures = lvmCheckPublishedValues({
      "LVMLiveAgendaItemAction and its files helper",
      {
          lvmPublished("lock.groupName", [=] { return lock->groupNamePublisher(); }, [=] { return lock->groupName(); }),
          lvmPublished("lock.summaryTitle", [=] { return lock->summaryTitlePublisher(); },
                       [=] { return lock->summaryTitle(); }),
          lvmPublished("mute.groupName", [=] { return mute->groupNamePublisher(); }, [=] { return mute->groupName(); }),
          lvmPublished("mute.summaryTitle", [=] { return mute->summaryTitlePublisher(); },
                       [=] { return mute->summaryTitle(); }),
          lvmPublished("files.title", [=] { return helper->titlePublisher(); }, [=] { return helper->title(); }),
          lvmPublished("files.hasError", [=] { return helper->hasErrorPublisher(); }, [=] { return helper->hasError(); }),
          lvmPublished("files.errorCount", [=] { return helper->errorCountPublisher(); },
                       [=] { return helper->errorCount(); }),
      },
      {
          {"the teacher renames the group",
           [&] {
             auto renamed = std::dynamic_pointer_cast<MXKTeacherCreatedGroup>(painters->copy());
             renamed->setGroupName("Printers");
             auto update = std::make_shared<MXKUpdateStudentGroupRequest>();
             update->setGroup(renamed);
             perform(update);
             ASSERT_TRUE(waitWhileNotifying([&] { return mute->groupName() == "Printers"; }));
             // The next step captures painters by reference, so it deletes the group as it is
             // after the rename.
             painters = renamed;
           },
           {"mute.groupName", "mute.summaryTitle"}},
          {"the teacher deletes the group",
           [&] {
             auto removal = std::make_shared<MXKDeleteStudentGroupRequest>();
             removal->setGroup(painters);
             perform(removal);
             ASSERT_TRUE(waitWhileNotifying([&] { return mute->groupName() == "Old Name"; }));
           },
           // The name the agenda stored comes back.
           {"mute.groupName", "mute.summaryTitle"}},
          {"one of the shared files is deleted",
           [&] {
             ASSERT_EQ(::unlink(paths[1].c_str()), 0);
             ASSERT_TRUE(waitFor([&] { return helper->hasError(); }));
             // The wait ends as soon as the error shows. Running the loop until idle keeps a later
             // title or count inside this step.
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"files.title", "files.hasError", "files.errorCount"}},
      },
  });
  EXPECT_EQ(helper->title(), "1 Missing File");
  EXPECT_EQ(mute->summaryTitle(), "Mute Old Name");
  RecordProperty("publishedValues", static_cast<int>(figures));
}

}  // namespace
