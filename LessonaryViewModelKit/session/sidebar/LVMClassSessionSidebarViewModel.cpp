/*
 * Holds the two contents of the class-session sidebar, the groups list and the agenda panel, and
 * the toolbar that switches between them, making each on its first read. Control flows in two
 * directions. A tap on a toolbar segment calls setContent(), which stores the choice and refreshes
 * the toolbar, whose builders work from the current state. Requests from the groups list and
 * events from the agenda panel go outwards to the delegate, with the sidebar as the sender.
 */
#include "LessonaryViewModelKit/session/sidebar/LVMClassSessionSidebarViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMSegmentedControlViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNewNavigationToolbarViewModel.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMAppNameBridge.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "platform/foundation/PFAssert.h"

// The texts looked up below; each key is the English text itself, so a changed key must be changed
// in both places.
LVM_LOCALIZED_TABLE("Localizable", {
  {"Agenda", "Agenda"}, {"Class Groups", "Class Groups"}, {"Agendas", "Agendas"},
});

// The groups view model is required because the list is built from it later. The maker may be
// empty: agendaViewModel() then returns null.
LVMClassSessionSidebarViewModel::LVMClassSessionSidebarViewModel(std::shared_ptr<LVMConcreteGroupsViewModel> groupsViewModel,
                                                                 LVMClassSessionSidebarAgendaPanel::Maker agendaPanelMaker)
    : groupsViewModel_(std::move(groupsViewModel)), agendaPanelMaker_(std::move(agendaPanelMaker)) {
  PF_PARAMETER_ASSERT(groupsViewModel_ != nullptr);
}

LVMClassSessionSidebarViewModel::~LVMClassSessionSidebarViewModel() = default;

// Stays the app name whatever the content is, unlike the toolbar's title, which
// navigationToolbar() builds from the content.
std::string LVMClassSessionSidebarViewModel::title() const { return LVMAppNameBridge::appName(); }

void LVMClassSessionSidebarViewModel::setContent(Content content) {
  PF_ASSERT_MAIN_THREAD();
  // Stored before the refresh, because the toolbar's builders read content() to choose the title,
  // the selected segment and the right-hand button.
  content_.set(content);
  refreshToolbar();
}

void LVMClassSessionSidebarViewModel::refreshToolbar() {
  // Before the first navigationToolbar() call there is nothing to refresh; a toolbar made later
  // reads the state of that moment.
  if (toolbar_) toolbar_->refresh();
}

const std::shared_ptr<LVMConcreteClassSessionSidebarGroupsListViewModel>& LVMClassSessionSidebarViewModel::groupsListViewModel() {
  if (!groupsList_) {
    groupsList_ = LVMConcreteClassSessionSidebarGroupsListViewModel::viewModelWithGroupsViewModel(groupsViewModel_);
    // Makes the sidebar the receiver of the list's requests, which arrive in the
    // classSessionSidebarGroupsListViewModel... methods at the end.
    groupsList_->setDelegate(sharedAs<LVMClassSessionSidebarViewModel>());
  }
  return groupsList_;
}

