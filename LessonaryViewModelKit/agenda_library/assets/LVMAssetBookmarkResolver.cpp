/*
 * Finds the local file of a cloud bookmark by querying for one path component after another.
 * resolve() looks up the asset's UUID in the cache, and createResult() makes a missing or outdated
 * result together with its walk, caches it and starts it. The walk hands an optional URL to
 * ResolutionResult::finish(), which has it validated on a background queue and answers the waiting
 * promises back on the main thread. The cache is shared by the main thread and the serial queue
 * under cacheMutex_, while the set of purgeable IDs is touched on the serial queue alone. Failed
 * outcomes enter that set, and refresh() works through it.
 */
#include "LessonaryViewModelKit/agenda_library/assets/LVMAssetBookmarkResolver.h"

#include <atomic>
#include <deque>

#include "LessonaryViewModelKit/foundation/uikit/support/LVMSerialQueue.h"
#include "MentorixKit/agenda_store/MXKFileSystemPrimitivesBookmarkAccess.h"
#include "MentorixKit/core/files/MXKFileMetadata.h"
#include "MentorixKit/core/files/MXKFileMetadataQuery.h"
#include "MentorixKit/core/files/MXKFileMetadataQueryCriteria.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/publish/Future.h"

namespace {

// The cloud scopes every step searches besides the folder found so far.
constexpr const char* kAccessibleUbiquitousExternalDocumentsScope =
    "NSMetadataQueryAccessibleUbiquitousExternalDocumentsScope";
constexpr const char* kUbiquitousDataScope = "NSMetadataQueryUbiquitousDataScope";

// The validation reads the file's attributes, off the main thread.
PFOperationQueue& validationQueue() {
  static const std::shared_ptr<PFOperationQueue> queue = [] {
    auto made = std::make_shared<PFOperationQueue>();
    made->setName("com.vorel.lessonary.metadataQueryBookmarkResolver.validation");
    made->setQualityOfService(PFOperation::QualityOfService::UserInitiated);
    return made;
  }();
  return *queue;
}

// Gives ("a", "b") for two components and () for none; used for the failure log.
std::string describeComponents(const std::deque<std::string>& components) {
  std::string text = "(";
  for (std::size_t index = 0; index < components.size(); ++index)
    text += (index ? ", \"" : "\"") + components[index] + "\"";
  return text + ")";
}

// Empty components are dropped: "/Agendas//Week 1/" gives "Agendas" and "Week 1", while "/" gives
// no component at all, which makes the walk fail at its first step.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> components;
  std::string component;
  for (char character : path) {
    if (character == '/') {
      if (!component.empty()) components.push_back(std::move(component));
      // A moved-from string has no specified content, so it is cleared before the next component
      // is collected.
      component.clear();
    } else {
      component.push_back(character);
    }
  }
  if (!component.empty()) components.push_back(std::move(component));
  return components;
}

}  // namespace

