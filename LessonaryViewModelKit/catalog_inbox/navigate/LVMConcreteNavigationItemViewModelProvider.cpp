/*
 * Builds and keeps the root list of the Navigate picker from up to three observed sources. The
 * bookmark and app updates work on a copy of the list, add or replace roots in it and hand it to
 * setChildren(), which stores it, makes the provider the parent of the roots and tells observers.
 * Changes deeper in the tree climb from node to parent until they reach
 * childOfItemAtPathDidChange(), which completes the index path and posts the notification. The
 * observation callbacks hold the provider weakly and do nothing once it is gone.
 */
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMConcreteNavigationItemViewModelProvider.h"

#include <algorithm>

#include "LessonaryViewModelKit/catalog_inbox/books/LVMBooksProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMBroviaBookmarkProvider.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFStringServices.h"

const char* const LVMNavigationItemViewModelDidChangeNotification = "LVMNavigationItemViewModelDidChangeNotification";
const char* const LVMNavigationItemViewModelChangeKey = "LVMNavigationItemViewModelChangeKey";
const char* const LVMNavigationItemViewModelPathKey = "LVMNavigationItemViewModelPathKey";

LVM_LOCALIZED_TABLE("Localizable", {{"Brovia", "Brovia"}});

std::shared_ptr<LVMConcreteNavigationItemViewModelProvider> LVMConcreteNavigationItemViewModelProvider::make(
    Sources sources, ClassMembers classMembers, std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  auto provider = std::make_shared<LVMConcreteNavigationItemViewModelProvider>(std::move(sources), std::move(classMembers),
                                                                               std::move(daemonProxy));
  // start() has to wait until a shared_ptr owns the provider: the callbacks need a weak reference
  // to it and setChildren() hands a shared one to the roots, and a constructor can supply neither.
  provider->start();
  return provider;
}

void LVMConcreteNavigationItemViewModelProvider::start() {
  auto weak = weakAs<LVMConcreteNavigationItemViewModelProvider>();
  if (sources_.bookmarkProvider) {
    // The Initial option asks for a first call at registration, so bookmarks that arrived before
    // this provider existed are taken in as well.
    bookmarkObservation_ = sources_.bookmarkProvider->observable().addObserver(
        "bookmarks", PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew, [weak](const auto&) {
          if (auto self = weak.lock()) self->updateBookmarks();
        });
  } else {
    // Without a bookmark source no callback would ever run the update, and the "Brovia" root would
    // be missing from the tree.
    updateBookmarks();
  }
  if (sources_.bookProvider) {
    bookObservation_ = sources_.bookProvider->observable().addObserver(
        "books", PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew, [weak](const auto&) {
          if (auto self = weak.lock()) self->updateBooks();
        });
  }
  if (!sources_.gradekitApplicationProvider) return;
  gradekitObservation_ = sources_.gradekitApplicationProvider->observable().addObserver(
      "gradekitApplications", PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew, [weak](const auto&) {
        if (auto self = weak.lock()) self->updateGradekitApplications();
      });
}

void LVMConcreteNavigationItemViewModelProvider::setChildren(std::vector<LVMNavigationItemRef> children) {
  // The lists are compared by node identity, not by content. The same nodes in the same order end
  // here and observers hear nothing, while a rebuilt node with equal fields counts as a change.
  if (children == children_) return;
  willChangeValueForKey("children");
  children_ = std::move(children);
  std::shared_ptr<LVMNavigationItemParent> self = sharedAs<LVMConcreteNavigationItemViewModelProvider>();
  // Parents are set before didChangeValueForKey(), so an observer reacting to the new list finds
  // roots that can already report to this provider.
  for (const auto& child : children_) child->setParent(self);
  didChangeValueForKey("children");
}

const LVMObservableKeyTable& LVMConcreteNavigationItemViewModelProvider::observableKeys() {
  using Provider = LVMConcreteNavigationItemViewModelProvider;
  // setChildren() announces "children" alone. "hasChildren" is tied to it by this entry, and
  // another value derived from the list would need the same.
  static const LVMObservableKeyTable table = LVMObservableKeyList<Provider>()
                                                 .key("children", &Provider::children)
                                                 .key("hasChildren", &Provider::hasChildren, {"children"})
                                                 .done("LVMConcreteNavigationItemViewModelProvider");
  return table;
}