const std::shared_ptr<LVMClassSessionSidebarAgendaPanel>& LVMClassSessionSidebarViewModel::agendaViewModel() {
  // Once a panel exists this block is skipped, so its events are subscribed to just once.
  if (!agendaPanel_ && agendaPanelMaker_) {
    agendaPanel_ = agendaPanelMaker_();
    // A maker may return null. Nothing is subscribed then, and the next read calls the maker
    // again.
    if (!agendaPanel_) return agendaPanel_;
    std::weak_ptr<LVMClassSessionSidebarViewModel> weak = sharedAs<LVMClassSessionSidebarViewModel>();
    // Each event reaches the delegate only while the sidebar and it live.
    auto forward = [weak](auto call) {
      // The handler holds the sidebar weakly because the sidebar owns the subscriptions; a strong
      // reference would form a cycle. While an event is handled, `self` keeps the sidebar alive
      // until the delegate returns.
      return [weak, call](const auto& value) {
        auto self = weak.lock();
        auto delegate = self ? self->delegate() : nullptr;
        if (delegate) call(*delegate, *self, value);
      };
    };
    subscriptions_.push_back(agendaPanel_->documentToOpenPublisher().sink(
        forward([](auto& delegate, auto& self, const std::shared_ptr<LVMLiveAgendaDocument>& document) {
          delegate.classSessionSidebarViewModelWantsOpenLiveAgendaDocument(self, document);
        })));
    subscriptions_.push_back(agendaPanel_->closeAgendaPublisher().sink(forward(
        [](auto& delegate, auto& self, const PFVoid&) { delegate.classSessionSidebarViewModelWantsCloseAgenda(self); })));
    subscriptions_.push_back(agendaPanel_->itemBeganExecutingPublisher().sink(forward([](auto& delegate, auto& self, const PFVoid&) {
      delegate.classSessionSidebarViewModelDidBeginExecutingAgendaItem(self);
    })));
  }
  return agendaPanel_;
}

void LVMClassSessionSidebarViewModel::updateWithLiveAgenda(std::shared_ptr<LVMLiveAgenda> liveAgenda) {
  // Makes the panel if need be, even when the agenda is null. Without a panel the agenda is not
  // stored, so one made later starts without it. The shown content does not change here.
  if (const auto& panel = agendaViewModel()) panel->setLiveAgenda(std::move(liveAgenda));
}

const std::shared_ptr<LVMNewNavigationToolbarViewModel>& LVMClassSessionSidebarViewModel::navigationToolbar() {
  if (toolbar_) return toolbar_;
  using Item = LVMNewNavigationToolbarViewModel::Item;
  using Items = LVMNewNavigationToolbarViewModel::Items;
  // The sidebar owns the toolbar and the toolbar gets the builders, so they capture the sidebar
  // weakly; a strong capture would keep both alive for good.
  std::weak_ptr<LVMClassSessionSidebarViewModel> weak = sharedAs<LVMClassSessionSidebarViewModel>();
  LVMNewNavigationToolbarViewModel::Builders builders;
  builders.title = [weak] {
    auto self = weak.lock();
    if (!self) return std::string();
    // The groups list has no title of its own on either platform.
    return self->content() == Content::agenda ? LVMLocalizedString("Agenda", "Class session agenda view title")
                                              : std::string();
  };
  builders.backButtonItem = [weak]() -> LVMNewNavigationToolbarViewModel::ItemRef {
    if (!weak.lock()) return nullptr;
    return std::make_shared<Item>("class-session.sidebar.back.button",
                                  Item::TitledKind{LVMAppNameBridge::appName(), std::nullopt, Item::Interaction::none()});
  };
  builders.leftItems = [weak]() -> Items {
    // With agendas disabled there is no choice to offer, so the whole control is left out, not
    // just its second segment.
    if (!MXK::WB()->service<MXKPreferences>()->agendasEnabled()) return {};
    auto segment = [weak](const char* icon, const char* label, const char* comment, Content content) {
      auto sidebar = weak.lock();
      // Worked out when the segment is made, not followed afterwards. With the agenda shown,
      // "Class Groups" gets false and "Agendas" true; after a tap, setContent() refreshes the
      // toolbar so that this can be worked out again.
      const bool selected = sidebar && sidebar->content() == content;
      return std::make_shared<LVMSegmentedControlViewModel::Item>(icon, LVMLocalizedString(label, comment), selected,
                                                                  [weak, content] {
                                                                    if (auto owner = weak.lock()) owner->setContent(content);
                                                                  });
    };
    auto control = LVMSegmentedControlViewModel::make(
        {segment("person.2", "Class Groups",
                 "Accessibility name for the sidebar tab button that brings up the in class student groups UI",
                 Content::groupsList),
         segment("list.bullet", "Agendas", "Accessibility name for the sidebar tab button that brings up the in class Agenda UI",
                 Content::agenda)});
    return {std::make_shared<Item>("class-session.sidebar.segmented-control", Item::SegmentedControlKind{control})};
  };
  builders.rightItems = [weak]() -> Items {
    auto self = weak.lock();
    // The edit button belongs to the groups list, so it is left out while the agenda is shown.
    if (!self || !MXK::P()->platform()->isTabrix() || self->content() != Content::groupsList) return {};
    const auto& list = self->groupsListViewModel();
    // Reading the list here makes it if it does not exist yet. The Done or Edit item is picked
    // from the editing state of this moment, which is why both editing callbacks below refresh the
    // toolbar.
    auto button = list->isEditing() ? list->doneItem() : list->editItem();
    return {std::make_shared<Item>(button->identifier(), Item::LegacyKind{button})};
  };
  toolbar_ = std::make_shared<LVMNewNavigationToolbarViewModel>(std::move(builders));
  return toolbar_;
}

