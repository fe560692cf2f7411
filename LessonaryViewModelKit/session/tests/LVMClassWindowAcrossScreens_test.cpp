// What a class window hands to the pieces around it, as the teacher meets it
// through the stand-in app on this process's real daemon with simulated
// tablets: the inbox emptied when the class ends (in the daemon too, so the
// next lesson starts clean), the Navigate picker's tree of pages and
// chapters, a student's screen window, and the summary of a session in the
// app's analytics record.

#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationFetch.h"
#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxItemViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMNavigationItemViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/tests/LVMLocalStudentDaemon.h"
#include "LessonaryViewModelKit/foundation/analytics/LVMClassSessionActionEvent.h"
#include "LessonaryViewModelKit/foundation/analytics/LVMClassSessionSummaryAnalyticsEvent.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteContextMenuViewModel.h"
#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupsViewModel.h"
#include "LessonaryViewModelKit/members/sidebar/LVMConcreteClassSessionSidebarGroupsListViewModel.h"
#include "LessonaryViewModelKit/foundation/windows/LVMScreenWindows.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowHandOff.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteNavigateActionViewModel.h"
#include "LessonaryViewModelKit/session/shared_links/LVMConcreteSharedLinksViewModel.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "LessonaryViewModelKit/session/tests/LVMClassWindowTestSupport.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkManager.h"
#include "MentorixKit/apps_sharing/MXKGradekitContextNode.h"
#include "app/LSAAnalytics.h"
#include "app/LSAApplication.h"
#include "app/LSAWindowPrimitives.h"
#include "platform/foundation/PFUserDefaults.h"
#include "platform/gradekit/GKTDataStore.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchBroviaBookmarksRequest.h"
#include "platform/lessonarykit/values/LSKApplication.h"
#include "platform/lessonarykit/values/LSKBookmark.h"

namespace class_window_across_screens_test {

using namespace lvm_class_window_test;

[[maybe_unused]] const bool kAcrossScreensDaemonConfigured = mxk_configureTestDaemon();

class LVMClassWindowAcrossScreensTest : public LVMClassWindowTest {
 protected:
  // Every link the daemon keeps for the class.
  std::size_t linksInDaemon() const {
    auto inbox = std::dynamic_pointer_cast<MXKSharedLinkManager>(hub()->sharedLinkManager());
    return inbox ? inbox->linksForCourseIdentifier(*courseIdentifier).size() : 0;
  }
  void shareThenEndTheClass(bool readsInbox);
  // The class's summary as the window makes it for the app; none after a
  // failed wait.
  std::shared_ptr<LVMConcreteClassSummaryViewModel> summary() {
    std::shared_ptr<LVMConcreteClassSummaryViewModel> made;
    bool answered = false;
    window->classSummaryViewModelWithDelegateCompletion({}, [&](const auto& summary) {
      made = summary;
      answered = true;
    });
    EXPECT_TRUE(waitWhileNotifying([&] { return answered; }));
    return made;
  }
  std::vector<std::string> inboxTitles() {
    std::vector<std::string> titles;
    for (const auto& row : window->inboxViewModel()->rows())
      titles.push_back(row->sharedLink()->displayName().value_or(""));
    return titles;
  }
};

// Two students share, the teacher ends the class; afterwards the daemon keeps
// none of the lesson's links, the class's summary (asked for as the class
// ends) still counts both, and the next lesson's
// window opens with an empty inbox and Share counter. `readsInbox`: the teacher reads both links
// in the inbox first (nothing unread at End Class); else the inbox is never
// opened and the teacher ends the class past the unread-links question.
void LVMClassWindowAcrossScreensTest::shareThenEndTheClass(bool readsInbox) {
  openWindow(2);
  if (HasFatalFailure()) return;
  const auto links = window->sharedLinksViewModel();
  ASSERT_EQ(students[0].device->shareURLWithTeacher("https://example.org/cells", "Cells"), 1u);
  ASSERT_EQ(students[1].device->shareURLWithTeacher("https://example.org/leaves", "Leaves"), 1u);
  ASSERT_TRUE(waitWhileNotifying([&] { return links->countOfAllSharedItems() == 2; }));
  ASSERT_EQ(linksInDaemon(), 2u);

  // The summary the app shows as the class ends.
  const auto shown = summary();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->sharedLinksViewModel()->subtitle(), "2 items");
  if (readsInbox) {
    ASSERT_TRUE(waitWhileNotifying([&] { return inboxTitles().size() == 2; }));
    auto undo = std::make_shared<PFUndoManager>();
    for (const auto& row : window->inboxViewModel()->rows()) row->markReadWithUndoManager(undo);
    ASSERT_TRUE(waitWhileNotifying([&] { return links->countOfUnreadSharedItems() == 0; }));
    toolbar->endClassItem()->select();
    EXPECT_FALSE(presenter->askedAboutUnreadLinks);
  } else {
    toolbar->endClassItem()->select();
    ASSERT_TRUE(presenter->askedAboutUnreadLinks);
    EXPECT_EQ(linksInDaemon(), 2u) << "nothing goes while the teacher decides";
    presenter->endClassLeavingUnreadLinks(*window);
  }
  auto active = whiteboard()->activeCourseIdentifierController();
  ASSERT_TRUE(waitWhileNotifying([&] { return active->activeCourseIdentifier() == nullptr && linksInDaemon() == 0; }))
      << linksInDaemon() << " links left in the daemon";
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(window->inboxViewModel()->rows().empty());
  EXPECT_EQ(shown->sharedLinksViewModel()->subtitle(), "2 items") << "what the ended class shared";
  EXPECT_TRUE(shown->sharedLinksViewModel()->hasContent());
  EXPECT_FALSE(shown->sharedLinksViewModel()->hasUnreadSharedLinks()) << "nothing is left to delete on leaving";

