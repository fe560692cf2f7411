// An action slot of the inspector as the view drives it: the rows each kind
// shows, the menus the rows open and what choosing in them builds, the
// texts an action reads as, the target-group and open-app menus, and the
// slots inside an item's details. Over the stand-in app with the fake daemon,
// on the desktop build unless a test asks for the tablet one.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/actions/LVMAgendaActionViewModel.h"
#include "LessonaryViewModelKit/agenda_actions/groups/LVMAgendaGroupsProvider.h"
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMInspectorDetailsViewModel.h"
#include "LessonaryViewModelKit/agenda_actions/properties/MXKAgendaActionTypeLVMAdditions.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSearchViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKBeamcastAgendaAction.h"
#include "MentorixKit/agenda_model/MXKNavigateAgendaAction.h"
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/agenda_model/MXKUnknownAgendaAction.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "app/testing/LSAAppTest.h"
#include "app/LSAApplication.h"

namespace {

using ActionViewModel = LVMAgendaActionViewModel;
using Menu = std::shared_ptr<LVMSecondaryMenuViewModel>;
using Descriptor = MXKAgendaActionTargetGroupDescriptor;

// Records what a slot reports, one short word per callback, so that a test can compare the whole
// sequence and notice an extra or misplaced call. Actions are kept for "added" and "changed" and
// menus for "display"; the other callbacks leave a word alone, so positions in `actions` and
// `menus` do not match positions in `log`.
class RecordingActionDelegate : public LVMAgendaActionViewModelDelegate {
 public:
  void actionAdded(ActionViewModel&, const MXKAgendaActionRef& action) override {
    log.push_back("added");
    actions.push_back(action);
  }
  void actionDisplaySecondaryMenu(ActionViewModel&, const Menu& menu) override {
    log.push_back("display");
    menus.push_back(menu);
  }
  void actionDismissSecondaryMenu(ActionViewModel&, const Menu&) override { log.push_back("dismiss"); }
  void actionDismissAllMenus(ActionViewModel&, const Menu&) override { log.push_back("dismiss all"); }
  void actionRemoved(ActionViewModel&, const MXKAgendaActionRef&) override { log.push_back("removed"); }
  void actionChanged(ActionViewModel&, const MXKAgendaActionRef& action) override {
    log.push_back("changed");
    actions.push_back(action);
  }
  void actionDismissKeyboard(ActionViewModel&) override { log.push_back("keyboard"); }
  void actionDisplayDocumentPicker(ActionViewModel&, const LVMDocumentPickerContext&) override { log.push_back("picker"); }
  void actionReloadInspector(ActionViewModel&) override { log.push_back("reload inspector"); }
  void actionReload(ActionViewModel&) override { log.push_back("reload"); }
  std::vector<std::string> log;
  std::vector<MXKAgendaActionRef> actions;
  std::vector<Menu> menus;
};

// "ALL" is given group type 1 and any other identifier type 0, status groups such as "REMOTE"
// included. A test about group types should therefore read them from an action the slot built, not
// from this helper.
MXKAgendaActionTargetGroupDescriptorRef group(const std::string& identifier, const std::string& name) {
  return std::make_shared<Descriptor>(identifier == "ALL" ? 1 : 0, identifier, name);
}

std::shared_ptr<MXKTeacherCreatedGroup> teacherGroup(const std::string& identifier, const std::string& name) {
  auto made = std::make_shared<MXKTeacherCreatedGroup>(identifier, nullptr);
  made->setGroupName(name);
  return made;
}

// An empty list still gives a non-null cache, which is a different input from a null reference;
// the group menu test tries both.
LVMAgendaCustomGroupsRef groupsOf(std::vector<std::shared_ptr<MXKTeacherCreatedGroup>> groups) {
  return std::make_shared<const LVMAgendaCustomGroups>(std::move(groups));
}

// The tests use platform 1 for apps listed under "Slatex" and 2 for those under "Deskon"; another
// number stands for an app the menu must leave out.
std::shared_ptr<MXKApplication> studentApp(const std::string& bundle, const std::string& name, std::uint64_t platform) {
  return std::make_shared<MXKApplication>(bundle, name, nullptr, nullptr, platform, std::nullopt);
}

// Flattens the sections into one list in display order and skips headers, so an expected list
// shows the order of rows but not where one section ends.
std::vector<std::string> descriptions(const LVMSecondaryMenuViewModel& menu) {
  std::vector<std::string> out;
  for (const auto& section : menu.sectionViewModels())
    for (const auto& row : section->itemViewModels())
      if (!row->isHeader()) out.push_back(row->description());
  return out;
}

// Gives one entry per section, a section with nothing but a header counting as 0. Together with
// descriptions() it pins down both the grouping and the order.
std::vector<std::size_t> sectionSizes(const LVMSecondaryMenuViewModel& menu) {
  std::vector<std::size_t> out;
  for (const auto& section : menu.sectionViewModels()) {
    std::size_t rows = 0;
    for (const auto& row : section->itemViewModels()) rows += row->isHeader() ? 0 : 1;
    out.push_back(rows);
  }
  return out;
}

// Stops at the first row with the description, headers included. The result is null when no row
// matches and also when the match is not a Row, so a caller that uses it directly relies on both
// the text and the type.
template <class Row>
std::shared_ptr<Row> rowOf(const LVMSecondaryMenuViewModel& menu, const std::string& description) {
  for (const auto& section : menu.sectionViewModels())
    for (const auto& row : section->itemViewModels())
      if (row->description() == description) return std::dynamic_pointer_cast<Row>(row);
  return nullptr;
}

class LVMAgendaActionViewModelTest : public LSAAppTest {
 protected:
  LVMAgendaActionViewModelTest() : LSAAppTest(Daemon::fake) {}

