// An item's actions edited in an editor over a real package, with a class of
// simulated students running in the real daemon: an action is added from
// the kind menu, aimed at a group, turned into an open-app action of an app
// the students have, and the groups offered follow the class while the
// editor is open. Every choice reaches the document. A share action's slot
// follows its files.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/actions/MXKAgendaActionLVMAdditions.h"
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMInspectorViewModel.h"
#include "LessonaryViewModelKit/agenda_editor/tests/LVMAgendaEditorTestSupport.h"
#include "LessonaryViewModelKit/agenda_library/requests/LVMDocumentPickerViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationFetch.h"
#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/tests/LVMLocalStudentDaemon.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "MentorixKit/agenda_model/MXKAgendaAsset.h"
#include "MentorixKit/agenda_model/MXKNavigateAgendaAction.h"
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/apps_sharing/MXKApplicationCacheWarmer.h"
#include "MentorixKit/client/MXKAgendaApplicationProvider.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFUserDefaults.h"
#include "platform/gradekit/GKTDataStore.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"
#include "platform/lessonarykit/values/LSKApplication.h"

namespace {

[[maybe_unused]] const bool kAgendaActionsRoadDaemonConfigured = mxk_configureTestDaemon();

using Container = LVMAgendaEditorContainerViewModel;
using Details = LVMInspectorDetailsViewModel;
using Menu = std::shared_ptr<LVMSecondaryMenuViewModel>;
using ActionViewModel = LVMAgendaActionViewModel;

class LVMAgendaActionsRoadTest : public LVMAgendaEditorTest {
 protected:
  // The class goes with the test: the daemon's catalog is the process's, and
  // other tests count the classes in it.
  void TearDown() override {
    LVMAgendaEditorTest::TearDown();
    if (!courseIdentifier) return;
    auto catalog = daemon->courseCatalogController();
    if (auto course = catalog->courseWithIdentifier(*courseIdentifier)) {
      bool removed = false;
      catalog->removeCourseCompletion(course, [&](PFErrorRef) { removed = true; });
      EXPECT_TRUE(waitFor([&] { return removed; }));
      // Its change is told now, not in the middle of the next test.
      auto notifier = std::dynamic_pointer_cast<MXKLessonaryManagerNotifierDelegate>(hub()->delegate());
      clock.advance(0.2);
      EXPECT_TRUE(waitFor([&] { return !notifier->hasPendingChangeNotification(); }));
    }
  }

  static std::shared_ptr<Details> details(const Container& container) {
    return std::dynamic_pointer_cast<Details>(container.inspectorViewModel()->detailsViewModel());
  }
  // The menu in front of the inspector's popover.
  static Menu frontMenu(const Container& container) {
    auto pane = std::dynamic_pointer_cast<LVMInspectorViewModel>(container.inspectorViewModel());
    const auto& popover = pane->navigationViewModel().popoverMenu();
    if (!popover || popover->secondaryMenuStack().empty()) return nullptr;
    return popover->secondaryMenuStack().back();
  }
  template <class Row = LVMSecondaryMenuItemViewModel>
  static std::shared_ptr<Row> menuRow(const Menu& menu, const std::string& description) {
    if (!menu) return nullptr;
    for (const auto& section : menu->sectionViewModels())
      for (const auto& row : section->itemViewModels())
        if (row->description() == description) return std::dynamic_pointer_cast<Row>(row);
    return nullptr;
  }
  static bool groupsHold(const Container& container, const std::string& name) {
    const auto& groups = container.customGroupsCache();
    return groups && groups->groupsByName().contains(name);
  }
  static MXKAgendaActionRef onlyAction(LVMLiveAgendaDocument& document) {
    const auto& actions = document.agenda()->items().at(0)->actions();
    return actions.size() == 1 ? actions[0] : nullptr;
  }
  void addGroup(const std::string& name) {
    auto create = std::make_shared<MXKCreateStudentGroupRequest>();
    create->setCourseIdentifier(courseIdentifier);
    create->setGroupName(name);
    create->setDisplayRank(1);
    ASSERT_EQ(perform(create)->error(), nullptr);
  }
};

TEST_F(LVMAgendaActionsRoadTest, ALockForAllStudentsBecomesAnOpenAppOfAStudentsAppAndTheGroupsFollowTheClass) {
  ClassPlan plan{.folder = "actions-road", .courseName = "Geography", .devices = devicesOfProfiles(2)};
  plan.studentRecord = [](const std::string& identifier, std::size_t) {
    auto student = std::make_shared<MXKStudent>(identifier);
    student->setGivenName(identifier.substr(0, identifier.find('/')));
    student->setFamilyName("Actions");
    return student;
  };
  auto controller = runClass(plan);
  ASSERT_NE(controller, nullptr);
  auto online = [&] {
    std::size_t count = 0;
    for (const auto& member : controller->classMembers()) count += member->isOnline() ? 1 : 0;
    return count;
  };
  ASSERT_TRUE(waitWhileNotifying([&] { return online() == 2; }));
  addGroup("Choir");

  auto document = open(writePackage({"Warm-up"}));
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, false, true);
  ASSERT_TRUE(waitWhileNotifying([&] { return groupsHold(*container, "Choir"); }));

