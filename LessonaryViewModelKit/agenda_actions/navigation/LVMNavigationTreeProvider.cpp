/*
 * Builds a sorted list of app nodes and fills in the levels below a node when fetchChildren is
 * called on it. The provider merges local applications with reported Gradekit ones and publishes a
 * new top list on each rebuild. A node publishes its children as groups: some at once from data it
 * already holds, others when a background operation finishes. Nodes and provider must be owned by
 * shared pointers, because children link to their parent and callbacks take weak pointers to the
 * object they update.
 */
#include "LessonaryViewModelKit/agenda_actions/navigation/LVMNavigationTreeProvider.h"

#include <algorithm>

#include "LessonaryViewModelKit/catalog_inbox/books/LVMBookCache.h"
#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitEnabledApplication.h"
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMBroviaBookmarkProvider.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "MentorixKit/apps_sharing/MXKLocalApplicationProvider.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "platform/foundation/PFKeyValueChange.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/books/LSKBooksService.h"
#include "platform/lessonarykit/requests/LSKFetchBooksRequest.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Book", "Book"}, {"Content", "Content"}});

namespace {

constexpr const char* kTypeName = "LVMNavigationTreeProvider";

using Items = std::vector<std::shared_ptr<MXKShareableItem>>;

// Copies the chapter and, by recursion, its whole subtree in order; null subchapters are dropped.
MXKShareableChapter shareableChapter(const LSKChapter& chapter) {
  MXKShareableChapter shareable{chapter.title(), chapter.webURL(), {}};
  for (const auto& sub : chapter.subchapters())
    if (sub) shareable.subchapters.push_back(shareableChapter(*sub));
  return shareable;
}

// The node's target callback, run while the node lives.
template <class Step>
void whenFinished(KXTOperation& operation, LVMNavigationTreeProvider::TreeNode& node, Step step) {
  // The callback captures a weak pointer, so a finish that comes after the node has gone runs no
  // step. The step is a member function of the node, called with the finished operation.
  auto weak = node.weakAs<LVMNavigationTreeProvider::TreeNode>();
  operation.addTargetSelectorForOperationEvents(
      node.sharedAs<LVMNavigationTreeProvider::TreeNode>(),
      [weak, step](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) ((*self).*step)(finished);
      },
      KXTOperationEventFinished);
}

}  // namespace

// MARK: - Context items

LVMGradekitNavigationItem::LVMGradekitNavigationItem(LVMGradekitShareableItem& context) : path_(context.path()) {
  // A context without a title has no name (it cannot be chosen).
  if (auto name = context.name(); !name.empty()) setName(std::move(name));
  setDetail(context.detail());
  setImage(context.image());
  setWebURL(context.webURL());
  setApplicationBundleIdentifier(context.applicationBundleIdentifier());
  // The whole context subtree is converted here, in the constructor. Null contexts are dropped, so
  // a context whose sub items are all null ends up with none and counts as a leaf.
  Items subItems;
  for (const auto& sub : context.subItems())
    if (sub) subItems.push_back(std::make_shared<LVMGradekitNavigationItem>(*sub));
  setSubItems(std::move(subItems));
}

// MARK: - Nodes

LVMNavigationTreeProvider::TreeNode::TreeNode(NavigableApp app) : app_(std::move(app)) {}

// An item node leaves app_ empty; its application is found through the parent.
LVMNavigationTreeProvider::TreeNode::TreeNode(std::shared_ptr<MXKShareableItem> item,
                                              const std::shared_ptr<TreeNode>& parent)
    : parent_(parent), item_(std::move(item)) {}

const std::string& LVMNavigationTreeProvider::TreeNode::bookTitle() {
  static LVMOncePerProcess<std::string> text([] {
    return LVMLocalizedString("Book", "Title for books submenu where user can select a specific book to navigate to.");
  });
  return text.value();
}

const std::string& LVMNavigationTreeProvider::TreeNode::bookSubtitle() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Content", "Title for menu that displays book content (e.g. chapters)."); });
  return text.value();
}

// A book needs a local file path as well as a Books bundle identifier; without the path the item
// is treated like any other and isLeaf looks at its sub items.
bool LVMNavigationTreeProvider::TreeNode::isBook() const {
  return item_ && item_->applicationBundleIdentifier() && MXKIsBooksBundleIdentifier(*item_->applicationBundleIdentifier()) &&
         item_->localFilePath().has_value();
}

bool LVMNavigationTreeProvider::TreeNode::isLeaf() const {
  if (!item_) return true;
  // A book node gets a child that holds the same item, standing for the book as a whole. That
  // child has a book as parent and is therefore a leaf; without this rule the book could be opened
  // inside itself without end.
  if (isBook()) return parent() && parent()->isBook();
  return item_->subItems().empty();
}

// Gives the name of the nearest book, starting with the node itself: a chapter finds its book one
// or more levels up, and a branch without a book gives none.
std::optional<std::string> LVMNavigationTreeProvider::TreeNode::bookName() const {
  if (isBook()) return item_->name();
  if (auto up = parent()) return up->bookName();
  return std::nullopt;
}