  void SetUp() override {
    // The base fixture goes first; the handlers below are installed on the fake daemon afterwards.
    LSAAppTest::SetUp();
    // The daemon may outlive the test: its handlers hold nothing of it.
    fakeDaemon->handlers["MXKFetchCoursesRequest"] = [managed = managed](mxk_client_test::FakeTask& task) {
      // The flag is read when a request is answered, not when the handler is installed, so
      // fetchClasses can change the answer by writing through the shared pointer.
      auto result = std::make_shared<MXKFetchCoursesResultObject>();
      result->setVSM(*managed);
      task.endOperationWithResultObject(result);
    };
    // Answers with an empty result so that the request ends instead of staying open; the locations
    // request below is treated alike.
    fakeDaemon->handlers["MXKFetchMentorixsRequest"] = [](mxk_client_test::FakeTask& task) {
      task.endOperationWithResultObject(std::make_shared<MXKFetchMentorixsResultObject>());
    };
    fakeDaemon->handlers["MXKFetchVSMLocationsRequest"] = [](mxk_client_test::FakeTask& task) {
      task.endOperationWithResultObject(std::make_shared<MXKFetchVSMLocationsResultObject>());
    };
  }

  // The teacher's classes as the daemon tells them: managed by the school
  // directory or not.
  void fetchClasses(bool isManaged) {
    *managed = isManaged;
    // Waiting for didFinishFetch() alone could pass at once on the result of an earlier fetch, so
    // the loop also waits until isVSM() shows the wanted value. A failed ASSERT here leaves this
    // helper but not the calling test, which goes on.
    auto courses = LVM::WB()->coursesController();
    fakeDaemon->post(MXKCoursesDidChangeNotificationName);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return courses->didFinishFetch() && courses->isVSM() == isManaged; }));
  }

  // Without a groups argument the slot gets a null cache, so a teacher-made group reads with the
  // name stored in the action.
  std::shared_ptr<ActionViewModel> slot(const MXKAgendaActionRef& action, LVMAgendaCustomGroupsRef groups = nullptr) {
    auto viewModel = ActionViewModel::make(action, std::move(groups), nullptr);
    viewModel->setDelegate(delegate);
    return viewModel;
  }

  // Shared with the courses handler, which holds its own reference and so can still read the flag
  // after the fixture is gone.
  std::shared_ptr<bool> managed = std::make_shared<bool>(false);
  std::shared_ptr<RecordingActionDelegate> delegate = std::make_shared<RecordingActionDelegate>();
};

// The first matching cast wins, so a class derived from another in this chain would have to be
// tested before its base. An unexpected row becomes "other" and makes the comparison fail instead
// of being passed over.
std::string rowKind(const LVMDetailViewModel& row) {
  if (dynamic_cast<const LVMActionTypeViewModel*>(&row)) return "kind";
  if (dynamic_cast<const LVMActionOpenAppViewModel*>(&row)) return "app";
  if (dynamic_cast<const LVMActionNavigateViewModel*>(&row)) return "place";
  if (dynamic_cast<const LVMActionShareViewModel*>(&row)) return "files";
  if (dynamic_cast<const LVMToggleDetailViewModel*>(&row)) return "lock in app";
  if (dynamic_cast<const LVMActionGroupViewModel*>(&row)) return "group";
  if (dynamic_cast<const LVMAddActionViewModel*>(&row)) return "add";
  return "other";
}

// Goes through a table of actions and the rows expected for each, in order. Then it checks which
// rows are rebuilt when the slot is read a second time, and that a row from an earlier read has
// lost its effect.
TEST_F(LVMAgendaActionViewModelTest, EachKindShowsItsRowsAndEveryReadMakesNewOnes) {
  const auto all = group("ALL", "All");
  // Only the platform varies between the two open-app cases. Both have the lock flag set, so the
  // missing "lock in app" row for platform 2 comes from the platform and not from the flag.
  auto openApp = [&](std::uint64_t platform) {
    return std::make_shared<MXKOpenAppAgendaAction>("a", "com.example.notes", "Notes", platform, true, all);
  };
  auto navigate = std::make_shared<MXKMutableNavigateAgendaAction>("n");
  navigate->setTargetGroup(all);
  struct Case {
    MXKAgendaActionRef action;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases{
      {nullptr, {"add"}},
      {std::make_shared<MXKLockAgendaAction>("l", all), {"kind", "group"}},
      {std::make_shared<MXKConnectAgendaAction>("c", all), {"kind", "group"}},
      {openApp(1), {"kind", "app", "lock in app", "group"}},
      // A desktop app cannot lock students in.
      {openApp(2), {"kind", "app", "group"}},
      {navigate, {"kind", "place", "lock in app", "group"}},
      // Without a document a share action has no file records.
      {std::make_shared<MXKShareAgendaAction>("s", std::vector<MXKAgendaAssetRef>{}, all), {"kind", "group"}},
      {std::make_shared<MXKBeamcastAgendaAction>("b"), {"kind"}},
      {std::make_shared<MXKUnknownAgendaAction>("u"), {"kind"}},
  };
  for (const auto& c : cases) {
    auto viewModel = slot(c.action);
    std::vector<std::string> kinds;
    // The first rows are kept alive while the second read is made, so the identifiers of both can
    // be compared.
    auto first = viewModel->inspectorCollectionItems();
    for (const auto& row : first) kinds.push_back(rowKind(*row));
    EXPECT_EQ(kinds, c.rows) << (c.action ? c.action->description() : "no action");
    auto second = viewModel->inspectorCollectionItems();
    ASSERT_EQ(second.size(), first.size());
    // "Add Action" is made once; every other row is new on each read.
    if (c.action) {
      // The front rows stand for the rest of their lists; the later rows are checked by number
      // alone.
      EXPECT_NE(second.front()->id(), first.front()->id());
    }
    else EXPECT_EQ(second.front()->id(), first.front()->id());
  }

  // A row of an earlier read matches nothing.
  auto lock = slot(std::make_shared<MXKLockAgendaAction>("l", all));
  auto stale = std::dynamic_pointer_cast<LVMNavigableDetailViewModel>(lock->inspectorCollectionItems().front());
  // The result is discarded on purpose: reading again replaces the rows the slot knows, which
  // leaves `stale` without a counterpart. Selecting it must then report nothing.
  lock->inspectorCollectionItems();
  stale->select();
  EXPECT_TRUE(delegate->log.empty());
  // Two slots of one action are two view models.
  auto twin = slot(lock->action());
  // Equality goes by the slot and not by its action: two slots around the same action differ,
  // while a slot equals itself.
  EXPECT_FALSE(twin->isEqual(*lock));
  EXPECT_TRUE(lock->isEqual(*lock));
}

// Follows the add row from an empty slot: the row opens the kind menu, and a kind chosen there is
// reported to the delegate as a new action.
TEST_F(LVMAgendaActionViewModelTest, AddingALockFromTheKindMenuReportsANewActionEachTime) {
  // Unmanaged classes keep the connect kinds out of the menu, which gives the seven rows expected
  // below.
  fetchClasses(false);
  auto empty = slot(nullptr);
  auto section = empty->inspectorSection();
  ASSERT_EQ(section->itemViewModels().size(), 2u);  // the empty header, "Add Action"
  auto add = std::dynamic_pointer_cast<LVMAddActionViewModel>(section->itemViewModels()[1]);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), "Add Action");
  EXPECT_EQ(add->style(), LVMStatusDetailViewModel::Style::gray);
  EXPECT_EQ(add->systemIcon()->systemName(), "plus.circle");

  add->select();
  ASSERT_EQ(delegate->menus.size(), 1u);
  auto menu = delegate->menus[0];
  EXPECT_EQ(menu->title(), "Add Action");
  // The popover is anchored by the identifier of the row that opened it, so the two strings must
  // agree.
  EXPECT_EQ(menu->popoverSourceViewId(), add->id().UUIDString());
  EXPECT_EQ(menu->type(), LVMSecondaryMenuViewModel::SecondaryMenuType::navigablePopover);
  EXPECT_EQ(descriptions(*menu),
            (std::vector<std::string>{"Open", "Navigate", "Share", "Lock", "Unlock", "Mute", "Hide"}));

  auto lock = rowOf<LVMActionTypeSecondaryMenuItemViewModel>(*menu, "Lock");
  ASSERT_NE(lock, nullptr);
  // Selected twice through the same row object. Each choice must build an action of its own, with
  // a new identifier, and dismiss the menu again, hence two pairs of "added" and "dismiss" after
  // the single "display".
  lock->select();
  lock->select();
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"display", "added", "dismiss", "added", "dismiss"}));
  ASSERT_EQ(delegate->actions.size(), 2u);
  // The cast asks for the mutable type, so a built action of the read-only class would fail here.
  EXPECT_NE(std::dynamic_pointer_cast<const MXKMutableLockAgendaAction>(delegate->actions[0]), nullptr);
  EXPECT_NE(delegate->actions[0]->identifier(), delegate->actions[1]->identifier());
  // The empty slot never holds what it built.
  EXPECT_EQ(empty->action(), nullptr);
}