// One walk along a path: one query per component, one at a time; exactly
// one outcome, the URL of the item that matched the last component or none.
class LVMAssetBookmarkResolver::MetadataQueryResolver
    : public std::enable_shared_from_this<LVMAssetBookmarkResolver::MetadataQueryResolver> {
 public:
  using OutcomeHandler = std::function<void(const std::optional<PFURL>& url)>;

  // Starts no query: the handlers need weak_from_this(), which yields nothing until a shared_ptr
  // owns the walk. The owner calls searchCurrentDirectory() afterwards.
  MetadataQueryResolver(std::shared_ptr<MXKFileSystemPrimitives> fileSystem, PFURL directory,
                        const std::vector<std::string>& components, std::string debugIdentifier, double timeout,
                        OutcomeHandler onOutcome)
      : fileSystem_(std::move(fileSystem)),
        debugIdentifier_(std::move(debugIdentifier)),
        queryComponents_(components.begin(), components.end()),
        currentDirectory_(std::move(directory)),
        queryCriteria_(std::make_shared<MXKFileMetadataQueryCriteria>()),
        timeout_(timeout),
        onOutcome_(std::move(onOutcome)) {
    mxk_lessonaryAssetResolver().info("\t┌ %{public}s: %{public}s", debugIdentifier_, currentDirectory_.description());
  }

  // A walk dropped half way stops its query and timer without reporting an outcome.
  ~MetadataQueryResolver() { stopQuery(); }

  // Takes the next component and queries for it. For "Agendas/Week.pdf" the first query looks for
  // "Agendas" with the container as the current folder, the second for "Week.pdf" with the folder
  // just found. The list is empty here only if the path had no components, because
  // didFinishGathering() publishes instead of calling again after the last one.
  void searchCurrentDirectory() {
    PF_ASSERT_MAIN_THREAD();
    if (queryComponents_.empty()) {
      failed();
      return;
    }
    // Access is held for one folder at a time. A token that can't be had is no failure: the query
    // runs without it.
    accessToken_.reset();
    if (auto token = mxk_bookmarkAccessToken(fileSystem_, currentDirectory_)) accessToken_ = token.value();
    // A copy, because pop_front() destroys the element that a reference would point to.
    const std::string component = queryComponents_.front();
    queryComponents_.pop_front();
    predicateDescription_ = "kMDItemFSName == \"" + component + "\"";
    // The name must match exactly, including case. The predicate keeps its own copy of the
    // component because it is used after this call returns.
    queryCriteria_->setPredicate([component](const PFMetadataItem& item) { return item.name == component; });
    queryCriteria_->setSearchScopes({kAccessibleUbiquitousExternalDocumentsScope, kUbiquitousDataScope,
                                     MXKMetadataQueryUbiquitousDocumentsScope, currentDirectory_.path()});
    // Ends the previous step's query and timer, so the timeout counts anew for each component:
    // with 30 seconds and three components a walk can last up to about 90 seconds.
    stopQuery();
    outstandingQuery_ = fileSystem_->makeQueryForCriteria(queryCriteria_);
    if (!outstandingQuery_) {
      failed();
      return;
    }
    // The walk owns the query and the timer, so strong references in their handlers would form a
    // cycle. Locking also keeps the walk alive during the call, in which finish() drops the
    // result's reference to it.
    std::weak_ptr<MetadataQueryResolver> weak = weak_from_this();
    outstandingQuery_->setHandler([weak](const std::vector<std::shared_ptr<MXKFileMetadata>>& items) {
      if (auto self = weak.lock()) self->didFinishGathering(items);
    });
    // A query that never answers ends the walk as one that found nothing.
    timeoutTimer_ = PFRunLoop::main().scheduleTimer(timeout_, [weak] {
      if (auto self = weak.lock()) {
        mxk_lessonaryAssetResolver().error("Bookmark resolution query timed out: %{public}s", self->debugIdentifier_);
        self->failed();
      }
    });
    // Started last, so that the handler and the timer are in place before an answer can come.
    outstandingQuery_->resume();
  }

 private:
  // Ends one step: the item found becomes the next folder to search, or the outcome if no
  // component is left.
  void didFinishGathering(const std::vector<std::shared_ptr<MXKFileMetadata>>& items) {
    PF_ASSERT_MAIN_THREAD();
    if (outstandingQuery_) outstandingQuery_->suspend();
    if (timeoutTimer_) timeoutTimer_->cancel();
    // The first match wins. No match, a null item and an item without a URL all end the walk as a
    // failure.
    std::optional<PFURL> url = items.empty() || !items.front() ? std::nullopt : items.front()->url();
    if (!url) {
      failed();
      return;
    }
    if (queryComponents_.empty()) {
      mxk_lessonaryAssetResolver().info("\t└ %{public}s: %{public}s", debugIdentifier_, url->description());
      stopQuery();
      publish(url);
      return;
    }
    mxk_lessonaryAssetResolver().info("\t├ %{public}s: %{public}s", debugIdentifier_, url->description());
    currentDirectory_ = *url;
    searchCurrentDirectory();
  }

  // The component that failed is named by the predicate, as it has already left the list: if "B"
  // of "A/B/C" isn't found, the remaining components read ("C"). The predicate is missing only
  // when the path was empty.
  void failed() {
    mxk_lessonaryAssetResolver().error(
        "Failed bookmark resolution: %{public}s\n    failed at: \"%{public}s\",\n    Remaining components: %{public}s",
        predicateDescription_.empty() ? std::string("<missing predicate>") : predicateDescription_,
        currentDirectory_.description(), describeComponents(queryComponents_));
    stopQuery();
    publish(std::nullopt);
  }

  // Can be called repeatedly. The query is moved into a local first, so the member is already null
  // while the query is being suspended.
  void stopQuery() {
    if (timeoutTimer_) timeoutTimer_->cancel();
    timeoutTimer_.reset();
    if (auto query = std::move(outstandingQuery_)) query->suspend();
  }

  // At most once.
  void publish(const std::optional<PFURL>& url) {
    // Access to the folder ends before the handler runs, so the handler can't rely on it.
    accessToken_.reset();
    if (auto handler = std::move(onOutcome_)) handler(url);
  }

  std::shared_ptr<MXKFileSystemPrimitives> fileSystem_;
  std::string debugIdentifier_;
  // The components still to be queried, the next one in front.
  std::deque<std::string> queryComponents_;
  PFURL currentDirectory_;
  std::shared_ptr<pub::AnyCancellable> accessToken_;
  // One criteria object serves the whole walk; each step overwrites its predicate and scopes.
  std::shared_ptr<MXKFileMetadataQueryCriteria> queryCriteria_;
  std::string predicateDescription_;
  std::shared_ptr<MXKFileMetadataQuery> outstandingQuery_;
  double timeout_;
  PFCancelableRef timeoutTimer_;
  OutcomeHandler onOutcome_;
};