// Climbs to the topmost node and gives its application; null when that node has no app.
MXKApplicationRef LVMNavigationTreeProvider::TreeNode::parentApp() const {
  if (auto up = parent()) return up->parentApp();
  return app_ ? app_->app : nullptr;
}

// Makes one group whose nodes have this node as parent. Null items are skipped, so the group may
// be shorter than the list, or empty.
LVMNavigationTreeProvider::TreeNodes LVMNavigationTreeProvider::TreeNode::childNodes(const Items& items,
                                                                                     std::optional<std::string> title) {
  TreeNodes group{std::move(title), {}};
  auto self = sharedAs<TreeNode>();
  for (const auto& item : items)
    if (item) group.nodes.push_back(std::make_shared<TreeNode>(item, self));
  return group;
}

void LVMNavigationTreeProvider::TreeNode::setBooksFromCache() {
  const auto& books = LVMBookCache::sharedCache()->books();
  // Replaces all groups. While the cache has no list yet, this publishes one empty group.
  children_.set({childNodes(books.value_or(Items{}), std::nullopt)});
}

// Each path that publishes replaces the earlier groups, so the call may be repeated. The app is
// looked at first, then the item.
void LVMNavigationTreeProvider::TreeNode::fetchChildren() {
  if (app_) {
    const std::string& bundleIdentifier = app_->app ? app_->app->bundleIdentifier() : std::string();
    if (MXKIsBroviaBundleIdentifier(bundleIdentifier)) {
      // Nothing is published for this app until the operation finishes, so until then the node
      // keeps the children it had.
      auto operation = std::make_shared<LVMFetchBroviaBookmarksOperation>();
      whenFinished(*operation, *this, &TreeNode::fetchBroviaBookmarksOperationDidFinish);
      KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    } else if (MXKIsBooksBundleIdentifier(bundleIdentifier)) {
      // Shows the cached books at once, then reads the cache again when its update completes.
      setBooksFromCache();
      LVMBookCache::sharedCache()->updateWithCompletion([weak = weakAs<TreeNode>()] {
        if (auto self = weak.lock()) self->setBooksFromCache();
      });
    } else {
      // The items come with the app from updateTree. A local application is given none there, so
      // it publishes one empty group.
      children_.set({childNodes(app_->items, std::nullopt)});
    }
    return;
  }
  if (!item_) {
    lvm_lessonaryGeneral().fault("%s- Tree was initiated without an app or shareable item.  One of these is required",
                                 kTypeName);
    return;
  }
  if (isBook()) {
    // Must leave exactly one group before the chapters are requested:
    // fetchChaptersOperationDidFinish adds its own only when it finds one.
    children_.set({childNodes({item_}, bookTitle())});
    fetchBookChapters(*item_);
    return;
  }
  children_.set({childNodes(item_->subItems(), std::nullopt)});
}

void LVMNavigationTreeProvider::TreeNode::fetchBookChapters(const MXKShareableItem& book) {
  // Without a web address there is nothing to identify the book by, so it keeps just its "Book"
  // group.
  if (!book.webURL()) return;
  auto request = std::make_shared<LSKFetchChaptersRequest>();
  request->setPath(book.localFilePath());
  const std::string host = book.webURL()->host();
  // The book is identified by parts of its address: with host "h" and last path component "42",
  // the type is "h" and the identifier "42". An empty host leaves the type unset.
  request->setIdentifierType(host.empty() ? std::nullopt : std::optional<std::string>(host));
  request->setIdentifier(book.webURL()->lastPathComponent());
  auto operation = std::make_shared<LSKFetchChaptersFromBooksServiceOperation>(request);
  whenFinished(*operation, *this, &TreeNode::fetchChaptersOperationDidFinish);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void LVMNavigationTreeProvider::TreeNode::fetchBroviaBookmarksOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  if (const auto& error = operation->error()) {
    lvm_lessonaryGeneral().error("%s- error fetching brovia bookmarks: %s", kTypeName, error->localizedDescription());
    // After an error or an unexpected result, the children stay as they were.
    return;
  }
  auto bookmarks = std::dynamic_pointer_cast<LVMBookmarkList>(operation->resultObject());
  if (!bookmarks) {
    lvm_lessonaryGeneral().error("%s- failure to cast brovia bookmarks to shareable items.", kTypeName);
    return;
  }
  children_.set({childNodes(bookmarks->shareableItems(), std::nullopt)});
}