// Crosses the two platforms with managed and unmanaged classes. Managed classes add two rows on
// either platform: 7 becomes 9 in the desktop's single section, and on the tablet 3 + 2 + 2
// becomes 2 + 3 + 2 + 2 with the new pair in front.
TEST_F(LVMAgendaActionViewModelTest, TheKindMenuOffersConnectOnlyForDirectoryClassesAndGroupsTheKindsOnTablets) {
  struct Case {
    bool deskon;
    bool managed;
    std::vector<std::size_t> sections;
  };
  for (const Case& c : {Case{true, false, {7}}, Case{true, true, {9}}, Case{false, false, {3, 2, 2}},
                        Case{false, true, {2, 3, 2, 2}}}) {
    // Set before the menu is made, because the grouping and the menu type checked below belong to
    // the platform of that moment.
    app->platform()->setTablet(!c.deskon);
    fetchClasses(c.managed);
    // The menu is given an existing lock action, which is why its title is "Actions" where the
    // empty slot's menu reads "Add Action". Even so the row of the current kind must not be
    // selected.
    auto menu = LVMSecondaryMenuViewModel::make<LVMActionTypeSecondaryMenuViewModel>(
        std::make_shared<MXKLockAgendaAction>("l"));
    EXPECT_EQ(sectionSizes(*menu), c.sections) << c.deskon << c.managed;
    EXPECT_EQ(menu->title(), "Actions");
    EXPECT_EQ(menu->type(), c.deskon ? LVMSecondaryMenuViewModel::SecondaryMenuType::navigablePopover
                                     : LVMSecondaryMenuViewModel::SecondaryMenuType::fullScreen);
    const auto rows = descriptions(*menu);
    // The connect pair comes first when it is offered, so the front row alone tells the two cases
    // apart.
    EXPECT_EQ(rows.front(), c.managed ? "Connect" : "Open");
    // Only the kinds that need a further choice lead on; nothing is marked.
    for (const auto& section : menu->sectionViewModels())
      for (const auto& row : section->itemViewModels()) {
        const auto kind = std::dynamic_pointer_cast<LVMActionTypeSecondaryMenuItemViewModel>(row)->type();
        // The kinds that open a further menu or picker must be drawn as navigable and the rest as
        // standard rows. A kind added to the menu has to be sorted into one of these two groups.
        const bool leadsOn = kind == 3 || kind == 4 || kind == 11;
        EXPECT_EQ(row->style(), leadsOn ? LVMSecondaryMenuItemViewModel::Style::navigable
                                        : LVMSecondaryMenuItemViewModel::Style::standard);
        EXPECT_FALSE(row->isSelected());
        EXPECT_NE(kind, 10u);
      }
  }
  // The last case left the app on the tablet, so the add row is blue here, while the desktop test
  // above finds it gray.
  EXPECT_EQ(LVMAddActionViewModel().style(), LVMStatusDetailViewModel::Style::blue);
}

