#pragma once
// The rows and sections of the class-session sidebar's groups list. A row
// wraps one group view model and shows its picture, name and member count;
// choosing, editing, renaming, duplicating, deleting and sharing to it go to
// the list (its delegate). A section is its own header. Observable: every
// value of a row (observableKeys() in the .cpp lists each with what it is
// computed from); a section's "groupItems" and "title" (its own list).
// Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMButtonViewModel.h"
#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupViewModel.h"

class LVMConcreteClassSessionSidebarGroupsListGroupViewModel;
class LVMConcreteContextMenuViewModel;

class LVMConcreteClassSessionSidebarGroupsListGroupViewModelDelegate {
 public:
  virtual ~LVMConcreteClassSessionSidebarGroupsListGroupViewModelDelegate() = default;
  virtual void sidebarGroupViewModelWantsRename(LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row) = 0;
  virtual void sidebarGroupViewModelWantsEdit(LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row) = 0;
  virtual void sidebarGroupViewModelWantsDelete(LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row,
                                                std::function<void()> completion) = 0;
  virtual void sidebarGroupViewModelWasSelected(LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row) = 0;
  virtual void sidebarGroupViewModelWantsShareURLs(LVMConcreteClassSessionSidebarGroupsListGroupViewModel& row,
                                                   const std::vector<std::string>& urls) = 0;
};

class LVMConcreteClassSessionSidebarGroupsListGroupViewModel : public PFObject, public PFObservable {
 public:
  static constexpr std::int64_t itemType = 1;

  explicit LVMConcreteClassSessionSidebarGroupsListGroupViewModel(LVMConcreteGroupViewModelRef groupViewModel);

  const LVMConcreteGroupViewModelRef& groupViewModel() const { return group_; }
  void setDelegate(std::weak_ptr<LVMConcreteClassSessionSidebarGroupsListGroupViewModelDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::string& identifier() const { return group_->groupIdentifier(); }
  const std::string& title() const { return group_->groupName(); }
  const std::shared_ptr<MXKImage>& icon() const { return group_->groupImage(); }
  std::string sideDetailText() const;
  bool isModifiable() const { return group_->isTeacherCreatedGroup(); }
  bool isMenuInteractionEnabled() const;
  bool isDropInteractionEnabled() const { return enabled_ && group_->groupCount() > 0; }
  bool isDeskonAppGroup() const;
  double iconMagnificationFactor() const;

  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isBeingEdited() const { return beingEdited_; }
  void setBeingEdited(bool beingEdited);

  void select();
  void edit();
  void duplicate();
  void rename();
  void deleteWithCompletion(std::function<void()> completion);
  void shareURLs(const std::vector<std::string>& urls);
  void updateWithDisplayRank(std::int64_t rank) { group_->updateGroupWithDisplayRank(rank); }
  // "Delete", which deletes the group.
  const std::shared_ptr<LVMConcreteButtonViewModel>& deleteButton();
  // The row's context menu, one section: Edit, Duplicate, Rename and the
  // delete button's (destructive) entry. Made on first read.
  const std::shared_ptr<LVMConcreteContextMenuViewModel>& editMenu();

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override { return group_->hash(); }
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  LVMConcreteGroupViewModelRef group_;
  std::weak_ptr<LVMConcreteClassSessionSidebarGroupsListGroupViewModelDelegate> delegate_;
  bool selected_ = false;
  bool enabled_ = false;
  bool beingEdited_ = false;
  void selectDeleteButton();

  std::shared_ptr<LVMConcreteButtonViewModel> deleteButton_;
  std::shared_ptr<LVMConcreteContextMenuViewModel> editMenu_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

using LVMSidebarGroupRowRef = std::shared_ptr<LVMConcreteClassSessionSidebarGroupsListGroupViewModel>;

class LVMConcreteClassSessionSidebarGroupsListSectionViewModel : public PFObject, public PFObservable {
 public:
  static constexpr std::int64_t itemType = 0;

  // A new random identifier, no rows.
  explicit LVMConcreteClassSessionSidebarGroupsListSectionViewModel(std::optional<std::string> title);

  const std::vector<LVMSidebarGroupRowRef>& groupItems() const { return items_; }
  // Announced only when not `silently` and the rows differ.
  void updateGroupItems(std::vector<LVMSidebarGroupRowRef> items, bool silently);
  const std::optional<std::string>& title() const { return title_; }
  void updateTitle(std::optional<std::string> title);
  const std::optional<std::string>& identifier() const { return identifier_; }

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  std::optional<std::string> identifier_;
  std::optional<std::string> title_;
  std::vector<LVMSidebarGroupRowRef> items_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

using LVMSidebarGroupsSectionRef = std::shared_ptr<LVMConcreteClassSessionSidebarGroupsListSectionViewModel>;
