// The class window's sidebar over a real class's groups (the stand-in app
// on the real daemon): its toolbar by segment and platform, the live-agenda
// panel it is handed, and the panel's events, which reach the delegate only
// while the sidebar lives; and the shared-link counters until the links are
// cleared.

#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryViewModel.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMSegmentedControlViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNewNavigationToolbarViewModel.h"
#include "LessonaryViewModelKit/session/shared_links/LVMConcreteSharedLinksViewModel.h"
#include "LessonaryViewModelKit/session/sidebar/LVMClassSessionSidebarViewModel.h"
#include "LessonaryViewModelKit/session/tests/LVMClassWindowTestSupport.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "platform/publish/PassthroughSubject.h"

namespace class_session_sidebar_test {

using namespace lvm_class_window_test;
using Content = LVMClassSessionSidebarViewModel::Content;

[[maybe_unused]] const bool kSidebarDaemonConfigured = mxk_configureTestDaemon();

// The live agenda module's panel, as far as the sidebar sees it.
class StandInAgendaPanel : public LVMClassSessionSidebarAgendaPanel {
 public:
  void setLiveAgenda(std::shared_ptr<LVMLiveAgenda> liveAgenda) override {
    ++bindings;
    agenda = std::move(liveAgenda);
  }
  bool hasAgenda() const override { return agenda != nullptr; }
  pub::AnyPublisher<std::shared_ptr<LVMLiveAgendaDocument>> documentToOpenPublisher() const override { return open; }
  pub::AnyPublisher<PFVoid> closeAgendaPublisher() const override { return close; }
  pub::AnyPublisher<PFVoid> itemBeganExecutingPublisher() const override { return began; }

  std::shared_ptr<LVMLiveAgenda> agenda;
  int bindings = 0;
  pub::PassthroughSubject<std::shared_ptr<LVMLiveAgendaDocument>> open;
  pub::PassthroughSubject<PFVoid> close, began;
};

class RecordingSidebarDelegate : public LVMClassSessionSidebarViewModelDelegate {
 public:
  void classSessionSidebarViewModelWantsOpenLiveAgendaDocument(Sidebar&, const std::shared_ptr<LVMLiveAgendaDocument>&) override {
    calls.push_back("open");
  }
  void classSessionSidebarViewModelWantsShareURLsToGroup(Sidebar&, const std::vector<std::string>&,
                                                         const LVMConcreteGroupViewModelRef&) override {
    calls.push_back("share");
  }
  void classSessionSidebarViewModelDidBeginEditingWithViewModel(Sidebar&) override { calls.push_back("begin editing"); }
  void classSessionSidebarViewModelDidBeginExecutingAgendaItem(Sidebar&) override { calls.push_back("item began"); }
  void classSessionSidebarViewModelDidEndEditingWithViewModel(Sidebar&) override { calls.push_back("end editing"); }
  void classSessionSidebarViewModelWantsCancelEditingSelectedGroupWithViewModel(Sidebar&) override { calls.push_back("cancel"); }
  void classSessionSidebarViewModelWantsCloseAgenda(Sidebar&) override { calls.push_back("close"); }
  void classSessionSidebarViewModelWantsCreateNewGroupWithViewModel(Sidebar&) override { calls.push_back("create"); }
  void classSessionSidebarViewModelWantsDismissSidebarWithViewModel(Sidebar&) override { calls.push_back("dismiss"); }
  void classSessionSidebarViewModelWantsEditGroupWithViewModelGroup(Sidebar&, const LVMConcreteGroupViewModelRef&) override {
    calls.push_back("edit");
  }
  void classSessionSidebarViewModelWantsRenameGroupWithViewModelGroup(Sidebar&, const LVMConcreteGroupViewModelRef&) override {
    calls.push_back("rename");
  }
  std::vector<std::string> calls;
};

class LVMClassSessionSidebarTest : public LVMClassWindowTest {};

TEST_F(LVMClassSessionSidebarTest, TheSidebarSwitchesSegmentsAndPassesItsPanelsEventsOnlyWhileItLives) {
  openWindow(1);
  if (HasFatalFailure()) return;
  auto panel = std::make_shared<StandInAgendaPanel>();
  auto delegate = std::make_shared<RecordingSidebarDelegate>();
  auto sidebar = std::make_shared<LVMClassSessionSidebarViewModel>(window->groups(), [panel] { return panel; });
  sidebar->setDelegate(delegate);
  const auto& bar = sidebar->navigationToolbar();

  // The groups segment: no title of its own; the desktop has no edit button.
  EXPECT_EQ(sidebar->content(), Content::groupsList);
  EXPECT_EQ(bar->title(), "");
  ASSERT_NE(bar->backButtonItem(), nullptr);
  EXPECT_EQ(bar->backButtonItem()->identifier(), "class-session.sidebar.back.button");
  EXPECT_TRUE(bar->rightItems().empty());
  const bool agendas = MXK::WB()->service<MXKPreferences>()->agendasEnabled();
  ASSERT_EQ(bar->leftItems().size(), agendas ? 1u : 0u);

  // The agendas segment, chosen as the teacher does when the switch shows.
  if (agendas) {
    const auto* control = std::get_if<LVMNewNavigationToolbarViewModel::Item::SegmentedControlKind>(&bar->leftItems()[0]->kind().value);
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->viewModel->items().size(), 2u);
    EXPECT_TRUE(control->viewModel->items()[0]->isSelected());
    control->viewModel->items()[1]->select();
  } else {
    sidebar->selectAgendasSegment();
  }
  EXPECT_EQ(sidebar->content(), Content::agenda);
  EXPECT_EQ(bar->title(), "Agenda");