// Changes the kind or a single property of an existing action and checks what the new action takes
// over from the old one. The slot replaces its own action on each call, so every step starts from
// the result of the one before.
TEST_F(LVMAgendaActionViewModelTest, RebuildingKeepsTheIdentifierAndWhatTheKindsShare) {
  const auto mathGroup = group("g1", "Math");
  auto lock = slot(std::make_shared<MXKLockAgendaAction>("L1", mathGroup));
  // No kind: nothing.
  lock->createOrUpdateAction(std::nullopt);
  // A call without a kind must leave the log empty, so no "changed" is reported for it.
  EXPECT_TRUE(delegate->log.empty());

  // From lock to mute: identifier "L1" and the group "Math" are carried over, and the delegate
  // hears of one change.
  lock->createOrUpdateAction(MXKAgendaActionTypeMute);
  auto mute = std::dynamic_pointer_cast<const MXKMutableMuteAgendaAction>(lock->action());
  ASSERT_NE(mute, nullptr);
  EXPECT_EQ(mute->identifier(), "L1");
  EXPECT_TRUE(mute->targetGroup()->isEqual(*mathGroup));
  EXPECT_EQ(delegate->log, std::vector<std::string>{"changed"});

  // A screen cast carries its identifier alone.
  lock->createOrUpdateAction(MXKAgendaActionTypeBeamcast);
  // Built from the mute action, yet only the identifier has a place in this kind. The group and
  // the lock flag must read as absent rather than as some default.
  auto cast = std::dynamic_pointer_cast<const MXKBeamcastAgendaAction>(lock->action());
  ASSERT_NE(cast, nullptr);
  EXPECT_EQ(cast->identifier(), "L1");
  EXPECT_FALSE(lock->targetGroupDescription().has_value());
  EXPECT_FALSE(ActionViewModel::lockInAppFor(cast.get()).has_value());
  EXPECT_EQ(lock->snapshotDescription(), "Beamcast");

  // A name without an identifier leaves the group as it is.
  auto hide = slot(std::make_shared<MXKHideAgendaAction>("H1"));
  hide->createOrUpdateAction(MXKAgendaActionTypeHide, {.groupName = "Art"});
  auto hidden = std::dynamic_pointer_cast<const MXKHideAgendaAction>(hide->action());
  // Compared with the group of a fresh hide action, so the check holds whatever the default group
  // is. The name "Art" without an identifier must not have altered it.
  EXPECT_EQ(hidden->targetGroup()->groupIdentifier(), MXKHideAgendaAction("x").targetGroup()->groupIdentifier());
  // A status group and a teacher-made one get their own group types.
  hide->createOrUpdateAction(MXKAgendaActionTypeHide, {.groupIdentifier = "NEARBY", .groupName = "Nearby"});
  // The type follows from the identifier: "NEARBY" is recognised as a status group and gets 1,
  // while "LOCKED" below is not and gets 0.
  EXPECT_EQ(std::dynamic_pointer_cast<const MXKHideAgendaAction>(hide->action())->targetGroup()->groupType(), 1u);
  hide->createOrUpdateAction(MXKAgendaActionTypeHide, {.groupIdentifier = "LOCKED", .groupName = "Locked"});
  EXPECT_EQ(std::dynamic_pointer_cast<const MXKHideAgendaAction>(hide->action())->targetGroup()->groupType(), 0u);

  // A navigate place without URL or context path keeps the copied ones.
  auto navigate = std::make_shared<MXKMutableNavigateAgendaAction>("N1");
  // The URL and the path are set on the old action alone. The metadata passed later has neither,
  // so finding them on the result shows that they were copied.
  navigate->setURL(PFURL::URLWithString("https://example.com/a"));
  navigate->setGradekitContextPath({"unit", "1"});
  auto place = slot(navigate);
  place->createOrUpdateAction(MXKAgendaActionTypeNavigate,
                              {.navigableAppMetadata = LVMNavigableAppMetadata{{"com.example.books"}, {}, {}, "Books",
                                                                               "Chapter 2", "Atlas", nullptr}});
  // The result mixes two sources: the item and book names come from the new metadata, the URL and
  // context path from the action that was replaced.
  auto moved = std::dynamic_pointer_cast<const MXKNavigateAgendaAction>(place->action());
  EXPECT_EQ(moved->URL(), PFURL::URLWithString("https://example.com/a"));
  EXPECT_EQ(moved->gradekitContextPath(), (std::vector<std::string>{"unit", "1"}));
  EXPECT_EQ(moved->itemName(), "Chapter 2");
  EXPECT_EQ(moved->bookName(), "Atlas");
}

// Changes one aspect of an open-app action at a time, first the app, then the lock flag, then the
// group, and checks that the rest survives the rebuild.
TEST_F(LVMAgendaActionViewModelTest, AnOpenAppActionKeepsItsAppAndPlatformAcrossOtherChanges) {
  const auto all = group("ALL", "All");
  // Starts with the lock flag true, so that it still being true after the change of app proves it
  // was carried over.
  auto tablet = slot(std::make_shared<MXKOpenAppAgendaAction>("A1", "com.example.notes", "Notes", 1, true, all));
  // Another app: identifier, group and the lock-in-app flag stay.
  tablet->createOrUpdateAction(MXKAgendaActionTypeOpenApp,
                               {.openAppMetadata = LVMOpenAppMetadata{"Maps", "com.example.maps", nullptr, 1}});
  auto maps = std::dynamic_pointer_cast<const MXKOpenAppAgendaAction>(tablet->action());
  EXPECT_EQ(maps->identifier(), "A1");
  EXPECT_EQ(maps->applicationBundleIdentifier(), "com.example.maps");
  EXPECT_TRUE(maps->lockInApp());
  EXPECT_TRUE(maps->targetGroup()->isEqual(*all));

  // The lock-in-app switch rebuilds with its new state, after ending editing.
  auto rows = tablet->inspectorCollectionItems();
  // The third row, following the kind and app rows in the order an open-app action on platform 1
  // shows them.
  auto toggle = std::dynamic_pointer_cast<LVMToggleDetailViewModel>(rows[2]);
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->primaryText(), "Lock in app");
  // Drops the "changed" of the switch to the new app, so the next comparison covers the toggle
  // alone.
  delegate->log.clear();
  toggle->toggle();
  // The order matters: editing ends before the action is replaced.
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"keyboard", "changed"}));
  EXPECT_FALSE(std::dynamic_pointer_cast<const MXKOpenAppAgendaAction>(tablet->action())->lockInApp());

  // A desktop action given a new group stays a desktop action of its app.
  auto desktop = slot(std::make_shared<MXKOpenAppAgendaAction>("A2", "com.example.notes", "Notes", 2, false, all));
  // Only a group is passed, no app metadata. The app name and platform 2 must then come from the
  // current action; a fallback to platform 1 would turn it into a tablet action.
  desktop->createOrUpdateAction(MXKAgendaActionTypeOpenApp, {.groupIdentifier = "g7", .groupName = "Band"});
  auto rebuilt = std::dynamic_pointer_cast<const MXKOpenAppAgendaAction>(desktop->action());
  EXPECT_EQ(rebuilt->platform(), 2u);
  EXPECT_EQ(rebuilt->applicationName(), "Notes");
  EXPECT_EQ(rebuilt->targetGroup()->groupIdentifier(), "g7");

  // The app row names the app as the build shows it.
  auto row = desktop->actionOpenAppViewModel();
  EXPECT_EQ(row->primaryText(), "App");
  EXPECT_EQ(row->secondaryText(), "Notes");
  // Switches the same slot to the tablet and asks for the row again. The app name moves from the
  // secondary to the primary text, and the secondary text is gone.
  app->platform()->setTablet(true);
  row = desktop->actionOpenAppViewModel();
  EXPECT_EQ(row->primaryText(), "Notes");
  EXPECT_FALSE(row->secondaryText().has_value());
}