  // The next lesson of the class.
  window = nullptr;
  window = std::dynamic_pointer_cast<Window>(
      whiteboard()->classSessionViewModelFactory()->makeClassSessionViewModelFor(courseIdentifier));
  ASSERT_NE(window, nullptr);
  window->setPresentingDelegate(presenter);
  window->beginClassSession();
  ASSERT_TRUE(waitWhileNotifying([&] {
    return active->activeCourseIdentifier() && active->activeCourseIdentifier()->isEqual(*courseIdentifier) &&
           window->classMemberGridViewModel()->classMemberCount() == 2;
  }));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(window->sharedLinksViewModel()->countOfAllSharedItems(), 0);
  EXPECT_TRUE(inboxTitles().empty());
  EXPECT_EQ(window->navigationToolbarViewModel()->sharingItem()->sideDetailText(), "");
}

TEST_F(LVMClassWindowAcrossScreensTest, EndingTheClassAfterReadingTheInboxLeavesTheNextLessonEmpty) {
  shareThenEndTheClass(true);
}

TEST_F(LVMClassWindowAcrossScreensTest, EndingTheClassPastUnreadLinksWithTheInboxNeverOpenedLeavesTheNextLessonEmpty) {
  shareThenEndTheClass(false);
}

// This computer's student daemon: the browser's bookmarks and the record of
// the one app with progress contexts.
class PlacesDaemon : public LVMLocalStudentDaemon {
 public:
  PlacesDaemon() {
    server->setHandlerForRequestClassName("LSKFetchBroviaBookmarksRequest", [](const auto& operation) {
      auto page = std::make_shared<LSKBookmark>();
      page->setName("Cells");
      page->setURL(PFURL::URLWithString("https://school.example/cells"));
      auto result = std::make_shared<LSKFetchBroviaBookmarksResultObject>();
      result->setBookmarks({page});
      operation->endOperationWithResultObject(result);
    });
    server->setHandlerForRequestClassName("LSKFetchApplicationsRequest", [](const auto& operation) {
      auto record = std::make_shared<LSKApplication>();
      record->setBundleIdentifier("org.example.maths");
      record->setName("Maths Lab");
      record->setShortVersionString(std::string("2.0.1"));
      auto result = std::make_shared<LSKFetchApplicationsResultObject>();
      result->setApplicationsByIdentifier(
          LSKFetchApplicationsResultObject::ApplicationsByIdentifier{{"org.example.maths", record}});
      operation->endOperationWithResultObject(result);
    });
  }
};

