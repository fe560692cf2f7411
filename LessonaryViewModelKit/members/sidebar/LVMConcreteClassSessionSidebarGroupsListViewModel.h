#pragma once
// The sidebar of the class-session window: the groups of the open class in
// three sections, the status groups under the class's name, the app groups
// under "Apps" and the teacher's own under "Groups", built from the groups
// view model; the row of the selected group is selected. It offers the
// "New Group" button, the Edit and Done items, the enabling rules while
// groups are edited, the reordering of own groups and the rows' actions,
// which reach the sidebar view model (the delegate). Observable: "editing",
// "enabled", "sections", "title" (observableKeys() in the .cpp).
// Main thread.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupsViewModel.h"
#include "LessonaryViewModelKit/members/sidebar/LVMClassSessionSidebarGroupsListRows.h"

class LVMConcreteClassSessionSidebarGroupsListViewModel;
class LVMNavigationToolbarButtonItemViewModel;

class LVMConcreteClassSessionSidebarGroupsListViewModelDelegate {
 public:
  using List = LVMConcreteClassSessionSidebarGroupsListViewModel;
  virtual ~LVMConcreteClassSessionSidebarGroupsListViewModelDelegate() = default;
  virtual void classSessionSidebarGroupsListViewModelWantsCreateNewGroup(List&) {}
  virtual void classSessionSidebarGroupsListViewModelWantsRenameGroup(List&, const LVMConcreteGroupViewModelRef&) {}
  virtual void classSessionSidebarGroupsListViewModelWantsEditGroup(List&, const LVMConcreteGroupViewModelRef&) {}
  virtual void classSessionSidebarGroupsListViewModelWantsCancelEditingSelectedGroup(List&) {}
  virtual void classSessionSidebarGroupsListViewModelWantsDismissSidebar(List&) {}
  virtual void classSessionSidebarGroupsListViewModelDidBeginEditing(List&) {}
  virtual void classSessionSidebarGroupsListViewModelDidEndEditing(List&) {}
  virtual void classSessionSidebarGroupsListViewModelWantsShareURLs(List&, const std::vector<std::string>&,
                                                                    const LVMConcreteGroupViewModelRef&) {}
};

class LVMClassSessionSidebarGroupsListViewModelPresentationDelegate {
 public:
  virtual ~LVMClassSessionSidebarGroupsListViewModelPresentationDelegate() = default;
  virtual void groupsListViewModelWantsRefresh(LVMConcreteClassSessionSidebarGroupsListViewModel& list) = 0;
};

class LVMConcreteClassSessionSidebarGroupsListViewModel
    : public PFObject,
      public PFObservable,
      public LVMConcreteClassSessionSidebarGroupsListGroupViewModelDelegate {
 public:
  static std::shared_ptr<LVMConcreteClassSessionSidebarGroupsListViewModel> viewModelWithGroupsViewModel(
      std::shared_ptr<LVMConcreteGroupsViewModel> groupsViewModel);
  explicit LVMConcreteClassSessionSidebarGroupsListViewModel(
      std::shared_ptr<LVMConcreteGroupsViewModel> groupsViewModel);
  ~LVMConcreteClassSessionSidebarGroupsListViewModel() override;

  const std::shared_ptr<LVMConcreteGroupsViewModel>& groupsViewModel() const { return groupsViewModel_; }
  void setDelegate(std::weak_ptr<LVMConcreteClassSessionSidebarGroupsListViewModelDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  void setPresentationDelegate(std::weak_ptr<LVMClassSessionSidebarGroupsListViewModelPresentationDelegate> delegate) {
    presentationDelegate_ = std::move(delegate);
  }

  // Status, apps, own groups.
  std::vector<LVMSidebarGroupsSectionRef> sections() const {
    return {statusSection_, appsSection_, customGroupsSection_};
  }
  const LVMSidebarGroupsSectionRef& statusSection() const { return statusSection_; }
  const LVMSidebarGroupsSectionRef& appsSection() const { return appsSection_; }
  const LVMSidebarGroupsSectionRef& customGroupsSection() const { return customGroupsSection_; }
  LVMSidebarGroupRowRef rowWithIdentifier(const std::string& identifier) const;

  bool isEditing() const { return editing_; }
  bool isCompact() const { return compact_; }
  void setCompact(bool compact) { compact_ = compact; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isEditingSelectedGroup() const { return editingSelectedGroup_; }
  void setEditingSelectedGroup(bool editing);
  void updateCourseName(const std::string& name);

  // Own groups only; every row of the section gets its new position as rank.
  void moveGroupAtIndex(std::size_t from, std::size_t to);
  void toggleGroupEditing();
  void dismissSidebar();
  void createNewGroup();
  const std::shared_ptr<LVMConcreteButtonViewModel>& createGroupButton();
  // The app's name above the list; none on the desktop build, where the
  // window's title bar already names it.
  std::optional<std::string> title() const;
  const std::shared_ptr<LVMNavigationToolbarButtonItemViewModel>& editItem();
  const std::shared_ptr<LVMNavigationToolbarButtonItemViewModel>& doneItem();

  // LVMConcreteClassSessionSidebarGroupsListGroupViewModelDelegate.
  void sidebarGroupViewModelWantsRename(LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row) override;
  void sidebarGroupViewModelWantsEdit(LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row) override;
  void sidebarGroupViewModelWantsDelete(LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row,
                                        std::function<void()> completion) override;
  void sidebarGroupViewModelWasSelected(LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row) override;
  void sidebarGroupViewModelWantsShareURLs(LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row,
                                           const std::vector<std::string>& urls) override;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void start();
  void updateGroups();
  void rebuildExposedSections();
  std::vector<LVMSidebarGroupRowRef> visibleStatusGroups() const;
  bool isGroupSelected(const LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row) const;
  bool isGroupEnabled(const LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row) const;
  void updateSelectedGroup();
  void updateEnabledGroups();
  template <class Call>
  void tellDelegate(Call call);
  // The Edit or Done item: both switch edit mode.
  std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> makeEditingItem(std::string identifier, std::string title);

  std::shared_ptr<LVMConcreteGroupsViewModel> groupsViewModel_;
  std::weak_ptr<LVMConcreteClassSessionSidebarGroupsListViewModelDelegate> delegate_;
  std::weak_ptr<LVMClassSessionSidebarGroupsListViewModelPresentationDelegate> presentationDelegate_;
  bool compact_ = false;
  bool enabled_ = false;
  bool editingSelectedGroup_ = false;
  bool editing_ = false;
  // One row per group identifier, kept while the group is listed.
  std::map<std::string, LVMSidebarGroupRowRef> allGroups_;
  std::shared_ptr<LVMConcreteButtonViewModel> createGroupButton_;
  std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> editItem_;
  std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> doneItem_;
  LVMSidebarGroupsSectionRef statusSection_;
  LVMSidebarGroupsSectionRef appsSection_;
  LVMSidebarGroupsSectionRef customGroupsSection_;
  std::vector<PFCancelableRef> observations_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
