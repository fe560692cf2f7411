/*
 * Answers GET requests from a two-level cache or, failing that, over the transport. A request
 * looks in memory, then on disk, then goes to the network, and a good answer is offered to both
 * cache levels before its completion runs. The session's table, the queued blocks and the
 * transport's callback hold a task only weakly, so the caller must keep the returned task or its
 * completion is never called.
 */
#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartURLSession.h"

#include <algorithm>
#include <vector>

#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/members/images/LVMCappedFileDataStore.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"

// The transport's error is tested first, since a failed result has no response to read a status
// from. Null means success: 204 gives null, 304 gives an error that carries 304.
PFErrorRef lvm_softmartErrorForResponse(const PFResult<PFHTTPResponse>& result) {
  if (!result.ok()) return result.error();
  if (result->statusCode >= 200 && result->statusCode <= 299) return nullptr;
  return MXKErrorWithCodeAndUserInfo(
      MXKErrorCodeUnsuccessfulHTTPStatusCode,
      PFValue::Dictionary{{MXKHTTPStatusCodeErrorKey, static_cast<std::int64_t>(result->statusCode)}});
}

// --- cache

LVMSoftmartURLCache::LVMSoftmartURLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath)
    : memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity), diskPath_(std::move(diskPath)) {
  if (!diskPath_.empty()) disk_ = std::make_unique<LVMCappedFileDataStore>(diskPath_, diskCapacity_);
}

// Defined here, where the data store is a complete type; the header only forward-declares it, and
// a unique_ptr to it could not be destroyed there.
LVMSoftmartURLCache::~LVMSoftmartURLCache() = default;

void LVMSoftmartURLCache::keepInMemory(const std::string& key, const PFData& body) {
  // The older body for the key goes first, even when the new one turns out too large to keep, so
  // memory never answers with a replaced body.
  if (auto found = memoryIndex_.find(key); found != memoryIndex_.end()) {
    memoryUsage_ -= found->second->second.size();
    memory_.erase(found->second);
    memoryIndex_.erase(found);
  }
  // With the default capacity of 4194304 the limit is 209715 bytes: a body of that size is kept,
  // one byte more is not.
  if (body.size() > memoryCapacity_ / 20) return;
  memory_.emplace_back(key, body);
  memoryIndex_[key] = std::prev(memory_.end());
  memoryUsage_ += body.size();
  // Usage counts body sizes only, not keys. The index entry has to go before the node is popped,
  // because its key is read from that node.
  while (memoryUsage_ > memoryCapacity_ && !memory_.empty()) {
    memoryUsage_ -= memory_.front().second.size();
    memoryIndex_.erase(memory_.front().first);
    memory_.pop_front();
  }
}

std::optional<PFData> LVMSoftmartURLCache::cachedBodyForURL(const PFURL& url) {
  const std::string key = url.absoluteString();
  if (auto found = memoryIndex_.find(key); found != memoryIndex_.end()) {
    // Splicing moves the node to the recently used end without invalidating the iterator in the
    // index, so the index needs no update.
    memory_.splice(memory_.end(), memory_, found->second);
    return found->second->second;
  }
  if (!disk_) return std::nullopt;
  auto body = disk_->dataForKey(key);
  if (!body || body->size() > diskCapacity_ / 20) return std::nullopt;
  keepInMemory(key, *body);
  return body;
}

void LVMSoftmartURLCache::storeBodyForURL(const PFData& body, const PFURL& url) {
  keepInMemory(url.absoluteString(), body);
  if (!disk_ || body.size() > diskCapacity_ / 20) return;
  PFErrorRef error;
  if (!disk_->setDataForKey(body, url.absoluteString(), &error))
    lvm_lessonaryGeneral().error("Unable to cache the answer for %@: %{public}@", url.absoluteString(), error);
}

// --- session

struct LVMSoftmartURLSession::Task final : PFCancelable {
  Completion completion;
  PFCancelableRef transfer;
  std::weak_ptr<LVMSoftmartURLSession> session;
  // The task leaves the session's table and gives up its completion before calling it. The
  // completion may therefore start another request or cancel this task, and a second finish()
  // finds nothing to call.
  void finish(PFResult<PFHTTPResponse> result) {
    if (auto owner = session.lock()) owner->tasks_.erase(this);
    transfer.reset();
    auto block = std::move(completion);
    completion = nullptr;
    if (block) block(std::move(result));
  }
  void cancel() override {
    if (auto owner = session.lock()) owner->tasks_.erase(this);
    // Dropping the completion before stopping the transfer keeps a callback made during the cancel
    // from reaching the caller.
    completion = nullptr;
    if (auto running = std::move(transfer)) running->cancel();
  }
};

LVMSoftmartURLSession::LVMSoftmartURLSession(Configuration configuration) : configuration_(std::move(configuration)) {
  if (!configuration_.transport) configuration_.transport = PFDefaultHTTPSTransport();
  if (configuration_.diskPath.empty()) {
    configuration_.diskPath = PFFileManager::defaultManager().cachesDirectory() + "/SoftmartRecords";
  }
  cache_ = std::make_shared<LVMSoftmartURLCache>(configuration_.memoryCapacity, configuration_.diskCapacity,
                                                 configuration_.diskPath);
}

LVMSoftmartURLSession::~LVMSoftmartURLSession() { invalidateAndCancel(); }

void LVMSoftmartURLSession::invalidateAndCancel() {
  invalidated_ = true;
  auto tasks = std::move(tasks_);
  tasks_.clear();
  for (auto& [raw, weak] : tasks) {
    auto task = weak.lock();
    if (!task) continue;
    // The owner of a task in flight hears that it was cancelled, so no
    // lookup waits for an answer that will never come.
    task->session.reset();
    if (auto running = std::move(task->transfer)) running->cancel();
    std::weak_ptr<Task> weakTask = task;
    PFDispatchMain([weakTask] {
      if (auto t = weakTask.lock()) t->finish(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    });
  }
}

PFCancelableRef LVMSoftmartURLSession::dataTaskWithURL(const PFURL& url, Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  auto task = std::make_shared<Task>();
  task->completion = std::move(completion);
  task->session = weak_from_this();
  std::weak_ptr<Task> weakTask = task;
  if (invalidated_) {
    PFDispatchMain([weakTask] {
      if (auto t = weakTask.lock()) t->finish(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    });
    return task;
  }
  // Registered before the cache is asked, so that invalidation also reaches a task whose cached
  // answer is still queued.
  tasks_[task.get()] = task;
  if (auto body = cache_->cachedBodyForURL(url)) {
    PFHTTPResponse response;
    // The cache keeps bodies only, so a hit is reported as 200 even if the stored answer came with
    // 204.
    response.statusCode = 200;
    response.body = std::move(*body);
    PFDispatchMain([weakTask, response = std::move(response)]() mutable {
      if (auto t = weakTask.lock()) t->finish(std::move(response));
    });
    return task;
  }
  PFHTTPRequest request;
  request.url = url;
  request.timeoutSeconds = configuration_.timeoutSeconds;
  std::weak_ptr<LVMSoftmartURLCache> weakCache = cache_;
  task->transfer = configuration_.transport->send(std::move(request), [weakTask, weakCache, url](PFResult<PFHTTPResponse> result) {
    if (!lvm_softmartErrorForResponse(result)) {
      // Stored before the task is looked up: an answer whose task has gone still fills the cache.
      if (auto cache = weakCache.lock()) cache->storeBodyForURL(result->body, url);
    }
    if (auto t = weakTask.lock()) t->finish(std::move(result));
  });
  return task;
}