LVMNavigationItemRef itemTitled(const std::vector<LVMNavigationItemRef>& items, const std::string& title) {
  for (const auto& item : items)
    if (item && item->title() == title) return item;
  return nullptr;
}

GKTContextRef context(std::vector<std::string> path, std::string title, std::int64_t order) {
  auto made = std::make_shared<GKTContext>(2, path.empty() ? std::string("main") : path.back(), std::move(title));
  made->setIdentifierPath(std::move(path));
  made->setDisplayOrder(order);
  return made;
}

// The places Navigate offers: the bookmarks of this computer's student
// daemon and an app's two contexts ("Maths Lab", "Chapter 2"), as long as it
// is held; then the context store and the caches as they were.
class NavigatePlaces {
 public:
  NavigatePlaces() {
    LVMFetchApplicationsForContextNodesOperation::clearCachedApplications();
    (void)PFUserDefaults::standardUserDefaults()->removeObjectForKey(MXKCachedGradekitApplicationsKey);
    stored_ = GKTDataStore::shared()->replaceContextsOfAppBelowPath(
        "org.example.maths", {}, {context({}, "Maths Lab", 0), context({"ch2"}, "Chapter 2", 0)}, nullptr);
    auto places = std::make_shared<PlacesDaemon>();
    LVMGradekitApplicationSources::shared().localDaemon = [places] { return places; };
  }
  ~NavigatePlaces() {
    LVMGradekitApplicationSources::shared() = {};
    GKTDataStore::shared()->removeContextsOfApp("org.example.maths");
    LVMFetchApplicationsForContextNodesOperation::clearCachedApplications();
  }
  NavigatePlaces(const NavigatePlaces&) = delete;
  NavigatePlaces& operator=(const NavigatePlaces&) = delete;
  bool stored() const { return stored_; }

 private:
  bool stored_ = false;
};

TEST_F(LVMClassWindowAcrossScreensTest, NavigateSendsEveryTabletToAPickedPageAndThenToAChapter) {
  NavigatePlaces places;
  ASSERT_TRUE(places.stored());
  openWindow(2, 0);
  if (HasFatalFailure()) return;

  toolbar->item(C::Navigate)->select();
  auto navigate = presenter->navigate;
  ASSERT_NE(navigate, nullptr);
  EXPECT_EQ(navigate->classMembers().size(), 2u) << "no selection: the whole class";
  ASSERT_TRUE(waitFor([&] {
    auto bookmarks = itemTitled(navigate->rootItems(), "Brovia");
    auto app = itemTitled(navigate->rootItems(), "Maths Lab");
    return bookmarks && itemTitled(bookmarks->children(), "Cells") && app && itemTitled(app->children(), "Chapter 2");
  })) << navigate->rootItems().size()
      << " roots";

  // A page: each tablet opens it, and the sheet offers the teacher the same page.
  auto cells = itemTitled(itemTitled(navigate->rootItems(), "Brovia")->children(), "Cells");
  navigate->setSelectedItem(cells);
  ASSERT_TRUE(navigate->isFinishButtonEnabled());
  presenter->performNavigate(*window);
  ASSERT_TRUE(waitForSheet()) << (presenter->sheet ? presenter->sheet->statusText() : "no sheet");
  for (const auto& student : students) {
    EXPECT_EQ(student.device->state().lastOpenedURL(), std::optional<std::string>("https://school.example/cells"));
    EXPECT_EQ(student.device->state().device().primaryOpenApplication(),
              std::optional<std::string>("com.vorel.mobilebrovia"));
  }
  const auto destination = presenter->sheet->takeMeThereTooDestination();
  ASSERT_EQ(destination, std::static_pointer_cast<LVMTakeMeTooDestinationViewModel>(cells));
  EXPECT_EQ(destination->title(), "Cells");
  EXPECT_EQ(destination->url().value_or(PFURL()).absoluteString(), "https://school.example/cells");

  // A chapter: the app opens on each tablet, once the place's activity is there.
  navigate->setSelectedItem(itemTitled(itemTitled(navigate->rootItems(), "Maths Lab")->children(), "Chapter 2"));
  ASSERT_TRUE(waitFor([&] { return navigate->isFinishButtonEnabled(); }));
  presenter->performNavigate(*window);
  ASSERT_TRUE(waitForSheet()) << (presenter->sheet ? presenter->sheet->statusText() : "no sheet");
  for (const auto& student : students)
    EXPECT_EQ(student.device->state().device().primaryOpenApplication(),
              std::optional<std::string>("org.example.maths"));
  ASSERT_NE(presenter->sheet->takeMeThereTooDestination(), nullptr);
  EXPECT_EQ(presenter->sheet->takeMeThereTooDestination()->title(), "Chapter 2");

  // A command that sends the students nowhere offers the teacher nothing.
  toolbar->lockItem()->select();
  ASSERT_TRUE(waitForSheet()) << (presenter->sheet ? presenter->sheet->statusText() : "no sheet");
  EXPECT_EQ(presenter->sheet->takeMeThereTooDestination(), nullptr);
}