// One asset's outcome and the callers waiting for it. Main thread, except
// the fruitless flag, which the purge reads on the resolver's queue.
class LVMAssetBookmarkResolver::ResolutionResult
    : public std::enable_shared_from_this<LVMAssetBookmarkResolver::ResolutionResult> {
 public:
  using Promise = std::function<void(const Outcome& outcome)>;

  ResolutionResult(PFUUID identifier, MXKUbiquityBookmark bookmark)
      : assetIdentifier(identifier), bookmark(std::move(bookmark)) {}

  // Compares the cloud part alone, so other changes to a bookmark keep the result. A bookmark
  // without a cloud part counts as stale too, and createResult() then refuses it.
  bool isStale(const MXKCrossPlatformBookmarkURL& other) const {
    return !(other.ubiquityBookmark() && *other.ubiquityBookmark() == bookmark);
  }

  // A finished result answers within this call. It remembers only a URL, not the kind of failure,
  // so an asset that first ended as invalidAsset gives later callers doesNotExist.
  void add(Promise promise, bool first = false) {
    PF_ASSERT_MAIN_THREAD();
    if (hasFinished) {
      if (itemURL) {
        promise(*itemURL);
      } else {
        promise(ResolutionError::doesNotExist);
      }
      return;
    }
    // The front place is for the bookkeeping of createResult(), which has to run before the
    // callers' promises, including those taken over from a stale result.
    promises.insert(first ? promises.begin() : promises.end(), std::move(promise));
  }

  // The completions still waiting, which a replacing result takes over.
  std::vector<Promise> takePendingPromises() { return std::exchange(promises, {}); }

  // The walk may end within the call (no query could be made), and its end
  // drops `search`: the call holds the walk itself.
  void start() {
    if (auto running = search) running->searchCurrentDirectory();
  }

  // The walk's outcome, on the main thread.
  void finish(const std::optional<PFURL>& url) {
    PF_ASSERT_MAIN_THREAD();
    search.reset();
    if (!url) {
      // Delivered on a later turn, as every outcome is.
      PFRunLoop::main().performBlock([self = shared_from_this()] { self->fulfill(ResolutionError::doesNotExist); });
      return;
    }
    // The blocks hold the result, so it survives being replaced in the cache meanwhile. In that
    // case it finishes with no promises left, as the new result has taken them.
    validationQueue().addOperationWithBlock([self = shared_from_this(), url = *url] {
      const bool valid = self->bookmark.validate(url);
      PFRunLoop::main().performBlock([self, url, valid] {
        if (!valid) {
          mxk_lessonaryAssetResolver().error("Invalid asset %{public}s:\n    %{public}s", self->bookmark.description(),
                                             url.path());
          self->fulfill(ResolutionError::invalidAsset);
          return;
        }
        // Set before fulfill(), which derives the fruitless flag from it.
        self->itemURL = url;
        self->fulfill(url);
      });
    });
  }

  void fulfill(const Outcome& outcome) {
    PF_ASSERT_MAIN_THREAD();
    // Set before the promises run: one that asks for the asset again is then answered at once by
    // add(), instead of joining a list that nobody serves any more.
    hasFinished = true;
    // True for both kinds of failure, and set before the bookkeeping promise queues the ID, so
    // refresh() finds the flag up to date when it meets that ID.
    fruitless = !itemURL.has_value();
    for (auto& promise : takePendingPromises()) promise(outcome);
  }

  const PFUUID assetIdentifier;
  // Holds a URL only after the validation has accepted it.
  std::optional<PFURL> itemURL;
  const MXKUbiquityBookmark bookmark;
  bool hasFinished = false;
  std::atomic<bool> fruitless{false};
  std::vector<Promise> promises;
  // Set while the walk runs and reset by finish().
  std::shared_ptr<MetadataQueryResolver> search;
};

