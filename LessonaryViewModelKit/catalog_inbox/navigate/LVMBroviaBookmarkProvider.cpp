/*
 * Fetches Brovia bookmarks through a daemon request and turns them into shareable items. The
 * provider starts its one fetch when made and publishes the outcome as observable values:
 * bookmarks and then populated, or failure alone. The operation wraps a provider, watches
 * populated and failure, and ends with a bookmark list, the provider's error, a timeout or a
 * cancellation. Its steps run on the main thread.
 */
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMBroviaBookmarkProvider.h"

#include <cerrno>

#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationFetch.h"
#include "LessonaryViewModelKit/catalog_inbox/support/LVMCatalogOperationSteps.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/apps_sharing/MXKShareableItem.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKFetchBroviaBookmarksRequest.h"

std::shared_ptr<LVMBroviaBookmarkProvider> LVMBroviaBookmarkProvider::make() {
  // The fetch starts after make_shared returns, so a shared pointer already owns the provider when
  // its member is registered as the finish step.
  auto provider = std::make_shared<LVMBroviaBookmarkProvider>();
  provider->fetchBookmarks();
  return provider;
}

const LVMObservableKeyTable& LVMBroviaBookmarkProvider::observableKeys() {
  using Provider = LVMBroviaBookmarkProvider;
  // Each is set once, by the fetch's end.
  static const LVMObservableKeyTable table = LVMObservableKeyList<Provider>()
                                                 .key("bookmarks", &Provider::bookmarks)
                                                 .key("populated", &Provider::isPopulated)
                                                 .key("failure", &Provider::failure)
                                                 .done("LVMBroviaBookmarkProvider");
  return table;
}

PFValue LVMBroviaBookmarkProvider::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMBroviaBookmarkProvider::keyPathsForValuesAffectingKey(std::string_view key) const {
  // Reports the key to the table as observed; the empty set says that no key's value depends on
  // another.
  keys_.keyWillBeObserved(key);
  return {};
}

void LVMBroviaBookmarkProvider::fetchBookmarks() {
  const auto& sources = LVMGradekitApplicationSources::shared();
  std::shared_ptr<LSKRequestPerformingProtocol> daemon =
      sources.localDaemon ? sources.localDaemon() : MXKStudentDaemonProxy::sharedProxy();
  auto operation = daemon->operationForRequest(std::make_shared<LSKFetchBroviaBookmarksRequest>());
  // Registered before the operation is queued, so that even a fetch that ends at once reaches the
  // finish step.
  lvm_whenOperationFinished(*operation, *this, &LVMBroviaBookmarkProvider::fetchBookmarksOperationDidFinish);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void LVMBroviaBookmarkProvider::fetchBookmarksOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  auto result = std::dynamic_pointer_cast<LSKFetchBroviaBookmarksResultObject>(operation->resultObject());
  if (!result) {
    // A result of an unexpected type counts as a failure too; EBADMSG stands in when the operation
    // itself reports no error.
    PFErrorRef error = operation->error() ? operation->error() : PFError::posixError(EBADMSG);
    lvm_lessonaryGeneral().error("Error fetching Brovia Bookmarks: %{public}@", error->verboseDescription());
    willChangeValueForKey("failure");
    failure_ = error;
    didChangeValueForKey("failure");
    return;
  }
  // bookmarks is set before populated, because observers of populated read the list as soon as
  // they are told.
  willChangeValueForKey("bookmarks");
  bookmarks_ = result->bookmarks();
  // Null entries are dropped here because shareableItems dereferences each bookmark unchecked.
  std::erase(bookmarks_, nullptr);
  didChangeValueForKey("bookmarks");
  willChangeValueForKey("populated");
  populated_ = true;
  didChangeValueForKey("populated");
}

namespace {
// Copies the whole tree by recursion, skipping null children at each level, so a folder keeps its
// nested folders.
MXKShareableBookmark shareableBookmark(const LSKBookmark& bookmark) {
  MXKShareableBookmark shareable;
  shareable.name = bookmark.name();
  shareable.URL = bookmark.URL();
  shareable.isFolder = bookmark.isFolder();
  for (const auto& child : bookmark.children()) {
    if (child) shareable.children.push_back(shareableBookmark(*child));
  }
  return shareable;
}
}  // namespace

std::vector<std::shared_ptr<MXKShareableItem>> LVMBookmarkList::shareableItems() const {
  std::vector<std::shared_ptr<MXKShareableItem>> items;
  for (const auto& bookmark : bookmarks_) items.push_back(std::make_shared<MXKShareableItem>(shareableBookmark(*bookmark)));
  return items;
}

void LVMFetchBroviaBookmarksOperation::main() { lvm_postStepToMain(*this, &LVMFetchBroviaBookmarksOperation::run); }

void LVMFetchBroviaBookmarksOperation::run() {
  // Catches a cancel that came before this step ran; provider_ then stays null and nothing is
  // fetched.
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  provider_ = LVMBroviaBookmarkProvider::make();
  // The operation owns the observations and the timer, so a strong capture in their callbacks
  // would keep it alive in a cycle.
  auto weak = weakAs<LVMFetchBroviaBookmarksOperation>();
  auto check = [weak](const auto&) {
    if (auto self = weak.lock()) self->checkForBookmarks();
  };
  observation_ = provider_->addObserver("populated", PFKeyValueObservingOptionNew, check);
  failureObservation_ = provider_->addObserver("failure", PFKeyValueObservingOptionNew, check);
  timeout_ = PFRunLoop::main().scheduleTimer(timeoutSeconds_, [weak] {
    if (auto self = weak.lock()) self->endOperationWithError(PFError::posixError(ETIMEDOUT));
  });
  // Covers a fetch that ended inside make(), before the observers were added.
  checkForBookmarks();
}

// With neither outcome set it does nothing and waits for the next change or the timer. Otherwise
// the timer is dropped first, so it can't end the operation a second time.
void LVMFetchBroviaBookmarksOperation::checkForBookmarks() {
  if (provider_->isPopulated()) {
    timeout_.reset();
    return endOperationWithResultObject(std::make_shared<LVMBookmarkList>(provider_->bookmarks()));
  }
  if (provider_->failure()) {
    timeout_.reset();
    endOperationWithError(provider_->failure());
  }
}

void LVMFetchBroviaBookmarksOperation::didCancel() {
  auto weak = weakAs<LVMFetchBroviaBookmarksOperation>();
  PFDispatchMain([weak] {
    // Checked on the main thread, where run sets provider_. While it is null, run's own cancel
    // check ends the operation; afterwards this does, without waiting for the fetch.
    if (auto self = weak.lock(); self && self->provider_) self->endOperationWithError(lvm_catalogCancelledError());
  });
}