// The Navigate sheet bound as its view binds to it: its root items answer
// by key and are announced as the tree's places arrive after the sheet
// opened; the chosen place, the lock switch and the perform button are
// announced once per change.
TEST_F(LVMClassWindowAcrossScreensTest, TheNavigateSheetsKeysFollowTheTreeAndTheTeachersChoices) {
  NavigatePlaces places;
  ASSERT_TRUE(places.stored());
  openWindow(2, 0);
  if (HasFatalFailure()) return;
  toolbar->item(C::Navigate)->select();
  auto navigate = presenter->navigate;
  ASSERT_NE(navigate, nullptr);
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteNavigateActionViewModel",
      [&]() -> PFObservable& { return *navigate; },
      LVMConcreteNavigateActionViewModel::observableKeys(),
      {
          {"selectedItem", [&] { return lvm_observableValue(navigate->selectedItem()); }},
          {"lockInApp", [&] { return PFValue(navigate->lockInApp()); }},
          {"finishButtonEnabled", [&] { return PFValue(navigate->isFinishButtonEnabled()); }},
          {"navigationItemProvider", [&] { return lvm_observableValue(navigate->navigationItemProvider()); }},
          {"rootItems", [&] { return lvm_observableValue(navigate->rootItems()); }},
      },
      {
          {"the tree's places arrive",
           {"navigationItemProvider", "navigationItemProvider.children"},
           [&] {
             ASSERT_TRUE(waitFor([&] {
               return itemTitled(navigate->rootItems(), "Brovia") && itemTitled(navigate->rootItems(), "Maths Lab");
             }));
           },
           {},
           {},
           {"rootItems"}},
          {"the teacher picks a page",
           {},
           [&] {
             ASSERT_TRUE(waitFor([&] {
               auto bookmarks = itemTitled(navigate->rootItems(), "Brovia");
               return bookmarks && itemTitled(bookmarks->children(), "Cells");
             }));
             navigate->setSelectedItem(itemTitled(itemTitled(navigate->rootItems(), "Brovia")->children(), "Cells"));
           },
           {"selectedItem", "finishButtonEnabled"}},
          {"the teacher turns on the lock", {}, [&] { navigate->setLockInApp(true); }, {"lockInApp"}},
          {"the teacher picks a chapter",
           {},
           [&] {
             ASSERT_TRUE(waitFor([&] {
               auto app = itemTitled(navigate->rootItems(), "Maths Lab");
               return app && itemTitled(app->children(), "Chapter 2");
             }));
             navigate->setSelectedItem(itemTitled(itemTitled(navigate->rootItems(), "Maths Lab")->children(), "Chapter 2"));
             ASSERT_TRUE(waitFor([&] { return navigate->isFinishButtonEnabled(); }));
           },
           // The button waits for the place's activity.
           {"selectedItem"},
           {},
           {"finishButtonEnabled"}},
      },
  });
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

