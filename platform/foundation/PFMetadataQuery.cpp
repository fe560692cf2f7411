/*
 * Keeps a sorted snapshot of the matching directory entries and tells a handler how each new
 * snapshot differs from the last. start() sets a watch per folder and queues a first
 * refresh(true); later folder events call refresh(false). refresh() gathers the folders afresh,
 * compares the result with results_, stores it and then calls the handler. Callbacks hold a weak
 * reference plus the generation they were made under, so those of an ended run do nothing.
 */
#include "platform/foundation/PFMetadataQuery.h"

#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <map>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileEventSource.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"

namespace {

// The status-change time moves with extended attributes too, so a cloud
// item whose download state changed is reported as changed.
bool sameState(const PFFileAttributes& a, const PFFileAttributes& b) {
  return a.type == b.type && a.size == b.size && a.modificationDate == b.modificationDate && a.inode == b.inode &&
         a.permissions == b.permissions && a.statusChangeDate == b.statusChangeDate;
}

}  // namespace

PFMetadataQuery::Predicate PFMetadataQuery::nameMatching(std::string pattern) {
  return [pattern = std::move(pattern)](const PFMetadataItem& item) {
    return ::fnmatch(pattern.c_str(), item.name.c_str(), FNM_PERIOD) == 0;
  };
}

PFMetadataQuery::Predicate PFMetadataQuery::pathExtension(std::string extension) {
  return [extension = std::move(extension)](const PFMetadataItem& item) {
    const std::string ext = PFPathExtension(item.name);
    // Sizes are compared first because strncasecmp stops after ext.size() characters: without that
    // check "tx" would match "txt".
    return ext.size() == extension.size() && ::strncasecmp(ext.c_str(), extension.c_str(), ext.size()) == 0;
  };
}

PFMetadataQuery::PFMetadataQuery(std::vector<std::string> folders, Predicate predicate)
    : folders_(std::move(folders)), predicate_(std::move(predicate)) {
  PF_PARAMETER_ASSERT(predicate_ != nullptr);
}

PFMetadataQuery::~PFMetadataQuery() = default;

void PFMetadataQuery::start() {
  PF_ASSERT_MAIN_THREAD();
  if (started_) return;
  started_ = true;
  // A number no earlier run used: start, stop, start gives 1, 2, 3, so a block queued under 1 is
  // dropped even though started_ is true again.
  const std::uint64_t generation = ++generation_;
  std::weak_ptr<PFMetadataQuery> weak = weak_from_this();
  // With an expired weak pointer every lock() below would fail and no update would be delivered.
  PF_ASSERT(!weak.expired(), "%@ must be held by a shared_ptr", "PFMetadataQuery");
  for (const std::string& folder : folders_) {
    auto watch = PFFileEventSource::watchPath(
        folder, PFFileEventSource::Write | PFFileEventSource::ChildChanged | PFFileEventSource::Delete,
        [weak, generation](std::uint32_t) {
          auto self = weak.lock();
          if (self && self->started_ && self->generation_ == generation) self->refresh(false);
        });
    if (watch) watches_.push_back(watch.value());
  }
  PFRunLoop::main().performBlock([weak, generation] {
    auto self = weak.lock();
    if (self && self->started_ && self->generation_ == generation) self->refresh(true);
  });
}

void PFMetadataQuery::stop() {
  PF_ASSERT_MAIN_THREAD();
  if (!started_) return;
  started_ = false;
  ++generation_;
  watches_.clear();
}

std::vector<PFMetadataItem> PFMetadataQuery::gather() const {
  PFFileManager& fm = PFFileManager::defaultManager();
  std::vector<PFMetadataItem> found;
  for (const std::string& folder : folders_) {
    auto names = fm.contentsOfDirectoryAtPath(folder, false);
    if (!names) continue;
    for (const std::string& name : *names) {
      PFMetadataItem item;
      item.path = PFPathByAppendingComponent(folder, name);
      item.name = name;
      auto attributes = fm.attributesOfItemAtPath(item.path);
      if (!attributes) continue;  // gone since the listing
      item.attributes = *attributes;
      if (predicate_(item)) found.push_back(std::move(item));
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  // unique() removes only neighbours, hence the sort. Duplicates arise when folders_ names one
  // folder twice.
  found.erase(std::unique(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path == b.path; }),
              found.end());
  return found;
}

void PFMetadataQuery::refresh(bool initial) {
  std::vector<PFMetadataItem> now = gather();
  Update update;
  update.initial = initial;
  // The keys are views into the paths of results_, so results_ must stay untouched until removed
  // is filled. With old a, b and new b, c: b is matched and erased, c is added, and the leftover a
  // is removed.
  std::map<std::string_view, const PFMetadataItem*> before;
  for (const auto& item : results_) before.emplace(item.path, &item);
  for (const auto& item : now) {
    auto it = before.find(item.path);
    if (it == before.end()) update.added.push_back(item);
    else {
      if (!sameState(it->second->attributes, item.attributes)) update.changed.push_back(item);
      before.erase(it);
    }
  }
  for (const auto& [path, item] : before) update.removed.push_back(*item);
  // stop() leaves results_ in place, so after a restart the comparison alone would omit items
  // already known.
  if (initial) update.added = now;
  const bool differs = initial || !update.added.empty() || !update.removed.empty() || !update.changed.empty();
  results_ = std::move(now);
  if (!differs) return;
  update.results = results_;
  // The handler may stop or release the query; keep it alive for the call.
  auto self = shared_from_this();
  if (handler_) {
    // A copy, since a handler that calls setHandler() would otherwise replace the function while
    // it runs.
    Handler handler = handler_;
    handler(update);
  }
}