std::string LVMAssetBookmarkResolver::rawValue(ResolutionError error) {
  switch (error) {
    case ResolutionError::doesNotExist:
      return "doesNotExist";
    case ResolutionError::invalidAsset:
      return "invalidAsset";
    case ResolutionError::invalidBookmark:
      return "invalidBookmark";
  }
  return "";
}

// Goes through rawValue(), so the spellings are kept in one place. A new error has to be added to
// this list as well, or its text gives nullopt.
std::optional<LVMAssetBookmarkResolver::ResolutionError> LVMAssetBookmarkResolver::resolutionErrorFromRawValue(
    std::string_view raw) {
  for (auto error : {ResolutionError::doesNotExist, ResolutionError::invalidAsset, ResolutionError::invalidBookmark})
    if (rawValue(error) == raw) return error;
  return std::nullopt;
}

// One queue for all resolvers of the process. Being serial, it lets purgeableAssetIDs_ do without
// a lock.
PFOperationQueue& LVMAssetBookmarkResolver::operationQueue() {
  static const std::shared_ptr<PFOperationQueue> queue = lvm_makeSerialQueue("com.vorel.lessonary.metadataQueryBookmarkResolver");
  return *queue;
}

LVMAssetBookmarkResolver::LVMAssetBookmarkResolver(std::shared_ptr<MXKFileSystemPrimitives> fileSystem,
                                                   double queryTimeout)
    : fileSystem_(fileSystem ? std::move(fileSystem) : MXK::P()->fileSystem()), queryTimeout_(queryTimeout) {}

LVMAssetBookmarkResolver::~LVMAssetBookmarkResolver() = default;

// Returns a shared reference, so the result stays valid after the lock is released, even if it is
// replaced or purged.
std::shared_ptr<LVMAssetBookmarkResolver::ResolutionResult> LVMAssetBookmarkResolver::cachedResult(
    const PFUUID& identifier) const {
  std::lock_guard lock(cacheMutex_);
  auto found = cache_.find(identifier);
  return found == cache_.end() ? nullptr : found->second;
}

bool LVMAssetBookmarkResolver::hasCachedResult(const PFUUID& assetIdentifier) const {
  return cachedResult(assetIdentifier) != nullptr;
}

// A cached result that still fits is reused whether it is running or finished. If the replacement
// of a stale one is refused, the old result stays cached and goes on serving its callers.
std::variant<LVMAssetBookmarkResolver::Publisher, LVMAssetBookmarkResolver::ResolutionError>
LVMAssetBookmarkResolver::resolve(const MXKCrossPlatformBookmarkURL& bookmark) {
  PF_ASSERT_MAIN_THREAD();
  const auto& identifier = bookmark.id();
  if (!identifier) return ResolutionError::invalidBookmark;
  std::shared_ptr<ResolutionResult> result = cachedResult(*identifier);
  if (!result) {
    auto made = createResult(*identifier, bookmark, nullptr);
    if (auto* error = std::get_if<ResolutionError>(&made)) return *error;
    result = std::get<std::shared_ptr<ResolutionResult>>(made);
  } else if (result->isStale(bookmark)) {
    mxk_lessonaryAssetResolver().info("Cache stale for '%{public}s'. Replacing result.",
                                      result->bookmark.description());
    auto made = createResult(*identifier, bookmark, result);
    if (auto* error = std::get_if<ResolutionError>(&made)) return *error;
    result = std::get<std::shared_ptr<ResolutionResult>>(made);
    // The stale result may have left its ID in the purgeable set. The new one can't have failed
    // yet, because failures are delivered on a later turn of the main loop, so this removal is
    // queued ahead of any entry of its own.
    std::weak_ptr<LVMAssetBookmarkResolver> weak = weak_from_this();
    operationQueue().addOperationWithBlock([weak, id = *identifier] {
      if (auto self = weak.lock()) self->purgeableAssetIDs_.erase(id);
    });
  }
  // The outer closure uses the local result by reference, as it runs while the future is being
  // made. The inner one outlives this call and therefore holds a copy of the promise.
  pub::Future<PFURL, ResolutionError> future([&](pub::Future<PFURL, ResolutionError>::Promise promise) {
    result->add([promise](const Outcome& outcome) {
      if (const auto* url = std::get_if<PFURL>(&outcome)) {
        promise.succeed(*url);
      } else {
        promise.fail(std::get<ResolutionError>(outcome));
      }
    });
  });
  return Publisher(future);
}