  // The panel is told what agenda runs, none included.
  sidebar->updateWithLiveAgenda(nullptr);
  EXPECT_EQ(panel->bindings, 1);
  EXPECT_FALSE(panel->hasAgenda());

  // Its events and the groups list's requests reach the delegate.
  panel->close.send(PFVoid{});
  panel->began.send(PFVoid{});
  sidebar->classSessionSidebarGroupsListViewModelDidBeginEditing(*sidebar->groupsListViewModel());
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"close", "item began", "begin editing"}));

  // Released, the sidebar silences them.
  sidebar.reset();
  panel->close.send(PFVoid{});
  EXPECT_EQ(delegate->calls.size(), 3u);
}

// The class window's own sidebar bound as its view binds to it: the segment
// shown and the toolbar it rebuilds (its title, its segment switch with the
// segment it marks, its right side). Each change of segment publishes the
// content once and the toolbar once; the groups list's editing rebuilds the
// toolbar alone.
TEST_F(LVMClassSessionSidebarTest, TheSidebarPublishesItsSegmentAndItsToolbarOncePerChange) {
  openWindow(1);
  if (HasFatalFailure()) return;
  auto sidebar = window->sidebarViewModel();
  ASSERT_NE(sidebar, nullptr);
  const auto bar = sidebar->navigationToolbar();
  const bool agendas = MXK::WB()->service<MXKPreferences>()->agendasEnabled();
  using Items = LVMNewNavigationToolbarViewModel::Items;
  // The switch as the view shows it: which segment it marks.
  const auto switchValue = [](const Items& items) {
    PFValue::Array out;
    for (const auto& item : items) {
      const auto* control = std::get_if<LVMNewNavigationToolbarViewModel::Item::SegmentedControlKind>(&item->kind().value);
      out.push_back(control ? PFValue(static_cast<std::int64_t>(control->viewModel->selectedIndex()))
                            : PFValue(item->identifier()));
    }
    return PFValue(std::move(out));
  };
  const auto choose = [&](std::size_t segment) {
    if (!agendas) return sidebar->setContent(segment == 0 ? Content::groupsList : Content::agenda);
    const auto* control =
        std::get_if<LVMNewNavigationToolbarViewModel::Item::SegmentedControlKind>(&bar->leftItems().at(0)->kind().value);
    ASSERT_NE(control, nullptr);
    control->viewModel->items().at(segment)->select();
  };
  const std::set<std::string> toolbar = {"toolbar.title", "toolbar.leftItems", "toolbar.rightItems",
                                         "toolbar.backButtonItem"};
  std::set<std::string> segmentAndToolbar = toolbar;
  segmentAndToolbar.insert("content");
  const auto figures = lvmCheckPublishedValues({
      "LVMClassSessionSidebarViewModel",
      {
          lvmPublished("content", [=] { return sidebar->contentPublisher(); }, [=] { return sidebar->content(); }),
          lvmPublished("toolbar.title", [=] { return bar->titlePublisher(); }, [=] { return bar->title(); }),
          lvmPublished("toolbar.backButtonItem", [=] { return bar->backButtonItemPublisher(); },
                       [=] { return bar->backButtonItem(); },
                       [](const LVMNewNavigationToolbarViewModel::ItemRef& item) {
                         return item ? PFValue(item->identifier()) : PFValue();
                       }),
          lvmPublished("toolbar.leftItems", [=] { return bar->leftItemsPublisher(); }, [=] { return bar->leftItems(); },
                       switchValue),
          lvmPublished("toolbar.rightItems", [=] { return bar->rightItemsPublisher(); },
                       [=] { return bar->rightItems(); }, switchValue),
      },
      {
          {"the teacher picks the agendas segment", [&] { choose(1); }, segmentAndToolbar},
          {"the teacher picks the groups segment", [&] { choose(0); }, segmentAndToolbar},
          {"the class window shows the agenda", [&] { sidebar->selectAgendasSegment(); }, segmentAndToolbar},
          {"the groups list begins editing",
           [&] { sidebar->classSessionSidebarGroupsListViewModelDidBeginEditing(*sidebar->groupsListViewModel()); },
           toolbar},
          {"it ends editing",
           [&] { sidebar->classSessionSidebarGroupsListViewModelDidEndEditing(*sidebar->groupsListViewModel()); },
           toolbar},
      },
  });
  EXPECT_EQ(sidebar->content(), Content::agenda);
  EXPECT_EQ(bar->title(), "Agenda");
  RecordProperty("publishedValues", static_cast<int>(figures));
}