PFValue LVMConcreteNavigationItemViewModelProvider::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteNavigationItemViewModelProvider::keyPathsForValuesAffectingKey(
    std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

// The source bundle identifier is the identity of a root, so a second item of the same app takes
// the place of the first. `rootItems` must already be in title order, because the binary search
// relies on it. With Algebra, Brovia and Music in the list, a new Geometry goes to index 2, in
// front of Music; a new item whose title equals an existing one goes in front of that one.
void LVMConcreteNavigationItemViewModelProvider::insertNavigationItemViewModelInSortedMutableRootItems(
    const LVMNavigationItemRef& item, std::vector<LVMNavigationItemRef>& rootItems) {
  for (auto& existing : rootItems) {
    if (existing->sourceBundleIdentifier() == item->sourceBundleIdentifier()) {
      // The new node takes over the index of the old one, so the index paths of the other roots
      // stay as they were.
      existing = item;
      return;
    }
  }
  auto position = std::lower_bound(rootItems.begin(), rootItems.end(), item, [](const auto& a, const auto& b) {
    return PFLocalizedStandardCompare(a->title(), b->title()) == PFComparisonResult::Ascending;
  });
  rootItems.insert(position, item);
}

void LVMConcreteNavigationItemViewModelProvider::updateBookmarks() {
  // A copy, so that setChildren() can compare it with the old list; editing children_ directly
  // would make the two equal and leave observers untold.
  auto working = children_;
  // The root is made on the first update and kept. Later updates swap only its children, so
  // `working` still equals children_ and the setChildren() at the end returns early; the news then
  // travels through the root's own report.
  if (!bookmarkRoot_) {
    LVMConcreteNavigationItemViewModel::Fields fields;
    fields.title = LVMLocalizedString("Brovia", "");
    fields.iconBundleIdentifier = MXKBroviaCurrentPlatformBundleIdentifier();
    fields.sourceBundleIdentifier = MXKBroviaCurrentPlatformBundleIdentifier();
    fields.platform = static_cast<std::uint64_t>(MXKCurrentPlatform());
    bookmarkRoot_ = LVMConcreteNavigationItemViewModel::make(std::move(fields));
    insertNavigationItemViewModelInSortedMutableRootItems(bookmarkRoot_, working);
  }
  if (sources_.bookmarkProvider) {
    std::vector<LVMNavigationItemRef> nodes;
    for (const auto& bookmark : sources_.bookmarkProvider->bookmarks()) {
      if (bookmark) nodes.push_back(LVMConcreteNavigationItemViewModel::makeWithBookmark(*bookmark));
    }
    // A root already in the tree reports its new children (path: the root).
    bookmarkRoot_->setChildren(std::move(nodes));
  }
  setChildren(std::move(working));
}

void LVMConcreteNavigationItemViewModelProvider::updateBooks() {
  // The books are offered through the book cache of the agenda tree, never
  // as a root of this picker (the sample-data switch that would show them
  // is always off), so a new list changes nothing here.
}

// Each pass makes a fresh node for every app that gets through the filters, even an unchanged one,
// so setChildren() sees a new list and announces it whenever at least one app gets through.
void LVMConcreteNavigationItemViewModelProvider::updateGradekitApplications() {
  auto working = children_;
  const auto& excluded = LVMConcreteGradekitEnabledApplication::excludedBundleIdentifiers();
  for (const auto& application : sources_.gradekitApplicationProvider->gradekitApplications()) {
    // Entries without an application record have to be dropped here, since
    // makeWithGradekitApplication() asserts that both exist.
    if (!application || !application->application()) continue;
    if (excluded.contains(application->application()->bundleIdentifier())) continue;
    insertNavigationItemViewModelInSortedMutableRootItems(
        LVMConcreteGradekitNavigationItemViewModel::makeWithGradekitApplication(application, classMembers_, daemonProxy_),
        working);
  }
  setChildren(std::move(working));
}

void LVMConcreteNavigationItemViewModelProvider::fetchChildrenForItemIfNeeded(const LVMNavigationItemRef& item) {
  if (!item || !sources_.bookProvider) return;
  // Chapters are asked for only while the book claims children but holds none. Once they are in,
  // the second test fails and selecting the book again sends no new request.
  if (item->hasChildren() && item->children().empty() && item->isBook()) {
    item->fetchChaptersForItemWithProvider(*sources_.bookProvider);
  }
}

void LVMConcreteNavigationItemViewModelProvider::childOfItemAtPathDidChange(const LVMConcreteNavigationItemViewModel& child,
                                                                            const PFIndexPath& path,
                                                                            LVMNavigationItemViewModelChange change) {
  // A root that has been replaced is no longer found in children_, so a late report from it posts
  // nothing.
  for (std::size_t index = 0; index < children_.size(); ++index) {
    if (children_[index].get() != &child) continue;
    // The path arrives relative to the root, and the root's own index goes in front. A change at
    // {0, 1} below the root at index 2 is posted as {2, 0, 1}; a change of that root itself
    // arrives with an empty path and is posted as {2}.
    PFValue::Array indexes{static_cast<std::int64_t>(index)};
    for (auto i : path.indexes()) indexes.emplace_back(static_cast<std::int64_t>(i));
    PFNotificationCenter::defaultCenter().postNotificationName(
        LVMNavigationItemViewModelDidChangeNotification, sharedAs<LVMConcreteNavigationItemViewModelProvider>(),
        PFValue::Dictionary{{LVMNavigationItemViewModelChangeKey, static_cast<std::int64_t>(change)},
                            {LVMNavigationItemViewModelPathKey, PFValue(std::move(indexes))}});
    return;
  }
}