std::variant<std::shared_ptr<LVMAssetBookmarkResolver::ResolutionResult>, LVMAssetBookmarkResolver::ResolutionError>
LVMAssetBookmarkResolver::createResult(const PFUUID& identifier, const MXKCrossPlatformBookmarkURL& bookmark,
                                       const std::shared_ptr<ResolutionResult>& stale) {
  PF_ASSERT_MAIN_THREAD();
  // Both checks come before any change, so a refused bookmark leaves the cache and the stale
  // result's waiting callers as they were.
  const auto& cloud = bookmark.ubiquityBookmark();
  if (!cloud) return ResolutionError::invalidBookmark;
  auto container = cloud->containerURL();
  if (!container) return ResolutionError::invalidBookmark;

  auto result = std::make_shared<ResolutionResult>(identifier, *cloud);
  // An unfinished stale result hands over its bookkeeping promise too. The same ID is then
  // recorded twice with the same outcome, which makes no difference to a set.
  if (stale) result->promises = stale->takePendingPromises();
  // The result owns the walk and the walk owns this handler, so a strong reference here would keep
  // both alive for good.
  std::weak_ptr<ResolutionResult> weakResult = result;
  result->search = std::make_shared<MetadataQueryResolver>(fileSystem_, *container, splitPath(cloud->relativePath()),
                                                           identifier.UUIDString(), queryTimeout_,
                                                           [weakResult](const std::optional<PFURL>& url) {
                                                             if (auto strong = weakResult.lock()) strong->finish(url);
                                                           });
  {
    // Inserts the result or overwrites the stale one. resolve() still holds the replaced result,
    // so it isn't destroyed under the lock.
    std::lock_guard lock(cacheMutex_);
    cache_[identifier] = result;
  }
  std::weak_ptr<LVMAssetBookmarkResolver> weak = weak_from_this();
  // Records on the serial queue whether the asset may be purged. As this runs first, a caller that
  // reacts to a failure by calling refresh() has its purge queued after the entry.
  result->add(
      [weak, identifier](const Outcome& outcome) {
        const bool failed = std::holds_alternative<ResolutionError>(outcome);
        operationQueue().addOperationWithBlock([weak, identifier, failed] {
          auto self = weak.lock();
          if (!self) return;
          if (failed) {
            self->purgeableAssetIDs_.insert(identifier);
          } else {
            self->purgeableAssetIDs_.erase(identifier);
          }
        });
      },
      true);
  // Comes last, when the result is cached and its bookkeeping is registered.
  result->start();
  return result;
}

// Works on the entries queued before it, so a search still running is left alone and its waiting
// callers lose nothing.
void LVMAssetBookmarkResolver::refresh(std::function<void()> done) {
  std::weak_ptr<LVMAssetBookmarkResolver> weak = weak_from_this();
  operationQueue().addOperationWithBlock([weak, done = std::move(done)] {
    std::vector<std::shared_ptr<ResolutionResult>> purged;
    if (auto self = weak.lock(); self && !self->purgeableAssetIDs_.empty()) {
      mxk_lessonaryAssetResolver().info("Purging cache of %{public}ld items",
                                        static_cast<long>(self->purgeableAssetIDs_.size()));
      std::lock_guard lock(self->cacheMutex_);
      for (const auto& identifier : self->purgeableAssetIDs_) {
        auto found = self->cache_.find(identifier);
        // Only a result that ended without a file; one that replaced it
        // meanwhile keeps its place.
        if (found != self->cache_.end() && found->second->fruitless.load()) {
          // Moved out before the erase, so that no result is destroyed on this queue or under the
          // lock.
          purged.push_back(std::move(found->second));
          self->cache_.erase(found);
        }
      }
      // Entries that were skipped go as well: a replacing result that fails later enters its ID
      // again.
      self->purgeableAssetIDs_.clear();
    }
    // The purged results are released on the main thread, where they live.
    PFRunLoop::main().performBlock([purged = std::move(purged), done] {
      // Runs also when nothing was purged or the resolver is already gone.
      if (done) done();
    });
  });
}