// The sidebar's segmented control bound as the toolbar view binds to it:
// the view follows the control of the toolbar's current left items, which
// the toolbar makes anew on each refresh. Choosing the other segment
// publishes its index once, before the control marks it; choosing the
// chosen segment again publishes nothing (there is no deselection); the
// window switching the pane itself leaves the bound control alone.
TEST_F(LVMClassSessionSidebarTest, ItsSegmentedControlPublishesTheSegmentTheTeacherChooses) {
  openWindow(1);
  if (HasFatalFailure()) return;
  auto sidebar = window->sidebarViewModel();
  ASSERT_NE(sidebar, nullptr);
  ASSERT_TRUE(MXK::WB()->service<MXKPreferences>()->agendasEnabled());
  const auto bar = sidebar->navigationToolbar();
  const auto control = [=] {
    const auto* item =
        std::get_if<LVMNewNavigationToolbarViewModel::Item::SegmentedControlKind>(&bar->leftItems().at(0)->kind().value);
    return item ? item->viewModel : nullptr;
  };
  ASSERT_NE(control(), nullptr);
  ASSERT_EQ(control()->selectedIndex(), 0);
  const auto choose = [&](std::size_t segment) {
    auto chosen = control();
    bool choosing = false;
    // What a subscriber sees when the new index arrives: the segment not yet marked.
    auto token = chosen->selectedIndexPublisher().sink([&](int index) {
      if (!choosing) return;
      EXPECT_EQ(index, static_cast<int>(segment));
      EXPECT_FALSE(chosen->items().at(segment)->isSelected());
    });
    choosing = true;
    chosen->items().at(segment)->select();
    for (std::size_t index = 0; index < chosen->items().size(); ++index)
      EXPECT_EQ(chosen->items()[index]->isSelected(), index == segment) << "segment " << index;
  };
  const auto figures = lvmCheckPublishedValues({
      "LVMSegmentedControlViewModel",
      {
          lvmPublished("selectedIndex", [=] { return control()->selectedIndexPublisher(); },
                       [=] { return control()->selectedIndex(); }),
      },
      {
          {"the teacher picks the agendas segment", [&] { choose(1); }, {"selectedIndex"}},
          {"the teacher picks it again", [&] { control()->items().at(1)->select(); }, {}},
          {"the class window shows the groups", [&] { sidebar->setContent(Content::groupsList); }, {}},
          {"the teacher picks the agendas segment once more", [&] { choose(1); }, {"selectedIndex"}},
          {"and the groups segment", [&] { choose(0); }, {"selectedIndex"}},
      },
  });
  EXPECT_EQ(sidebar->content(), Content::groupsList);
  EXPECT_EQ(control()->selectedItem(), control()->items().at(0));
  RecordProperty("publishedValues", static_cast<int>(figures));
}