  // "Add Action" is the last row of the last section on the desktop build;
  // it opens the kind menu in the inspector's popover.
  auto add = std::dynamic_pointer_cast<LVMAddActionViewModel>(
      details(*container)->sectionViewModels().back()->itemViewModels().back());
  ASSERT_NE(add, nullptr);
  add->select();
  auto kinds = frontMenu(*container);
  ASSERT_NE(kinds, nullptr);
  EXPECT_EQ(kinds->title(), "Add Action");
  ASSERT_NE(menuRow(kinds, "Lock"), nullptr);
  EXPECT_EQ(menuRow(kinds, "Connect"), nullptr) << "a class the school directory does not manage";
  menuRow(kinds, "Lock")->select();
  ASSERT_TRUE(waitFor([&] { return onlyAction(*document) != nullptr; }));
  auto lock = std::dynamic_pointer_cast<const MXKLockAgendaAction>(onlyAction(*document));
  ASSERT_NE(lock, nullptr);
  const std::string identifier = lock->identifier();
  EXPECT_EQ(frontMenu(*container), nullptr);

  // The group row offers the status groups and the class's own; "All
  // Students" aims the lock at everyone.
  auto slot = details(*container)->actionViewModels().at(0);
  auto groupRow = slot->actionGroupViewModel();
  groupRow->select();
  auto groupsMenu = frontMenu(*container);
  ASSERT_NE(groupsMenu, nullptr);
  ASSERT_NE(menuRow(groupsMenu, "Choir"), nullptr);
  menuRow(groupsMenu, "Choir")->select();
  ASSERT_TRUE(waitFor([&] {
    auto aimed = std::dynamic_pointer_cast<const MXKLockAgendaAction>(onlyAction(*document));
    return aimed && aimed->targetGroup()->groupName() == "Choir";
  }));
  slot = details(*container)->actionViewModels().at(0);
  slot->actionGroupViewModel()->select();
  menuRow(frontMenu(*container), "All Students")->select();
  ASSERT_TRUE(waitFor([&] {
    auto aimed = std::dynamic_pointer_cast<const MXKLockAgendaAction>(onlyAction(*document));
    return aimed && aimed->targetGroup()->groupIdentifier() == "ALL";
  }));
  auto aimed = std::dynamic_pointer_cast<const MXKLockAgendaAction>(onlyAction(*document))->targetGroup();
  EXPECT_EQ(aimed->groupType(), 1u);
  auto snapshot = details(*container)->actionViewModels().at(0)->snapshotViewModel();
  EXPECT_EQ(snapshot.primaryText(), "Lock");
  EXPECT_EQ(snapshot.secondaryText(), "All Students");
  EXPECT_EQ(snapshot.icon(), "lock");