// Compares the one-line summary, target and icon of each kind with a table, then checks the
// section header of a slot and its delete button.
TEST_F(LVMAgendaActionViewModelTest, ActionsReadAsTheirSummaryAndTargetGroup) {
  // Item and book share the name "Atlas", so the summary leads with the application: "Books >
  // Atlas". In `chapter` the names differ and the book leads instead: "Atlas > Rivers".
  auto book = std::make_shared<MXKMutableNavigateAgendaAction>("N");
  book->setItemName("Atlas");
  book->setBookName("Atlas");
  book->setApplicationName("Books");
  auto chapter = std::make_shared<MXKMutableNavigateAgendaAction>("C");
  chapter->setItemName("Rivers");
  chapter->setBookName("Atlas");
  chapter->setApplicationName("Books");
  // Knows group "g1" under a newer name than the action stores. The two mute cases differ in this
  // cache alone: with it the target reads "Choir (new)", without it "Choir".
  auto renamed = groupsOf({teacherGroup("g1", "Choir (new)")});
  struct Case {
    MXKAgendaActionRef action;
    LVMAgendaCustomGroupsRef groups;
    std::optional<std::string> summary;
    std::optional<std::string> target;
    std::optional<std::string> icon;
  };
  const std::vector<Case> cases{
      {nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt},
      {std::make_shared<MXKLockAgendaAction>("l", group("ALL", "All")), nullptr, "Lock", "All Students", "lock"},
      // A teacher-made group shows its current name while the groups know it.
      {std::make_shared<MXKMuteAgendaAction>("m", group("g1", "Choir")), renamed, "Mute", "Choir (new)", "speaker.slash"},
      {std::make_shared<MXKMuteAgendaAction>("m", group("g1", "Choir")), nullptr, "Mute", "Choir", "speaker.slash"},
      // Other computed groups count as teacher-made.
      {std::make_shared<MXKHideAgendaAction>("h", group("MANAGEMENT_LOCK", "Locked")), nullptr, "Hide", "Locked",
       "eye.slash"},
      {std::make_shared<MXKOpenAppAgendaAction>("o", "com.example.notes", "Notes", 2, false, group("REMOTE", "R")),
       nullptr, "Open App: Notes", "Remote", "square.stack.3d.up.fill"},
      // A new navigate action aims at every student.
      {book, nullptr, "Navigate: Books > Atlas", "All Students", "brovia"},
      {chapter, nullptr, "Navigate: Atlas > Rivers", "All Students", "brovia"},
      {std::make_shared<MXKBeamcastAgendaAction>("b"), nullptr, "Beamcast", std::nullopt,
       lvm_actionProperties(MXKAgendaActionTypeBeamcast)->systemImageName()},
  };
  // Each case gets a slot of its own, and the label names the action when a comparison fails.
  for (const auto& c : cases) {
    auto viewModel = slot(c.action, c.groups);
    const auto snapshot = viewModel->snapshotViewModel();
    const std::string label = c.action ? c.action->description() : "no action";
    EXPECT_EQ(snapshot.primaryText(), c.summary) << label;
    EXPECT_EQ(snapshot.secondaryText(), c.target) << label;
    EXPECT_EQ(snapshot.icon(), c.icon) << label;
    EXPECT_EQ(snapshot.tintColor(), ActionViewModel::SnapshotViewModel::Color::defaultColor);
  }
  auto lock = slot(std::make_shared<MXKLockAgendaAction>("l", group("ALL", "All")));
  auto section = lock->inspectorSection();
  auto header = std::dynamic_pointer_cast<LVMDetailSectionHeaderViewModel>(section->itemViewModels().front());
  EXPECT_EQ(header->title(), "LOCK");
  EXPECT_EQ(header->rightButtonIcon(), "minus.circle");
  EXPECT_EQ(header->rightButtonAccessibilityLabel(), "Delete Action");
  // The slot reports the removal and nothing else; taking the action out of the item is up to the
  // delegate.
  header->rightButtonTapped();
  EXPECT_EQ(delegate->log, std::vector<std::string>{"removed"});
}

