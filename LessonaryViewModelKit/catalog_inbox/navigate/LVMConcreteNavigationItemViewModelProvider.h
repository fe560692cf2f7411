#pragma once
// The root of the Navigate picker's tree: the "Brovia" bookmarks root and
// one root per app that publishes progress contexts, kept in title order
// (an app published again replaces its node in place; roots are never
// removed). The books source is observed too, but its books stay out of the
// picker (they reach teachers through the book cache). Every change inside
// the tree is posted as LVMNavigationItemViewModelDidChangeNotification with
// the provider as object, the change kind and the index path of the changed
// node. App roots look for their icons on the devices of `classMembers`
// through `daemonProxy`. Observable: "children" and "hasChildren". Main
// thread.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMNavigationItemViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "platform/foundation/PFObservable.h"

class LVMBookmarkProviding;
class LVMBookProviding;
class LVMGradekitApplicationProviding;
class MXKClassMember;
class MXKMentorixDaemonProxy;

extern const char* const LVMNavigationItemViewModelDidChangeNotification;
extern const char* const LVMNavigationItemViewModelChangeKey;
extern const char* const LVMNavigationItemViewModelPathKey;

class LVMConcreteNavigationItemViewModelProvider : public PFObject, public PFObservable, public LVMNavigationItemParent {
 public:
  using ClassMembers = std::vector<std::shared_ptr<MXKClassMember>>;
  struct Sources {
    std::shared_ptr<LVMBookmarkProviding> bookmarkProvider;
    std::shared_ptr<LVMBookProviding> bookProvider;
    std::shared_ptr<LVMGradekitApplicationProviding> gradekitApplicationProvider;
  };
  // Any source may be empty (the tree then has nothing from it; the
  // "Brovia" root is there all the same).
  static std::shared_ptr<LVMConcreteNavigationItemViewModelProvider> make(
      Sources sources, ClassMembers classMembers = {}, std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy = nullptr);
  LVMConcreteNavigationItemViewModelProvider(Sources sources, ClassMembers classMembers,
                                             std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy)
      : sources_(std::move(sources)), classMembers_(std::move(classMembers)), daemonProxy_(std::move(daemonProxy)) {}

  const std::shared_ptr<LVMBookmarkProviding>& bookmarkProvider() const { return sources_.bookmarkProvider; }
  const std::shared_ptr<LVMBookProviding>& bookProvider() const { return sources_.bookProvider; }
  const std::shared_ptr<LVMGradekitApplicationProviding>& gradekitApplicationProvider() const {
    return sources_.gradekitApplicationProvider;
  }
  const ClassMembers& classMembers() const { return classMembers_; }
  const std::shared_ptr<MXKMentorixDaemonProxy>& daemonProxy() const { return daemonProxy_; }

  // When the teacher selects an item: a book with chapters not loaded yet
  // loads them from the books source; anything else carries its children
  // from the start and is left alone.
  void fetchChildrenForItemIfNeeded(const LVMNavigationItemRef& item);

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

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void start();
  void updateBookmarks();
  void updateBooks();
  void updateGradekitApplications();

  Sources sources_;
  ClassMembers classMembers_;
  std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy_;
  LVMNavigationItemRef bookmarkRoot_;
  std::vector<LVMNavigationItemRef> children_;
  PFCancelableRef bookmarkObservation_, bookObservation_, gradekitObservation_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