TEST_F(LVMClassWindowAcrossScreensTest, AStudentsScreenWindowOpensOnceAndComesForwardWhenAskedAgain) {
  // The app gives each new window the kind it was asked for, as its root does.
  app->windows()->setConfigureHook(
      [](const std::shared_ptr<LSAWindow>& opened, const std::shared_ptr<PFUserActivity>& activity) {
        if (activity) opened->setKind(lvm_windowKind(*activity));
      });
  openWindow(2);
  if (HasFatalFailure()) return;
  const auto& windows = *app->windows();
  const auto member = memberOfDevice(1)->classMember();
  const auto course = window->course();

  window->summonScreenWindowForClassMember(member);
  ASSERT_EQ(windows.openWindows().size(), 1u);
  auto screen = windows.openWindows().front();
  auto kind = screen->kind();
  ASSERT_TRUE(kind.has_value());
  const auto* shown = std::get_if<LVMWindowKind::ClassMemberScreen>(&kind->value);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->member, member);
  EXPECT_EQ(shown->flame, window->whiteboard()->flame()) << "the window lives on the class's flame";
  EXPECT_EQ(lvm_firstScreenWindow(*app->windows(), *member, *course), screen);

  // Another window comes to the front; asking again brings the screen back
  // instead of opening a second one.
  app->windows()->openWindowForBehavior(nullptr, LVMWindowOpenBehavior::default_);
  ASSERT_EQ(windows.openWindows().size(), 2u);
  ASSERT_NE(screen->state(), LVMWindowState::foregrounded);
  window->summonScreenWindowForClassMember(member);
  EXPECT_EQ(windows.openWindows().size(), 2u);
  EXPECT_EQ(screen->state(), LVMWindowState::foregrounded);

  // Another student gets a window of their own.
  window->summonScreenWindowForClassMember(memberOfDevice(0)->classMember());
  EXPECT_EQ(windows.openWindows().size(), 3u);
}

TEST_F(LVMClassWindowAcrossScreensTest, ATeacherGroupsRowMenuEditsDuplicatesRenamesAndDeletesTheGroup) {
  openWindow(3);
  if (HasFatalFailure()) return;
  const auto& list = window->sidebarViewModel()->groupsListViewModel();
  EXPECT_EQ(list->title(), std::nullopt) << "the desktop window's title bar names the app";
  app->platform()->setTablet(true);
  EXPECT_EQ(list->title(), std::optional<std::string>("Lessonary")) << "the app's name heads the list";
  app->platform()->setTablet(false);
  presenter->typedText = "Lab";
  window->createNewGroup();
  ASSERT_TRUE(waitWhileNotifying([&] { return grid->isSelecting(); }));
  cellOfDevice(0)->toggleSelection();
  toolbar->item(C::Done)->select();
  const auto rows = [&] {
    std::vector<std::string> names;
    for (const auto& row : list->customGroupsSection()->groupItems()) names.push_back(row->title());
    return names;
  };
  ASSERT_TRUE(waitWhileNotifying([&] { return rows() == std::vector<std::string>{"Lab"}; }));
  const auto original = list->customGroupsSection()->groupItems().at(0)->identifier();
  // The row of the group with that identifier (`same`) or of another group.
  const auto rowOf = [&](bool same) -> LVMSidebarGroupRowRef {
    for (const auto& row : list->customGroupsSection()->groupItems())
      if ((row->identifier() == original) == same) return row;
    return nullptr;
  };
  const auto& entries = rowOf(true)->editMenu()->elements();
  ASSERT_EQ(entries.size(), 1u);
  std::vector<std::string> titles;
  for (const auto& entry : entries[0]) titles.push_back(entry->title() + (entry->isDestructive() ? "!" : ""));
  EXPECT_EQ(titles, (std::vector<std::string>{"Edit", "Duplicate", "Rename", "Delete!"}));
  const auto choose = [&](const LVMSidebarGroupRowRef& row, const std::string& title) {
    ASSERT_NE(row, nullptr);
    for (const auto& entry : row->editMenu()->elements().at(0))
      if (entry->title() == title) return entry->select();
    ADD_FAILURE() << "no " << title;
  };

  // Edit: the group becomes the selected one and its members are picked in the grid.
  window->groups()->setSelectedViewModel(window->groups()->allStudentsGroupViewModel());
  choose(rowOf(true), "Edit");
  ASSERT_TRUE(waitWhileNotifying([&] { return grid->isSelecting(); }));
  EXPECT_EQ(window->groups()->selectedViewModel()->groupName(), "Lab");
  cellOfDevice(1)->toggleSelection();
  toolbar->item(C::Done)->select();
  ASSERT_TRUE(waitWhileNotifying([&] { return rowOf(true)->groupViewModel()->groupCount() == 2; }));

  // Duplicate: a second group of the same name and students.
  choose(rowOf(true), "Duplicate");
  ASSERT_TRUE(waitWhileNotifying([&] { return rowOf(false) != nullptr; }));
  EXPECT_EQ(rowOf(false)->title(), "Lab");
  EXPECT_EQ(rowOf(false)->groupViewModel()->groupCount(), 2);

  // Rename the copy through the window's prompt.
  presenter->typedText = "Lab copy";
  choose(rowOf(false), "Rename");
  ASSERT_TRUE(waitWhileNotifying([&] { return rowOf(false)->title() == "Lab copy"; }));

  // Delete the first: it leaves the class at once.
  choose(rowOf(true), "Delete");
  ASSERT_TRUE(waitWhileNotifying([&] { return rowOf(true) == nullptr; }));
  EXPECT_EQ(rows(), std::vector<std::string>{"Lab copy"});
  EXPECT_FALSE(window->existingGroupNames().contains("Lab"));
}