// Covers the group menu from opening to choosing: which rows it lists and marks, how a choice
// changes the action, and what remains when there are no teacher groups or no action.
TEST_F(LVMAgendaActionViewModelTest, TheGroupMenuMarksTheTargetAndListsTeacherGroupsByName) {
  // Given out of order and with two groups named "art". The expected rows show the sort ignoring
  // case and comparing numbers by value: "art", "Group 2", "group 10", where plain text order
  // would put 10 before 2.
  auto groups = groupsOf({teacherGroup("g10", "group 10"), teacherGroup("g2", "Group 2"), teacherGroup("ga", "art"),
                          teacherGroup("gx", "art")});
  auto lock = slot(std::make_shared<MXKLockAgendaAction>("l", group("ALL", "All")), groups);
  auto row = lock->actionGroupViewModel();
  EXPECT_EQ(row->primaryText(), "Group");
  EXPECT_EQ(row->secondaryText(), "All Students");
  row->select();
  ASSERT_EQ(delegate->menus.size(), 1u);
  auto menu = delegate->menus[0];
  EXPECT_EQ(menu->title(), "Groups");
  // On the desktop this menu is a plain popover, unlike the kind menu, which is a navigable one.
  EXPECT_EQ(menu->type(), LVMSecondaryMenuViewModel::SecondaryMenuType::popover);
  EXPECT_EQ(menu->popoverSourceViewId(), row->id().UUIDString());
  ASSERT_EQ(menu->sectionViewModels().size(), 2u);
  EXPECT_EQ(menu->sectionViewModels()[0]->title(), "Dynamic Groups");
  EXPECT_EQ(menu->sectionViewModels()[1]->title(), "Custom Groups");
  // Two groups named alike give one row.
  EXPECT_EQ(descriptions(*menu), (std::vector<std::string>{"All Students", "Nearby", "Remote", "Offline", "Slatex",
                                                           "Deskon", "art", "Group 2", "group 10"}));
  // One mark per row without headers: six status groups and three teacher groups, nine in all. The
  // action aims at "ALL", so the first alone is set.
  std::vector<bool> marks;
  for (const auto& section : menu->sectionViewModels())
    for (const auto& item : section->itemViewModels())
      if (!item->isHeader()) marks.push_back(item->isSelected());
  EXPECT_EQ(marks, (std::vector<bool>{true, false, false, false, false, false, false, false, false}));
  EXPECT_EQ(rowOf<LVMSecondaryMenuItemViewModel>(*menu, "Slatex")->menuImage()->systemIcon()->systemName(), "slatex");
  EXPECT_EQ(rowOf<LVMSecondaryMenuItemViewModel>(*menu, "art")->menuImage(), nullptr);

  // Choosing a teacher group aims the action at it and closes the menu.
  rowOf<LVMActionStudentGroupSecondaryMenuItemViewModel>(*menu, "Group 2")->select();
  // The action changes before the menu is dismissed, and a single "changed" covers the choice.
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"display", "changed", "dismiss"}));
  auto aimed = std::dynamic_pointer_cast<const MXKLockAgendaAction>(lock->action())->targetGroup();
  EXPECT_EQ(aimed->groupIdentifier(), "g2");
  EXPECT_EQ(aimed->groupType(), 0u);
  // A fresh menu is needed to see the new mark, since it is made from the slot's current action;
  // the mark has moved from "All Students" to "Group 2".
  auto again = lock->actionGroupMenu();
  EXPECT_TRUE(rowOf<LVMSecondaryMenuItemViewModel>(*again, "Group 2")->isSelected());
  EXPECT_FALSE(rowOf<LVMSecondaryMenuItemViewModel>(*again, "All Students")->isSelected());

  // No groups (or none known): the status groups alone, full screen on a tablet.
  app->platform()->setTablet(true);
  // A null cache and an empty one must look the same: a single section of the six status groups
  // and no empty section for custom ones.
  for (const auto& cache : {LVMAgendaCustomGroupsRef(), groupsOf({})}) {
    auto plain = slot(nullptr, cache)->actionGroupMenu();
    EXPECT_EQ(sectionSizes(*plain), std::vector<std::size_t>{6});
    EXPECT_EQ(plain->type(), LVMSecondaryMenuViewModel::SecondaryMenuType::fullScreen);
  }
  // A choice in the menu of an empty slot builds nothing but closes the menu.
  auto empty = slot(nullptr, groups);
  delegate->log.clear();
  // Calls the slot directly, as the menu would after a choice. There is no action to aim at a
  // group, so "dismiss" must be the only entry and no action may be reported as added.
  empty->secondaryMenuSelectedItem(empty->actionGroupMenu(),
                                   std::make_shared<LVMActionStudentGroupSecondaryMenuItemViewModel>(false, "ALL", std::nullopt));
  EXPECT_EQ(delegate->log, std::vector<std::string>{"dismiss"});
}

// Checks the app menu in three steps: splitting and sorting the installed apps, turning them into
// rows with the current app checked, and what a choice does to a slot that holds another kind of
// action.
TEST_F(LVMAgendaActionViewModelTest, TheAppMenuSortsByNameSplitsByPlatformAndChecksTheCurrentApp) {
  using AppMenu = LVMActionOpenAppSecondaryMenuViewModel;
  // Capitals before small letters; equal names keep their order; other
  // platforms are left out.
  const MXKApplicationSet set{studentApp("b.2", "notes", 1), studentApp("b.1", "Notes", 1), studentApp("c.1", "Atlas", 2),
                              studentApp("d.1", "Notes", 1),  studentApp("b.1", "Notes", 2), studentApp("x.1", "Watch", 3)};
  auto map = AppMenu::cachedAppsByPlatform(set);
  // Platforms 1 and 2 remain; the app on platform 3 gets no entry. The size is checked before the
  // map is indexed, because operator[] would add a missing key.
  ASSERT_EQ(map.size(), 2u);
  std::vector<std::string> tablet;
  for (const auto& each : map[1]) tablet.push_back(each->bundleIdentifier());
  // "Notes" of b.1 and of d.1 are equal and stay in the order given, and "notes" of b.2 follows
  // although it was first in the set, because capitals sort before small letters.
  EXPECT_EQ(tablet, (std::vector<std::string>{"b.1", "d.1", "b.2"}));

  auto menu = AppMenu::make(std::string("b.1"));
  EXPECT_EQ(menu->title(), "Open App");
  EXPECT_TRUE(menu->searchViewModel() != nullptr);
  auto sections = menu->sectionsFor(map);
  // Both platforms share one section, the three tablet apps before the two desktop ones. The
  // segment name in front of each description below tells them apart.
  ASSERT_EQ(sections.size(), 1u);
  std::vector<std::string> rows;
  for (const auto& row : sections[0]->itemViewModels())
    rows.push_back(*row->searchSegment() + " " + row->description() + (row->isSelected() ? " ✓" : ""));
  // The current app is checked on both platforms.
  EXPECT_EQ(rows, (std::vector<std::string>{"Slatex Notes ✓", "Slatex Notes", "Slatex notes", "Deskon Atlas",
                                            "Deskon Notes ✓"}));
  // Index 4 is the desktop "Notes", which has the same bundle identifier as the tablet one. The
  // platform must therefore come from the chosen row and cannot be derived from the identifier.
  auto chosen = std::dynamic_pointer_cast<LVMActionOpenAppSecondaryMenuItemViewModel>(sections[0]->itemViewModels()[4]);
  EXPECT_EQ(chosen->openAppMetadata().platform, 2u);
  // With no apps there is no section at all, rather than an empty one.
  EXPECT_TRUE(menu->sectionsFor({}).empty());

  // Choosing an app in the menu of a lock action turns it into an open-app
  // action of that app, and closes the whole chain.
  auto lock = slot(std::make_shared<MXKLockAgendaAction>("L9", group("ALL", "All")));
  // The slot did not open this menu itself; handing it the menu and the row is enough to make the
  // choice. The lock action becomes an open-app action that keeps the identifier "L9".
  lock->secondaryMenuSelectedItem(menu, chosen);
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"changed", "dismiss all"}));
  auto opened = std::dynamic_pointer_cast<const MXKOpenAppAgendaAction>(lock->action());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->identifier(), "L9");
  EXPECT_EQ(opened->applicationBundleIdentifier(), "b.1");
  EXPECT_EQ(opened->platform(), 2u);
}