  // The kind row leads to the kind menu, "Open" to the apps the students'
  // devices have (once the class's devices have told them); choosing one
  // makes the slot's action an open-app action.
  // The class's app records are fetched from its devices a while after they
  // came online: the clock passes that while, then the answers come in.
  auto appsKnown = [] { return !LVM::WB()->agendaApplicationProvider()->studentTabrixApps().empty(); };
  clock.advance(MXKApplicationCacheWarmer::kRewarmDelay);
  ASSERT_TRUE(waitFor(appsKnown));
  slot = details(*container)->actionViewModels().at(0);
  slot->actionTypeViewModel()->select();
  ASSERT_EQ(frontMenu(*container)->title(), "Actions");
  menuRow(frontMenu(*container), "Open")->select();
  auto apps = frontMenu(*container);
  ASSERT_NE(apps, nullptr);
  EXPECT_EQ(apps->title(), "Open App");
  ASSERT_TRUE(waitFor([&] { return menuRow(apps, "Maths Lab") != nullptr; }));
  // The tablets' apps are known: a segment without apps says so.
  ASSERT_TRUE(apps->placeholder().has_value());
  EXPECT_EQ(std::get<LVMSecondaryMenuViewModel::PlaceholderText>(*apps->placeholder()).text,
            "Connect to a student to load applications");
  auto maths = menuRow<LVMActionOpenAppSecondaryMenuItemViewModel>(apps, "Maths Lab");
  ASSERT_NE(maths, nullptr);
  maths->select();
  ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<const MXKOpenAppAgendaAction>(onlyAction(*document)) != nullptr; }));
  auto opened = std::dynamic_pointer_cast<const MXKOpenAppAgendaAction>(onlyAction(*document));
  EXPECT_EQ(opened->identifier(), identifier);
  EXPECT_EQ(opened->applicationBundleIdentifier(), "org.example.maths");
  EXPECT_EQ(opened->targetGroup()->groupIdentifier(), "ALL");
  EXPECT_EQ(frontMenu(*container), nullptr) << "the whole chain of menus closes";
  EXPECT_EQ(details(*container)->actionViewModels().at(0)->snapshotDescription(), "Open App: Maths Lab");

  // Names resolved from the apps the class's tablets have: an action's app
  // record prefers the tablet's app of an identifier, while its favoured
  // name looks at the action's own platform only; a navigate action's app
  // is the first found for its identifiers, in order.
  auto all = std::make_shared<MXKAgendaActionTargetGroupDescriptor>(1, "ALL", "All");
  MXKOpenAppAgendaAction desktopMaths("d", "org.example.maths", "Old Maths", 2, false, all);
  EXPECT_EQ(lvm_resolvedAppFavoredName(desktopMaths), "Old Maths");
  auto record = LVMAgendaActionViewModel::openAppMetadataFor(&desktopMaths);
  EXPECT_EQ(record->name, "Maths Lab");
  EXPECT_EQ(record->platform, 1u);
  MXKOpenAppAgendaAction tabletMaths("t", "org.example.maths", "Old Maths", 1, false, all);
  EXPECT_EQ(lvm_resolvedAppFavoredName(tabletMaths), "Maths Lab");
  MXKMutableNavigateAgendaAction place("p");
  place.setHandlingBundleIdentifiers({"org.example.none", "org.example.maths"});
  place.setItemName("Fractions");
  place.setApplicationName("Stored");
  auto found = lvm_application(place);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->bundleIdentifier(), "org.example.maths");
  EXPECT_EQ(lvm_appOrBookName(place), "Maths Lab");
  place.setBookName("Numbers");
  EXPECT_EQ(lvm_appOrBookName(place), "Numbers");
  place.setHandlingBundleIdentifiers({"org.example.none"});
  place.setBookName("Fractions");
  EXPECT_EQ(lvm_appOrBookName(place), "Stored");

  // A group made in the class while the editor is open is offered too.
  addGroup("Band");
  ASSERT_TRUE(waitWhileNotifying([&] { return groupsHold(*container, "Band"); }));
  details(*container)->actionViewModels().at(0)->actionGroupViewModel()->select();
  EXPECT_NE(menuRow(frontMenu(*container), "Band"), nullptr);
}

