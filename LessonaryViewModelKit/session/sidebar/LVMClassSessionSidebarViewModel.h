/*
 * Joins a groups list, an optional agenda panel and a toolbar in one object, with a published
 * value telling which child is current. A view reads content() or subscribes to
 * contentPublisher(), and changes the value through setContent(). The groups list talks back
 * through the list delegate interface that the sidebar implements, and each of those calls has a
 * counterpart in the sidebar's own delegate interface, with the sidebar as sender in place of the
 * list. Enabled, compact and editing state is not stored here: those accessors go straight to the
 * groups list.
 */
#pragma once
// The class-session window's sidebar: the class's groups list or the live
// agenda panel, the sidebar's toolbar (title, back item, the segment
// switch when agendas are enabled, the groups list's edit or done button on
// the tablet), and every request of both children passed to one delegate,
// the class-session view model. `content` is published. Main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupViewModel.h"
#include "LessonaryViewModelKit/members/sidebar/LVMConcreteClassSessionSidebarGroupsListViewModel.h"
#include "LessonaryViewModelKit/session/sidebar/LVMClassSessionSidebarAgendaPanel.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/Published.h"

// Forward declarations are enough because this header uses these types only by reference or behind
// shared_ptr. The sidebar itself is declared here too, since the delegate interface names it
// before its definition.
class LVMConcreteButtonViewModel;
class LVMClassSessionSidebarViewModel;
class LVMConcreteGroupsViewModel;
class LVMNewNavigationToolbarViewModel;

// Every request is pure virtual, so an implementer must define all of them, even those it ignores.
// Three of them concern the agenda (open a document, an item begins, close); the other eight
// mirror the groups list's requests one for one.
class LVMClassSessionSidebarViewModelDelegate {
 public:
  using Sidebar = LVMClassSessionSidebarViewModel;
  virtual ~LVMClassSessionSidebarViewModelDelegate() = default;
  // The document comes as a shared_ptr, so an implementer that needs it after the call can copy
  // the pointer and keep it alive.
  virtual void classSessionSidebarViewModelWantsOpenLiveAgendaDocument(Sidebar&, const std::shared_ptr<LVMLiveAgendaDocument>&) = 0;
  virtual void classSessionSidebarViewModelWantsShareURLsToGroup(Sidebar&, const std::vector<std::string>& urls,
                                                                 const LVMConcreteGroupViewModelRef& group) = 0;
  virtual void classSessionSidebarViewModelDidBeginEditingWithViewModel(Sidebar&) = 0;
  virtual void classSessionSidebarViewModelDidBeginExecutingAgendaItem(Sidebar&) = 0;
  virtual void classSessionSidebarViewModelDidEndEditingWithViewModel(Sidebar&) = 0;
  virtual void classSessionSidebarViewModelWantsCancelEditingSelectedGroupWithViewModel(Sidebar&) = 0;
  virtual void classSessionSidebarViewModelWantsCloseAgenda(Sidebar&) = 0;
  virtual void classSessionSidebarViewModelWantsCreateNewGroupWithViewModel(Sidebar&) = 0;
  virtual void classSessionSidebarViewModelWantsDismissSidebarWithViewModel(Sidebar&) = 0;
  virtual void classSessionSidebarViewModelWantsEditGroupWithViewModelGroup(Sidebar&, const LVMConcreteGroupViewModelRef&) = 0;
  virtual void classSessionSidebarViewModelWantsRenameGroupWithViewModelGroup(Sidebar&, const LVMConcreteGroupViewModelRef&) = 0;
};