// A suite of its own: the process's usage statistics are made with the
// analytics of the app that first uses them, and are made afresh for each
// suite.
class LVMClassSessionUsageSummaryTest : public LVMClassWindowTest {};

TEST_F(LVMClassSessionUsageSummaryTest, EndingAClassSendsItsSummaryWithTheGroupsMadeDuringIt) {
  openWindow(2);
  if (HasFatalFailure()) return;
  const auto& analytics = *app->analytics();
  const auto summaries = [&] {
    std::vector<LSAAnalytics::Event> found;
    for (const auto& event : analytics.events())
      if (event.name == LVMClassSessionSummaryEventName) found.push_back(event);
    return found;
  };
  EXPECT_TRUE(summaries().empty()) << "a running class has sent no summary yet";

  // The teacher makes a group of one student during the class.
  presenter->typedText = "Readers";
  window->createNewGroup();
  ASSERT_TRUE(waitWhileNotifying([&] { return grid->isSelecting(); })) << "editing the new group";
  cellOfDevice(0)->toggleSelection();
  toolbar->item(C::Done)->select();
  ASSERT_TRUE(waitWhileNotifying([&] { return window->existingGroupNames().contains("Readers"); }));

  // The teacher locks the one student picked by hand: one action event at
  // once, and the lock counted in the summary.
  const auto actions = [&] {
    std::vector<LSAAnalytics::Event> found;
    for (const auto& event : analytics.events())
      if (event.name == LVMClassSessionActionEventName) found.push_back(event);
    return found;
  };
  toolbar->item(C::Select)->select();
  cellOfDevice(0)->toggleSelection();
  ASSERT_TRUE(waitWhileNotifying([&] { return window->classMembersForCurrentSelection().size() == 1; }));
  toolbar->item(C::Lock)->select();
  ASSERT_NE(presenter->sheet, nullptr);
  ASSERT_EQ(actions().size(), 1u);
  EXPECT_EQ(actions().front().payload.at("Name"), PFValue("Lock"));
  EXPECT_EQ(actions().front().payload.at("TargetCount"), PFValue(std::int64_t{1}));
  EXPECT_EQ(actions().front().payload.at("Grouping"), PFValue("Selection"));

  toolbar->endClassItem()->select();
  auto active = whiteboard()->activeCourseIdentifierController();
  ASSERT_TRUE(waitWhileNotifying([&] { return active->activeCourseIdentifier() == nullptr; }));
  ASSERT_TRUE(waitFor([&] { return !summaries().empty(); }));
  const auto events = summaries();
  ASSERT_EQ(events.size(), 1u);
  const auto& payload = events.front().payload;
  EXPECT_EQ(payload.at("StudentCount"), PFValue(std::int64_t{2}));
  EXPECT_EQ(payload.at("CreateGroupCount"), PFValue(std::int64_t{1}));
  EXPECT_EQ(payload.at("CustomGroupCount"), PFValue(std::int64_t{1}));
  EXPECT_EQ(payload.at("LockCount"), PFValue(std::int64_t{1}));
  EXPECT_TRUE(payload.contains("Duration"));
}

}  // namespace class_window_across_screens_test
