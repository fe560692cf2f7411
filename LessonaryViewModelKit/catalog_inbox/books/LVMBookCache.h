#pragma once
// The books of this computer's books service as shareable items, sorted by
// name, for the agenda navigation tree: one cache for the process, refreshed
// on request. An update fetches the books (with their covers), converts them
// off the main thread and publishes them on the main thread; requests made
// while one is in flight wait for it rather than fetching again, and every
// request's completion runs on the main thread after the next publish. A
// failed fetch removes the cached list (logged at info level); completions
// still run. The list is held in memory only. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFOperation.h"
#include "platform/kestrix/KXTOperation.h"

class MXKShareableItem;

class LVMBookCache : public PFObject {
 public:
  static const std::shared_ptr<LVMBookCache>& sharedCache();
  LVMBookCache() = default;

  void updateWithCompletion(std::function<void()> completion = nullptr);
  // What the last publish set; nothing before one, or after a failed fetch.
  const std::optional<std::vector<std::shared_ptr<MXKShareableItem>>>& books() const { return books_; }
  void setBooks(std::optional<std::vector<std::shared_ptr<MXKShareableItem>>> books) { books_ = std::move(books); }
  bool isUpdating() const { return updateOperation_ != nullptr; }

  // The fetch's books as items, by name in the localized standard order.
  static std::vector<std::shared_ptr<MXKShareableItem>> itemsFromOperation(const KXTOperation& operation);

 private:
  std::shared_ptr<PFOperation> updateOperation_;
  std::optional<std::vector<std::shared_ptr<MXKShareableItem>>> books_;
};