class LVMClassSessionSidebarViewModel : public PFObject,
                                        public LVMConcreteClassSessionSidebarGroupsListViewModelDelegate {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  enum class Content { groupsList, agenda };

  // The panel maker is the live agenda module's; without one the sidebar
  // has no agenda panel (agendaViewModel() is none).
  LVMClassSessionSidebarViewModel(std::shared_ptr<LVMConcreteGroupsViewModel> groupsViewModel,
                                  LVMClassSessionSidebarAgendaPanel::Maker agendaPanelMaker = {});
  ~LVMClassSessionSidebarViewModel() override;
  std::string className() const override { return "LVMClassSessionSidebarViewModel"; }

  std::string title() const;
  Content content() const { return content_.value(); }
  pub::AnyPublisher<Content> contentPublisher() const { return content_.publisher(); }
  void setContent(Content content);
  void selectAgendasSegment() { setContent(Content::agenda); }

  // These getters are not const, so a const sidebar cannot hand out its children or toolbar. That
  // is also why the plain questions below, such as isEnabled(), are not const.
  const std::shared_ptr<LVMConcreteClassSessionSidebarGroupsListViewModel>& groupsListViewModel();
  const std::shared_ptr<LVMClassSessionSidebarAgendaPanel>& agendaViewModel();
  const std::shared_ptr<LVMNewNavigationToolbarViewModel>& navigationToolbar();
  // Locks the weak reference, so the result is null when no delegate was set or it has gone; check
  // it on each use. A result that is held keeps the delegate alive for the length of the call.
  std::shared_ptr<LVMClassSessionSidebarViewModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMClassSessionSidebarViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

  // The accessors from here to createGroupButton() dereference the groups list without a check, so
  // it must exist whenever they are called. Nothing is cached, which leaves no second copy of
  // these flags that could fall out of step with the list.
  bool isEnabled() { return groupsListViewModel()->isEnabled(); }
  bool isCompact() { return groupsListViewModel()->isCompact(); }
  void setIsCompact(bool compact) { groupsListViewModel()->setCompact(compact); }
  bool isEditingSelectedGroup() { return groupsListViewModel()->isEditingSelectedGroup(); }
  void setIsEditingSelectedGroup(bool editing) { groupsListViewModel()->setEditingSelectedGroup(editing); }
  const std::shared_ptr<LVMConcreteButtonViewModel>& createGroupButton() { return groupsListViewModel()->createGroupButton(); }

  void updateWithLiveAgenda(std::shared_ptr<LVMLiveAgenda> liveAgenda);
  void updateCourseName(const std::string& name) { groupsListViewModel()->updateCourseName(name); }

  // The groups list's requests.
  using List = LVMConcreteClassSessionSidebarGroupsListViewModel;
  void classSessionSidebarGroupsListViewModelWantsCreateNewGroup(List&) override;
  void classSessionSidebarGroupsListViewModelWantsRenameGroup(List&, const LVMConcreteGroupViewModelRef&) override;
  void classSessionSidebarGroupsListViewModelWantsEditGroup(List&, const LVMConcreteGroupViewModelRef&) override;
  void classSessionSidebarGroupsListViewModelWantsCancelEditingSelectedGroup(List&) override;
  void classSessionSidebarGroupsListViewModelWantsDismissSidebar(List&) override;
  void classSessionSidebarGroupsListViewModelDidBeginEditing(List&) override;
  void classSessionSidebarGroupsListViewModelDidEndEditing(List&) override;
  void classSessionSidebarGroupsListViewModelWantsShareURLs(List&, const std::vector<std::string>& urls,
                                                            const LVMConcreteGroupViewModelRef& group) override;

 private:
  void refreshToolbar();

  // Starts on the groups list, so that is what a reader gets until setContent() is first called.
  pub::Published<Content> content_{Content::groupsList};
  std::shared_ptr<LVMConcreteClassSessionSidebarGroupsListViewModel> groupsList_;
  std::shared_ptr<LVMClassSessionSidebarAgendaPanel> agendaPanel_;
  std::shared_ptr<LVMNewNavigationToolbarViewModel> toolbar_;
  // Weak, so the sidebar does not keep its delegate alive and no ownership cycle forms when the
  // delegate owns the sidebar.
  std::weak_ptr<LVMClassSessionSidebarViewModelDelegate> delegate_;
  std::shared_ptr<LVMConcreteGroupsViewModel> groupsViewModel_;
  LVMClassSessionSidebarAgendaPanel::Maker agendaPanelMaker_;
  // Declared last and so destroyed first, as members go in reverse order: the subscriptions are
  // released while the children, the toolbar and the published content still exist. Keep it at the
  // end when adding members.
  std::vector<pub::AnyCancellable> subscriptions_;
};
