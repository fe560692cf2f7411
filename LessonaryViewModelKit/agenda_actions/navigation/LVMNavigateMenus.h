#pragma once
// The navigate action's inspector row and the chain of menus that walks the
// navigation tree: the top menu lists the apps (and owns the tree), each
// deeper menu one level of a node's content, following the node while it
// is shown. Choosing an app or a content row that is no leaf opens the next
// menu; choosing a leaf gives the place as navigable-app metadata (nothing
// when the branch has no app or the item no bundle identifier or name).
// The action view model shows the menus and builds the action from the
// metadata (lvm_navigateMenuChoice says which). Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/navigation/LVMNavigableAppMetadata.h"
#include "LessonaryViewModelKit/agenda_actions/navigation/LVMNavigationTreeProvider.h"
#include "LessonaryViewModelKit/agenda_actions/rows/LVMNavigableDetailViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuViewModel.h"
#include "platform/publish/AnyCancellable.h"

// The place of a chosen leaf; none when something it needs is missing.
std::optional<LVMNavigableAppMetadata> lvm_navigableAppMetadataForLeaf(const LVMNavigationTreeProvider::TreeNode& node);

// The inspector row of a navigate action: the app and the place.
class LVMActionNavigateViewModel : public LVMNavigableDetailViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMActionNavigateViewModel(LVMNavigableAppMetadata navigableAppMetadata);
  const LVMNavigableAppMetadata& navigableAppMetadata() const { return navigableAppMetadata_; }

 private:
  LVMNavigableAppMetadata navigableAppMetadata_;
};

// An app of the top menu.
class LVMActionMenuNavigateAppSecondaryMenuItemViewModel : public LVMSecondaryMenuItemViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMActionMenuNavigateAppSecondaryMenuItemViewModel(std::shared_ptr<LVMNavigationTreeProvider::TreeNode> node);
  const std::shared_ptr<LVMNavigationTreeProvider::TreeNode>& node() const { return node_; }
  const LVMNavigationTreeProvider::NavigableApp& navigableApp() const { return *node_->app(); }

 private:
  std::shared_ptr<LVMNavigationTreeProvider::TreeNode> node_;
};

// A content row below the top; whether it was a leaf is read when made.
class LVMActionMenuNavigateShareableSecondaryMenuItemViewModel : public LVMSecondaryMenuItemViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMActionMenuNavigateShareableSecondaryMenuItemViewModel(
      std::shared_ptr<LVMNavigationTreeProvider::TreeNode> node);
  const std::shared_ptr<LVMNavigationTreeProvider::TreeNode>& node() const { return node_; }
  const std::shared_ptr<MXKShareableItem>& item() const { return node_->item(); }
  bool isLeaf() const { return isLeaf_; }

 private:
  std::shared_ptr<LVMNavigationTreeProvider::TreeNode> node_;
  bool isLeaf_;
};

class LVMActionNavigateAppSecondaryMenuViewModel : public LVMSecondaryMenuViewModel {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  using Node = LVMNavigationTreeProvider::TreeNode;

  // No node: the top menu of apps, with a tree of its own (made from
  // `sources`). A node: that node's children, fetched anew.
  static std::shared_ptr<LVMActionNavigateAppSecondaryMenuViewModel> make(std::shared_ptr<Node> parentNode,
                                                                          LVMNavigationTreeProvider::Sources sources = {});
  // Use make().
  explicit LVMActionNavigateAppSecondaryMenuViewModel(const std::shared_ptr<Node>& parentNode);

  // "Navigate", the app's name, or the item's name.
  static std::string titleFor(const Node* parentNode);
  static Sections navigableSection(const std::vector<LVMNavigationTreeProvider::TreeNodes>& groups);

  const std::shared_ptr<Node>& parentNode() const { return parentNode_; }
  // The top menu's tree, made on first read.
  const std::shared_ptr<LVMNavigationTreeProvider>& navTreeProvider();

 private:
  void configureSubscribers();

  std::vector<pub::AnyCancellable> subscriptions_;
  std::shared_ptr<Node> parentNode_;
  std::shared_ptr<LVMNavigationTreeProvider> navTreeProvider_;
  LVMNavigationTreeProvider::Sources sources_;
};

// What choosing `row` in a navigate menu means: the next menu to show, or
// the place chosen. None when the row is no navigate row, or a leaf without
// what a place needs.
struct LVMNavigateMenuChoice {
  std::shared_ptr<LVMActionNavigateAppSecondaryMenuViewModel> nextMenu;
  std::optional<LVMNavigableAppMetadata> chosen;
};
std::optional<LVMNavigateMenuChoice> lvm_navigateMenuChoice(const std::shared_ptr<LVMSecondaryMenuItemViewModel>& row);