// The app menu bound as its popover binds to it: what it shows instead of
// rows, published on every assignment, and the rows it shows, read again on
// each reload event (sent once the sections or their filtered rows
// changed). The apps arriving show the chosen segment's rows; a search
// narrows them, one that leaves none shows "No Results", editing again
// clears it, and cancel goes back to the segment's rows and the rule for
// no search.
TEST_F(LVMAgendaActionViewModelTest, TheAppMenuPublishesItsRowsAndWhatItShowsInsteadAsTheTeacherSearches) {
  using AppMenu = LVMActionOpenAppSecondaryMenuViewModel;
  using Menu = LVMSecondaryMenuViewModel;
  // Two apps per platform, with "Notes" on both. A search for "no" thus narrows either segment
  // from two rows to one, and the test works whichever segment is the current one.
  const MXKApplicationSet set{studentApp("b.1", "Notes", 1), studentApp("b.2", "Atlas", 1),
                              studentApp("c.1", "Notes", 2), studentApp("c.2", "Paint", 2)};
  auto menu = AppMenu::make(std::string("b.1"));
  const auto search = menu->searchViewModel();
  ASSERT_NE(search, nullptr);
  // The segment is taken from the menu rather than fixed, so the expected rows at the end depend
  // on it.
  const auto segment = search->mostRecentSearchSegment();
  ASSERT_TRUE(segment.has_value());
  // Captures by value, so the copied pointer keeps the menu alive as long as the closure exists.
  const auto shownRows = [=] {
    PFValue::Array rows;
    for (const auto& section : menu->sectionViewModels())
      for (const auto& row : section->itemViewModels()) rows.emplace_back(row->description());
    return PFValue(std::move(rows));
  };
  // Reduces the placeholder to a comparable value: an empty value for none, the text for a text
  // placeholder, and the word "spinner" for any other kind.
  const auto emptyView = [](const std::optional<Menu::Placeholder>& placeholder) {
    if (!placeholder) return PFValue();
    if (const auto* text = std::get_if<Menu::PlaceholderText>(&*placeholder)) return PFValue(text->text);
    return PFValue("spinner");
  };
  // Read again on each reload event, counted when it finds other rows.
  const LVMPublishedValue rows{
      "rows",
      [=](std::function<void(const PFValue&)> heard) {
        // Held through a shared pointer because the subscription goes on updating it after this
        // function has returned.
        auto last = std::make_shared<PFValue>(shownRows());
        // The current rows are reported at once, which gives later changes a starting point.
        heard(*last);
        return menu->subject().sink([](const pub::Completion<PFErrorRef>&) {},
                                    [=](const Menu::CollectionReloadEvent&) {
                                      PFValue now = shownRows();
                                      // A reload event may leave the rows as they were; reporting
                                      // it would count a change that nobody can see.
                                      if (now == *last) return;
                                      *last = now;
                                      heard(now);
                                    });
      },
      shownRows};
  const bool tablets = *segment == AppMenu::segments()[0].title;
  // Plays the steps in order and checks after each which of the two values were published. In the
  // first, `rows` changes twice: all four apps appear, then the two of the current segment. The
  // steps build on each other, so their order cannot be changed.
  const auto figures = lvmCheckPublishedValues({
      "LVMActionOpenAppSecondaryMenuViewModel",
      {
          lvmPublished("emptyView", [=] { return menu->emptyViewPublisher(); }, [=] { return menu->emptyView(); },
                       emptyView),
          rows,
      },
      {
          // Loaded unfiltered, then filtered by the segment.
          {"the apps arrive", [&] { menu->updateSections(menu->sectionsFor(AppMenu::cachedAppsByPlatform(set))); },
           {"emptyView"}, {"rows"}},
          {"the teacher searches for \"no\"", [&] { search->searchFor(std::string(" no "), segment); },
           {"emptyView", "rows"}},
          {"and for \"zzz\"",
           [&] {
             // Nothing matches "zzz", so the rows become empty. The placeholder is checked inside
             // the step, because the next one clears it.
             search->searchFor(std::string("zzz"), segment);
             EXPECT_EQ(menu->emptyView(), std::optional<Menu::Placeholder>(Menu::PlaceholderText{"No Results"}));
           },
           {"emptyView", "rows"}},
          {"the teacher edits the search again", [&] { search->searchBarDidBeginEditing(); }, {"emptyView"}},
          // The search is cleared (set once) and the rule for no search applied (set again).
          {"the teacher cancels it", [&] { search->searchBarCancelButtonClicked(segment); }, {"rows"}, {"emptyView"}},
      },
  });
  // After the cancel no placeholder may remain, and the two apps of the segment are back in name
  // order.
  EXPECT_EQ(menu->emptyView(), std::nullopt);
  EXPECT_EQ(shownRows(), tablets ? PFValue(PFValue::Array{PFValue("Atlas"), PFValue("Notes")})
                                 : PFValue(PFValue::Array{PFValue("Notes"), PFValue("Paint")}));
  // Adds the figure to the test report; it is not compared with anything.
  RecordProperty("publishedValues", static_cast<int>(figures));
}

