#pragma once
// The root of the Navigate picker's tree: the "Brovia" bookmarks root and
// one root per app that publishes progress contexts, kept in title order
// (an app published again replaces its node in place). Every change inside
// the tree is posted as LVMNavigationItemViewModelDidChangeNotification with
// the provider as object, the change kind and the index path of the changed
// node. Main thread.

#include <memory>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMNavigationItemViewModel.h"
#include "platform/foundation/PFObservable.h"

class LVMBookmarkProviding;
class LVMGradekitApplicationProviding;

extern const char* const LVMNavigationItemViewModelDidChangeNotification;
extern const char* const LVMNavigationItemViewModelChangeKey;
extern const char* const LVMNavigationItemViewModelPathKey;

class LVMConcreteNavigationItemViewModelProvider : public PFObject, public PFObservable, public LVMNavigationItemParent {
 public:
  // Either source may be empty (the tree then has no such roots).
  static std::shared_ptr<LVMConcreteNavigationItemViewModelProvider> make(
      std::shared_ptr<LVMBookmarkProviding> bookmarkProvider,
      std::shared_ptr<LVMGradekitApplicationProviding> gradekitApplicationProvider);
  LVMConcreteNavigationItemViewModelProvider(std::shared_ptr<LVMBookmarkProviding> bookmarkProvider,
                                             std::shared_ptr<LVMGradekitApplicationProviding> gradekitApplicationProvider)
      : bookmarkProvider_(std::move(bookmarkProvider)), gradekitApplicationProvider_(std::move(gradekitApplicationProvider)) {}

  bool hasChildren() const override { return !children_.empty(); }
  const std::vector<LVMNavigationItemRef>& children() const override { return children_; }
  void setChildren(std::vector<LVMNavigationItemRef> children);
  const LVMNavigationItemRef& bookmarkRoot() const { return bookmarkRoot_; }
  void childOfItemAtPathDidChange(const LVMConcreteNavigationItemViewModel& child, const PFIndexPath& path,
                                  LVMNavigationItemViewModelChange change) override;

  // Replaces the item of the same source app where it stands, or inserts
  // it in title order.
  static void insertNavigationItemViewModelInSortedMutableRootItems(const LVMNavigationItemRef& item,
                                                                   std::vector<LVMNavigationItemRef>& rootItems);

 private:
  void start();
  void updateBookmarks();
  void updateGradekitApplications();

  std::shared_ptr<LVMBookmarkProviding> bookmarkProvider_;
  std::shared_ptr<LVMGradekitApplicationProviding> gradekitApplicationProvider_;
  LVMNavigationItemRef bookmarkRoot_;
  PFCancelableRef bookmarkObservation_;
  std::vector<LVMNavigationItemRef> children_;
  PFCancelableRef gradekitObservation_;
};