// What a slot asks of its delegate, in order.
class SlotLog : public LVMAgendaActionViewModelDelegate {
 public:
  void actionAdded(ActionViewModel&, const MXKAgendaActionRef&) override { log.push_back("added"); }
  void actionDisplaySecondaryMenu(ActionViewModel&, const Menu&) override { log.push_back("display"); }
  void actionDismissSecondaryMenu(ActionViewModel&, const Menu&) override { log.push_back("dismiss"); }
  void actionDismissAllMenus(ActionViewModel&, const Menu&) override { log.push_back("dismiss all"); }
  void actionRemoved(ActionViewModel&, const MXKAgendaActionRef&) override { log.push_back("removed"); }
  void actionChanged(ActionViewModel&, const MXKAgendaActionRef&) override { log.push_back("changed"); }
  void actionDismissKeyboard(ActionViewModel&) override { log.push_back("keyboard"); }
  void actionDisplayDocumentPicker(ActionViewModel&, const LVMDocumentPickerContext&) override { log.push_back("picker"); }
  void actionReloadInspector(ActionViewModel&) override { log.push_back("reload inspector"); }
  void actionReload(ActionViewModel&) override { log.push_back("reload"); }
  std::vector<std::string> log;
};

TEST_F(LVMAgendaActionsRoadTest, AShareActionFollowsItsFilesAndReadsAsTheirNamesOrTheMissingCount) {
  auto document = open(writePackage({"Read"}));
  ASSERT_NE(document, nullptr);
  std::vector<MXKAgendaAssetRef> assets;
  std::vector<std::string> paths;
  for (const char* name : {"map.pdf", "rivers.pdf"}) {
    paths.push_back(PFHomeDirectory() + "/" + name);
    std::FILE* file = std::fopen(paths.back().c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    auto bookmark = MXKCrossPlatformBookmarkURL::initWithURL(PFURL::fileURLWithPath(paths.back()));
    ASSERT_TRUE(bookmark.ok());
    assets.push_back(std::make_shared<MXKAgendaAsset>(bookmark.value()));
  }
  auto all = std::make_shared<MXKAgendaActionTargetGroupDescriptor>(1, "ALL", "All");
  auto share = std::make_shared<MXKShareAgendaAction>("S", assets, all);
  auto slot = ActionViewModel::make(share, nullptr, document);
  auto itemDetails = Details::make(std::make_shared<MXKAgendaItem>(PFValue(), "Read"), nullptr, document);
  auto log = std::make_shared<SlotLog>();
  slot->setDelegate(log);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  auto snapshot = slot->snapshotViewModel();
  EXPECT_EQ(snapshot.primaryText(), "Share: map.pdf, rivers.pdf");
  EXPECT_EQ(snapshot.icon(), "square.and.arrow.up");
  EXPECT_EQ(snapshot.tintColor(), ActionViewModel::SnapshotViewModel::Color::defaultColor);
  EXPECT_EQ(itemDetails->missingAssetCount(*share), 0u);
  log->log.clear();  // the rebuilds once the files were found

  // A file goes: the inspector and the item's row are rebuilt, and the
  // action reads as what is missing.
  std::remove(paths[1].c_str());
  ASSERT_TRUE(waitFor([&] { return !log->log.empty(); }));
  EXPECT_EQ(log->log, (std::vector<std::string>{"reload inspector", "reload"}));
  snapshot = slot->snapshotViewModel();
  EXPECT_EQ(snapshot.primaryText(), "Share: 1 Missing File");
  EXPECT_EQ(snapshot.icon(), "exclamationmark.circle");
  EXPECT_EQ(snapshot.tintColor(), ActionViewModel::SnapshotViewModel::Color::red);
  EXPECT_EQ(itemDetails->missingAssetCount(*share), 1u);

  // No files: the share text of an empty list.
  auto empty = ActionViewModel::make(std::make_shared<MXKShareAgendaAction>("E", std::vector<MXKAgendaAssetRef>{}, all),
                                     nullptr, document);
  EXPECT_EQ(empty->snapshotDescription(), "Share: ");
}

std::vector<std::string> fileNames(const LVMSecondaryMenuViewModel& menu) { return lvm_filesMenuNames(menu); }

std::vector<std::string> assetTitles(const MXKAgendaActionRef& action) {
  std::vector<std::string> out;
  if (auto share = std::dynamic_pointer_cast<const MXKShareAgendaAction>(action))
    for (const auto& asset : share->assets()) out.push_back(asset->title().value_or("?"));
  return out;
}

TEST_F(LVMAgendaActionsRoadTest, FilesPickedFromTheKindMenuBecomeAShareActionEditedFromItsOpenFilesMenu) {
  auto document = open(writePackage({"Read"}));
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, false, true);
  std::vector<Container::DocumentPickerDisplayOptions> pickers;
  auto pickerToken = container->displayDocumentPicker().sink(
      [&](const Container::DocumentPickerDisplayOptions& options) { pickers.push_back(options); });
  std::vector<PFURL> files;
  for (const char* name : {"one.pdf", "two.pdf", "three.pdf"}) {
    files.push_back(PFURL::fileURLWithPath(PFHomeDirectory() + "/" + name));
    std::FILE* file = std::fopen(files.back().path().c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  // The second file is gone before it is picked: it cannot be bookmarked.
  std::remove(files[1].path().c_str());

  // "Share" asks for files at once; the kind menu stays until they come.
  std::dynamic_pointer_cast<LVMAddActionViewModel>(details(*container)->sectionViewModels().back()->itemViewModels().back())
      ->select();
  auto kinds = frontMenu(*container);
  ASSERT_NE(menuRow(kinds, "Share"), nullptr);
  menuRow(kinds, "Share")->select();
  ASSERT_EQ(pickers.size(), 1u);
  EXPECT_TRUE(pickers[0].viewModel->options().allowsMultipleSelection);
  EXPECT_EQ(frontMenu(*container), kinds) << "no files menu is shown";
  pickers[0].viewModel->didPickDocumentsAt(files);
  ASSERT_TRUE(waitFor([&] { return onlyAction(*document) != nullptr; }));
  EXPECT_EQ(assetTitles(onlyAction(*document)), (std::vector<std::string>{"one.pdf", "three.pdf"}));
  EXPECT_EQ(frontMenu(*container), nullptr) << "the menus close";

  // The files row of the new action opens its files menu; a file removed
  // from it leaves the action and the menu, and the open menu keeps working
  // on the slot of its action when the item's slots are made anew.
  // Only the details hold the slots, as in the app.
  {
    auto filesRow = details(*container)->actionViewModels().at(0)->actionShareFileViewModel();
    ASSERT_NE(filesRow, nullptr);
    EXPECT_EQ(filesRow->secondaryText(), std::optional<std::string>("2"));
    filesRow->select();
  }
  auto filesMenu = frontMenu(*container);
  ASSERT_NE(filesMenu, nullptr);
  EXPECT_EQ(fileNames(*filesMenu), (std::vector<std::string>{"one.pdf", "three.pdf"}));
  auto removeFirstFile = [&] {
    auto row = std::dynamic_pointer_cast<LVMActionShareSecondaryMenuItemViewModel>(
        filesMenu->sectionViewModels().at(0)->itemViewModels().at(0));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(waitFor([&] { return row->contextMenu() != nullptr; }));  // once the file is found
    row->contextMenuItemSelected(row->contextMenu()->menuItems().at(2));  // "Remove"
  };
  removeFirstFile();
  ASSERT_TRUE(waitFor([&] { return assetTitles(onlyAction(*document)) == std::vector<std::string>{"three.pdf"}; }));
  ASSERT_TRUE(waitFor([&] { return fileNames(*filesMenu) == std::vector<std::string>{"three.pdf"}; }));
  // An undo brings the file back and makes the item's slots anew; the open
  // menu now works on the new slot.
  ASSERT_TRUE(document->canUndo());
  document->undo();
  ASSERT_TRUE(waitFor([&] { return fileNames(*filesMenu) == std::vector<std::string>{"one.pdf", "three.pdf"}; }));
  removeFirstFile();
  ASSERT_TRUE(waitFor([&] { return assetTitles(onlyAction(*document)) == std::vector<std::string>{"three.pdf"}; }));
  EXPECT_NE(std::dynamic_pointer_cast<const MXKShareAgendaAction>(onlyAction(*document)), nullptr);
}

// This computer's student daemon, which has one context app installed.
class ContextAppDaemon : public LVMLocalStudentDaemon {
 public:
  ContextAppDaemon() {
    server->setHandlerForRequestClassName("LSKFetchApplicationsRequest", [](const auto& operation) {
      auto record = std::make_shared<LSKApplication>();
      record->setBundleIdentifier("com.example.algebra");
      record->setName("Algebra");
      record->setShortVersionString(std::string("3.0"));
      auto result = std::make_shared<LSKFetchApplicationsResultObject>();
      result->setApplicationsByIdentifier(LSKFetchApplicationsResultObject::ApplicationsByIdentifier{{"com.example.algebra", record}});
      operation->endOperationWithResultObject(result);
    });
  }
};

GKTContextRef context(std::vector<std::string> path, std::string title, std::int64_t order) {
  auto made = std::make_shared<GKTContext>(2, path.empty() ? std::string("main") : path.back(), std::move(title));
  made->setIdentifierPath(std::move(path));
  made->setDisplayOrder(order);
  return made;
}

TEST_F(LVMAgendaActionsRoadTest, TheNavigateMenusWalkDownToThePlaceOfANewNavigateAction) {
  LVMFetchApplicationsForContextNodesOperation::clearCachedApplications();
  (void)PFUserDefaults::standardUserDefaults()->removeObjectForKey(MXKCachedGradekitApplicationsKey);
  ASSERT_TRUE(GKTDataStore::shared()->replaceContextsOfAppBelowPath(
      "com.example.algebra", {}, {context({}, "Algebra App", 0), context({"c1"}, "Chapter 1", 0)}, nullptr));
  auto daemon = std::make_shared<ContextAppDaemon>();
  LVMGradekitApplicationSources::shared().localDaemon = [daemon] { return daemon; };
  struct Restore {
    ~Restore() {
      LVMGradekitApplicationSources::shared() = {};
      GKTDataStore::shared()->removeContextsOfApp("com.example.algebra");
      LVMFetchApplicationsForContextNodesOperation::clearCachedApplications();
    }
  } restore;

  auto document = open(writePackage({"Explore"}));
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, false, true);
  std::dynamic_pointer_cast<LVMAddActionViewModel>(details(*container)->sectionViewModels().back()->itemViewModels().back())
      ->select();
  menuRow(frontMenu(*container), "Navigate")->select();
  auto apps = frontMenu(*container);
  ASSERT_NE(apps, nullptr);
  EXPECT_EQ(apps->title(), "Navigate");
  ASSERT_TRUE(waitFor([&] { return menuRow(apps, "Algebra") != nullptr; }));
  menuRow(apps, "Algebra")->select();
  auto chapters = frontMenu(*container);
  ASSERT_NE(chapters, apps);
  EXPECT_EQ(chapters->title(), "Algebra");
  ASSERT_TRUE(waitFor([&] { return menuRow(chapters, "Chapter 1") != nullptr; }));
  menuRow(chapters, "Chapter 1")->select();

  ASSERT_TRUE(waitFor([&] { return onlyAction(*document) != nullptr; }));
  auto navigate = std::dynamic_pointer_cast<const MXKNavigateAgendaAction>(onlyAction(*document));
  ASSERT_NE(navigate, nullptr);
  EXPECT_EQ(navigate->handlingBundleIdentifiers(), std::vector<std::string>{"com.example.algebra"});
  EXPECT_EQ(navigate->itemName(), "Chapter 1");
  EXPECT_EQ(navigate->applicationName(), "Algebra");
  EXPECT_EQ(navigate->gradekitContextPath(), (std::optional<std::vector<std::string>>{{"c1"}}));
  EXPECT_EQ(frontMenu(*container), nullptr) << "the whole chain of menus closes";

  // The new slot shows the place; its row opens the apps again.
  auto slot = details(*container)->actionViewModels().at(0);
  EXPECT_EQ(slot->snapshotDescription(), "Navigate: Algebra > Chapter 1");
  auto place = slot->actionNavigateViewModel();
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->navigableAppMetadata().itemName, "Chapter 1");
  place->select();
  ASSERT_NE(frontMenu(*container), nullptr);
  EXPECT_EQ(frontMenu(*container)->title(), "Navigate");
}

}  // namespace