// The counterpart of the action recorder one level up: it notes what the details tell their owner.
// The three timer callbacks record nothing, so a timer change would not show in a compared log.
class RecordingSlotDetailsDelegate : public LVMInspectorDetailsViewModelDelegate {
 public:
  using Details = LVMAgendaItemInspectorDetails;
  void inspectorDismissKeyboard(Details&) override { log.push_back("keyboard"); }
  void inspectorTimerDurationChanged(Details&, const PFValue&) override {}
  void inspectorTimerEndingBehaviorChanged(Details&, std::uint64_t) override {}
  void inspectorTimerAutoAdvanceChanged(Details&, bool) override {}
  void inspectorActionAdded(Details&, const MXKAgendaActionRef&) override { log.push_back("added"); }
  void inspectorActionRemoved(Details&, const MXKAgendaActionRef&) override { log.push_back("removed"); }
  void inspectorActionChanged(Details&, const MXKAgendaActionRef&) override { log.push_back("changed"); }
  void inspectorDisplayPopover(Details&, const Menu&) override { log.push_back("popover"); }
  void inspectorDismissPopover(Details&, const Menu&) override { log.push_back("dismiss popover"); }
  void inspectorClearPopoverStack(Details&) override { log.push_back("clear popovers"); }
  void inspectorSecondaryMenuStackChanged(Details&, const std::vector<Menu>& stack) override {
    // Logs the depth of the menu stack, so opening a page reads "pages 1" and closing it "pages
    // 0".
    log.push_back("pages " + std::to_string(stack.size()));
  }
  void inspectorReloadParentItem(Details&) override { log.push_back("reload item"); }
  std::vector<std::string> log;
};

// Stands in for an open menu and copies the slots it is told about instead of choosing a delegate
// from them. The copy holds shared pointers, so the recorded slots stay alive with the menu.
class ContextRecordingMenu : public LVMSecondaryMenuViewModel {
 public:
  using LVMSecondaryMenuViewModel::LVMSecondaryMenuViewModel;
  void refreshDelegatesWithContext(const DelegateRefreshContext& context) override {
    slots = std::get<AgendaEditorDelegateRefreshContext>(context).actionViewModelsByActionID;
  }
  std::map<std::string, std::shared_ptr<LVMAgendaActionViewModel>> slots;
};

// Runs an item with two actions through its details: the sections on each platform, deleting an
// action, adding one through the kind menu, and telling an open menu about the resulting slots.
TEST_F(LVMAgendaActionViewModelTest, TheDetailsShowOneSectionPerActionAndTheAddRowsByBuild) {
  auto item = std::make_shared<MXKMutableAgendaItem>();
  item->upsertAction(std::make_shared<MXKLockAgendaAction>("L", group("ALL", "All")));
  item->upsertAction(std::make_shared<MXKMuteAgendaAction>("M", group("ALL", "All")));
  auto details = LVMInspectorDetailsViewModel::make(item, nullptr, nullptr);
  auto recorder = std::make_shared<RecordingSlotDetailsDelegate>();
  details->setDelegate(recorder);
  // The rows after the timer section.
  auto rowCounts = [&] {
    // Starts at index 1 to leave out the timer section. Counts include headers, unlike those of
    // sectionSizes().
    std::vector<std::size_t> out;
    for (std::size_t index = 1; index < details->sectionViewModels().size(); ++index)
      out.push_back(details->sectionViewModels()[index]->itemViewModels().size());
    return out;
  };
  // Two actions of header, kind and group; the desktop build adds "Add
  // Action" to the last section, the tablet build gives it its own.
  EXPECT_EQ(rowCounts(), (std::vector<std::size_t>{3, 4}));
  app->platform()->setTablet(true);
  // The sections built for the desktop are rebuilt explicitly after the switch. The last section
  // of the new layout has two rows, a header and "Add Action".
  details->reloadSections();
  EXPECT_EQ(rowCounts(), (std::vector<std::size_t>{3, 3, 2}));
  ASSERT_EQ(details->actionViewModels().size(), 2u);

  // The mute slot's delete button: its rows go, then the item hears.
  std::vector<std::size_t> deleted;
  // The token keeps the subscription for the rest of the test. It is declared after `deleted`,
  // which the closure refers to, so it is destroyed first.
  auto token = details->subject().sink([](const pub::Completion<PFErrorRef>&) {},
                                       [&](const LVMInspectorDetailsViewModel::CollectionReloadEvent& event) {
    if (const auto* gone = std::get_if<LVMInspectorDetailsViewModel::ItemDeleted>(&event)) deleted.push_back(gone->rows.size());
  });
  // Index 0 is the timer section and 1 the lock action, which makes 2 the mute action.
  auto muteHeader = std::dynamic_pointer_cast<LVMDetailSectionHeaderViewModel>(
      details->sectionViewModels()[2]->itemViewModels().front());
  muteHeader->rightButtonTapped();
  // One deletion event naming two rows is expected, although the section was counted above as
  // three with its header.
  EXPECT_EQ(deleted, std::vector<std::size_t>{2});
  ASSERT_EQ(details->actionViewModels().size(), 1u);
  EXPECT_EQ(details->actionViewModels()[0]->action()->identifier(), "L");

  // Adding from the tablet's full-screen kind menu: a page, then the choice
  // adds a slot, reports it and takes the page away.
  auto add = std::dynamic_pointer_cast<LVMAddActionViewModel>(details->addActionViewModel()->addActionViewModel());
  add->select();
  // On the tablet the kind menu is full screen, so it lands on the page stack and would be logged
  // as "pages 1", not "popover".
  ASSERT_EQ(details->secondaryMenuViewModelStack().size(), 1u);
  auto menu = details->secondaryMenuViewModelStack()[0];
  rowOf<LVMActionTypeSecondaryMenuItemViewModel>(*menu, "Hide")->select();
  // Covers the whole test so far: "removed" comes from the mute slot's delete button, the rest
  // from adding. The new action is reported before its page is taken away.
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"removed", "pages 1", "added", "pages 0"}));
  ASSERT_EQ(details->actionViewModels().size(), 2u);
  EXPECT_EQ(details->actionViewModels()[1]->action()->actionType(), MXKAgendaActionTypeHide);
  EXPECT_EQ(details->actionViewModelActions().size(), 2u);

  // An open menu is told which slot holds each action.
  auto open = LVMSecondaryMenuViewModel::make<ContextRecordingMenu>(LVMSecondaryMenuViewModel::Options{});
  // The menu is passed in directly rather than opened, since only the handing over of the slots is
  // under test.
  details->refreshSecondaryMenuViewModelStack({open}, item);
  ASSERT_EQ(open->slots.size(), 2u);
  EXPECT_EQ(open->slots.at("L"), details->actionViewModels()[0]);
  // The identifier of the added hide action is made at run time, so it is read from the slot; "L"
  // was fixed when the item was set up.
  EXPECT_EQ(open->slots.at(details->actionViewModels()[1]->action()->identifier()), details->actionViewModels()[1]);
}

}  // namespace