TEST_F(LVMClassSessionSidebarTest, TwoLinksCountTwiceUntilTheClassClearsThemAndThenTheClassEndsAtOnce) {
  openWindow(2);
  if (HasFatalFailure()) return;
  const auto& counters = window->sharedLinksViewModel();
  std::vector<std::pair<std::int64_t, std::int64_t>> heard;
  auto observation = counters->addObserver("countOfAllSharedItems", PFKeyValueObservingOptionNew, [&](const PFKeyValueChange&) {
    heard.emplace_back(counters->countOfAllSharedItems(), counters->countOfUnreadSharedItems());
  });

  ASSERT_EQ(students[0].device->shareURLWithTeacher("https://example.org/a", "A"), 1u);
  ASSERT_EQ(students[0].device->shareURLWithTeacher("https://example.org/b", "B"), 1u);
  ASSERT_TRUE(waitWhileNotifying([&] { return counters->countOfAllSharedItems() == 2; }));
  EXPECT_EQ(counters->countOfUnreadSharedItems(), 2);

  // Clearing the inbox at the end of the class deletes every link.
  window->deleteAllSharedLinks();
  ASSERT_TRUE(waitWhileNotifying([&] { return counters->countOfAllSharedItems() == 0; }));
  EXPECT_EQ(counters->countOfUnreadSharedItems(), 0);
  for (const auto& [all, unread] : heard) EXPECT_LE(unread, all) << "never more unread than shared";
  // The summary: skipped, none at once; otherwise whatever the daemon's logs
  // give, later.
  window->setSkipClassSummary(true);
  bool skippedAnswered = false;
  window->classSummaryViewModelWithDelegateCompletion({}, [&](const auto& summary) {
    skippedAnswered = summary == nullptr;
  });
  EXPECT_TRUE(skippedAnswered);
  window->setSkipClassSummary(false);
  bool answered = false;
  window->classSummaryViewModelWithDelegateCompletion({}, [&](const auto&) { answered = true; });
  EXPECT_FALSE(answered) << "the summary is fetched first";
  ASSERT_TRUE(waitWhileNotifying([&] { return answered; }));
  bool unreadLinks = true;
  bool ended = false;
  window->endClassWithHandlerHasUnreadLinks([&] { ended = true; }, &unreadLinks);
  EXPECT_FALSE(unreadLinks);
  EXPECT_TRUE(ended) << "nothing unread: the class ends at once";
}

}  // namespace class_session_sidebar_test