// The groups list's requests, each passed on with the sidebar.
void LVMClassSessionSidebarViewModel::classSessionSidebarGroupsListViewModelWantsCreateNewGroup(List&) {
  // Without a delegate a request simply ends here; nothing is queued for a later one.
  if (auto delegate = this->delegate()) delegate->classSessionSidebarViewModelWantsCreateNewGroupWithViewModel(*this);
}
void LVMClassSessionSidebarViewModel::classSessionSidebarGroupsListViewModelWantsRenameGroup(List&,
                                                                                           const LVMConcreteGroupViewModelRef& group) {
  if (auto delegate = this->delegate()) delegate->classSessionSidebarViewModelWantsRenameGroupWithViewModelGroup(*this, group);
}
void LVMClassSessionSidebarViewModel::classSessionSidebarGroupsListViewModelWantsEditGroup(List&,
                                                                                         const LVMConcreteGroupViewModelRef& group) {
  if (auto delegate = this->delegate()) delegate->classSessionSidebarViewModelWantsEditGroupWithViewModelGroup(*this, group);
}
void LVMClassSessionSidebarViewModel::classSessionSidebarGroupsListViewModelWantsCancelEditingSelectedGroup(List&) {
  if (auto delegate = this->delegate())
    delegate->classSessionSidebarViewModelWantsCancelEditingSelectedGroupWithViewModel(*this);
}
void LVMClassSessionSidebarViewModel::classSessionSidebarGroupsListViewModelWantsDismissSidebar(List&) {
  if (auto delegate = this->delegate()) delegate->classSessionSidebarViewModelWantsDismissSidebarWithViewModel(*this);
}
void LVMClassSessionSidebarViewModel::classSessionSidebarGroupsListViewModelDidBeginEditing(List&) {
  // The delegate hears first, so the refresh that follows takes in whatever it changed. The
  // refresh happens even when there is no delegate, since the toolbar's button depends on the
  // editing state alone.
  if (auto delegate = this->delegate()) delegate->classSessionSidebarViewModelDidBeginEditingWithViewModel(*this);
  refreshToolbar();
}
void LVMClassSessionSidebarViewModel::classSessionSidebarGroupsListViewModelDidEndEditing(List&) {
  if (auto delegate = this->delegate()) delegate->classSessionSidebarViewModelDidEndEditingWithViewModel(*this);
  // Needed for the same button: without it the toolbar could go on showing the Done item after
  // editing ends.
  refreshToolbar();
}
void LVMClassSessionSidebarViewModel::classSessionSidebarGroupsListViewModelWantsShareURLs(
    List&, const std::vector<std::string>& urls, const LVMConcreteGroupViewModelRef& group) {
  if (auto delegate = this->delegate()) delegate->classSessionSidebarViewModelWantsShareURLsToGroup(*this, urls, group);
}