void LVMNavigationTreeProvider::TreeNode::fetchChaptersOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  if (const auto& error = operation->error()) {
    lvm_lessonaryGeneral().error("%s- error fetching chapters: %s", kTypeName, error->localizedDescription());
    // The "Book" group set by fetchChildren remains, so the book as a whole can still be chosen.
    return;
  }
  auto result = std::dynamic_pointer_cast<LSKFetchChaptersResultObject>(operation->resultObject());
  if (!result) return;
  Items chapters;
  for (const auto& chapter : result->chapters()) {
    if (!chapter) continue;
    const auto shareable = shareableChapter(*chapter);
    chapters.push_back(std::make_shared<MXKShareableItem>(&shareable));
  }
  // Only beside the node's own "Book" group: a late or repeated completion
  // never adds a second "Content" group.
  if (children().size() != 1) return;
  // Works on a copy and sets it whole, so subscribers get both groups in one value. The nodes of
  // the "Book" group are kept, not made again.
  auto groups = children();
  groups.push_back(childNodes(chapters, bookSubtitle()));
  children_.set(std::move(groups));
}

// MARK: - Provider

std::shared_ptr<LVMNavigationTreeProvider> LVMNavigationTreeProvider::make(Sources sources) {
  auto provider = std::make_shared<LVMNavigationTreeProvider>();
  // Set before updateTree, which calls localApplications without checking it; the default below
  // fills it when the caller gave none.
  provider->sources_ = std::move(sources);
  if (!provider->sources_.localApplications)
    provider->sources_.localApplications = [] { return MXKLocalApplicationProvider::navigableApplicationProvider()->applications(); };
  // Publishes the local applications before the Gradekit provider is made or observed, so the
  // first tree does not wait for it.
  provider->updateTree();
  if (!provider->sources_.gradekitApplicationProvider)
    provider->sources_.gradekitApplicationProvider = LVMGradekitApplicationProvider::make();
  provider->observeAppProvider();
  return provider;
}

LVMNavigationTreeProvider::~LVMNavigationTreeProvider() {
  // The observation is unset on a provider that was not created through make().
  if (gradekitApplicationsObservation_) gradekitApplicationsObservation_->cancel();
}

// Builds every node anew, so nodes of an earlier tree are no longer part of this one; a menu
// opened from such a node keeps following that node. Local applications are asked for again on
// each rebuild.
void LVMNavigationTreeProvider::updateTree() {
  std::vector<NavigableApp> apps;
  for (const auto& app : sources_.localApplications())
    if (app) apps.push_back(NavigableApp{app, true, {}});
  for (const auto& gradekit : gradekitApplications_) {
    Items items;
    for (const auto& context : gradekit->gradekitShareableItems())
      if (context) items.push_back(std::make_shared<LVMGradekitNavigationItem>(*context));
    // Worked out before the items are moved into the app on the next line.
    const bool hasSubItems = !items.empty();
    apps.push_back(NavigableApp{gradekit->application(), hasSubItems, std::move(items)});
  }
  // Stable, so apps whose names compare equal keep their order of insertion, local before
  // Gradekit. The comparison reads each application unchecked; the null test above and the filter
  // in gradekitApplicationsChanged ensure it is there.
  std::stable_sort(apps.begin(), apps.end(), [](const NavigableApp& a, const NavigableApp& b) {
    return PFLocalizedStandardCompare(a.app->name(), b.app->name()) == PFComparisonResult::Ascending;
  });
  TreeNodes top;
  for (auto& app : apps) top.nodes.push_back(std::make_shared<TreeNode>(std::move(app)));
  tree_.set(std::move(top));
}

void LVMNavigationTreeProvider::observeAppProvider() {
  // The provider keeps the observation as a member, so the callback holds it weakly and does
  // nothing once it has gone.
  auto weak = weakAs<LVMNavigationTreeProvider>();
  // New values only: the provider's cached list shows with its next report.
  gradekitApplicationsObservation_ = sources_.gradekitApplicationProvider->observable().addObserver(
      "gradekitApplications", PFKeyValueObservingOptionNew, [weak](const PFKeyValueChange&) {
        if (auto self = weak.lock()) self->gradekitApplicationsChanged();
      });
}

void LVMNavigationTreeProvider::gradekitApplicationsChanged() {
  const auto& excluded = LVMConcreteGradekitEnabledApplication::excludedBundleIdentifiers();
  std::vector<std::shared_ptr<LVMGradekitEnabledApplication>> kept;
  // Drops null entries, entries without an application and excluded identifiers. updateTree and
  // the comparison below rely on the first two.
  for (const auto& application : sources_.gradekitApplicationProvider->gradekitApplications())
    if (application && application->application() && !excluded.count(application->application()->bundleIdentifier()))
      kept.push_back(application);
  // Compares identifiers in order, and lists of different length are unequal: going from A, B to
  // B, A or to A alone rebuilds the tree, while A, B again does not. It must run before the stored
  // list is overwritten.
  const bool same = std::equal(kept.begin(), kept.end(), gradekitApplications_.begin(), gradekitApplications_.end(),
                               [](const auto& a, const auto& b) {
                                 return a->application()->bundleIdentifier() == b->application()->bundleIdentifier();
                               });
  // Stored even when the identifiers match, so a later rebuild reads the newest application
  // objects.
  gradekitApplications_ = std::move(kept);
  if (!same) updateTree();
}
