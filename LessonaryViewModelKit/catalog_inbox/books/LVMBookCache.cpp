/*
 * Fetches the book list through a chain of three operations and keeps the resulting items in one
 * object shared by the process. The fetch and the conversion run on the background queue, and the
 * publish step runs on the main queue. Operation dependencies set their order, since the work
 * spans two queues. The conversion hands its items to the publish step through a shared optional,
 * which stays empty when the fetch gives no result. Callers that arrive during an update attach
 * their completions to the pending publish step.
 */
#include "LessonaryViewModelKit/catalog_inbox/books/LVMBookCache.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/apps_sharing/MXKShareableItem.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFProcessWideState.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/books/LSKBooksService.h"

namespace {
// The slot is allocated once and never deleted, so no destructor runs for it at exit. Returning a
// reference lets the reset handler empty the same slot that sharedCache() fills.
std::shared_ptr<LVMBookCache>& sharedBookCache() {
  static auto* cache = new std::shared_ptr<LVMBookCache>();
  return *cache;
}

// What a book tells the shareable item made from it.
MXKShareableBook shareableBook(const LSKBook& book) {
  MXKShareableBook shareable;
  shareable.title = book.title();
  shareable.author = book.author();
  shareable.hasChapters = book.hasChapters();
  shareable.path = book.path();
  shareable.image = book.image();
  shareable.webURL = book.webURL();
  return shareable;
}
}  // namespace

const std::shared_ptr<LVMBookCache>& LVMBookCache::sharedCache() {
  PF_ASSERT_MAIN_THREAD();
  auto& cache = sharedBookCache();
  if (!cache) {
    cache = std::make_shared<LVMBookCache>();
    // The static flag registers the reset handler once. After a reset the next call makes a new
    // cache but does not add a second handler.
    static const bool registered = [] {
      PFRegisterProcessWideStateReset([] { sharedBookCache().reset(); });
      return true;
    }();
    (void)registered;
  }
  return cache;
}

std::vector<std::shared_ptr<MXKShareableItem>> LVMBookCache::itemsFromOperation(const KXTOperation& operation) {
  std::vector<std::shared_ptr<MXKShareableItem>> items;
  if (auto result = std::dynamic_pointer_cast<LSKFetchBooksResultObject>(operation.resultObject())) {
    for (const auto& book : result->books()) {
      if (!book) continue;
      const auto shareable = shareableBook(*book);
      items.push_back(std::make_shared<MXKShareableItem>(&shareable));
    }
  }
  // An item without a name sorts as an empty string, and a stable sort leaves items with equal
  // names in the order the fetch returned them.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    return PFLocalizedStandardCompare(a->name().value_or(""), b->name().value_or("")) == PFComparisonResult::Ascending;
  });
  return items;
}

void LVMBookCache::updateWithCompletion(std::function<void()> completion) {
  PF_ASSERT(PFIsMainThread(), "%@ must be called from the main thread", "-[LVMBookCache updateWithCompletion:]");
  if (!updateOperation_) {
    auto request = std::make_shared<LSKFetchBooksRequest>();
    request->setIncludeImages(true);
    auto fetch = std::make_shared<LSKFetchBooksFromBooksServiceOperation>(request);
    // Made on a worker, read on the main thread after the conversion ended.
    auto product = std::make_shared<std::optional<std::vector<std::shared_ptr<MXKShareableItem>>>>();
    std::weak_ptr<LSKFetchBooksFromBooksServiceOperation> weakFetch = fetch;
    // The block holds the fetch weakly. A fetch that is gone is handled like one without a result:
    // product stays empty.
    auto conversion = std::make_shared<PFBlockOperation>([weakFetch, product] {
      PF_ASSERT(!PFIsMainThread(), "%@ must NOT be called from the main thread", "LVMBookCache conversion");
      auto fetched = weakFetch.lock();
      if (!fetched || !fetched->resultObject()) {
        lvm_lessonaryGeneral().info("%{public}@: Failed to fetch books. Error: %{public}@", "LVMBookCache",
                                    PFVerboseDescription(fetched ? fetched->error() : nullptr, "no result"));
        return;
      }
      *product = itemsFromOperation(*fetched);
    });
    conversion->addDependency(fetch);
    auto weakSelf = weakAs<LVMBookCache>();
    auto publish = std::make_shared<PFBlockOperation>([weakSelf, product] {
      auto self = weakSelf.lock();
      if (!self) return;
      self->updateOperation_.reset();
      lvm_lessonaryGeneral().info("Fetched %lu books", static_cast<unsigned long>(product->value_or(
                                                                std::vector<std::shared_ptr<MXKShareableItem>>{}).size()));
      // Moves the optional itself, so a failed fetch clears books_ while a fetch of zero books
      // leaves an empty list.
      self->books_ = std::move(*product);
    });
    publish->addDependency(conversion);
    // The publish step is stored, not the fetch, so isUpdating() stays true until the list is in
    // place.
    updateOperation_ = publish;
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetch);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(conversion);
    PFOperationQueue::mainQueue()->addOperation(publish);
  }
  if (completion) {
    auto wrapped = std::make_shared<PFBlockOperation>(std::move(completion));
    wrapped->addDependency(updateOperation_);
    PFOperationQueue::mainQueue()->addOperation(wrapped);
  }
}
