#pragma once
// The store lookup's URL session: GET requests over an HTTPS transport with
// the lookup's time-out, through a response cache in memory and on disk that
// answers whenever it holds the URL, whatever the entry's age; only answers
// with a status of 200 to 299 are kept. The disk cache is a folder of mode
// 0700 with one file (mode 0600) per URL (an LVMCappedFileDataStore): it is
// kept to its capacity, oldest first, and an entry larger than a twentieth
// of a capacity is not kept there. Main thread.

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFHTTPSTransport.h"
#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFURL.h"

// The error of an answer that is none: the transport's error, or error 107
// of MXKErrorDomain with "HTTPStatusCode" for a status outside 200 to 299.
PFErrorRef lvm_softmartErrorForResponse(const PFResult<PFHTTPResponse>& result);

class LVMCappedFileDataStore;

class LVMSoftmartURLCache {
 public:
  LVMSoftmartURLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath);
  ~LVMSoftmartURLCache();

  std::optional<PFData> cachedBodyForURL(const PFURL& url);
  void storeBodyForURL(const PFData& body, const PFURL& url);

  std::size_t memoryCapacity() const { return memoryCapacity_; }
  std::size_t diskCapacity() const { return diskCapacity_; }
  const std::string& diskPath() const { return diskPath_; }
  std::size_t currentMemoryUsage() const { return memoryUsage_; }

 private:
  void keepInMemory(const std::string& key, const PFData& body);

  std::size_t memoryCapacity_, diskCapacity_;
  std::string diskPath_;
  std::unique_ptr<LVMCappedFileDataStore> disk_;  // none without a folder
  // Least recently used first.
  std::list<std::pair<std::string, PFData>> memory_;
  std::map<std::string, std::list<std::pair<std::string, PFData>>::iterator> memoryIndex_;
  std::size_t memoryUsage_ = 0;
};

class LVMSoftmartURLSession : public std::enable_shared_from_this<LVMSoftmartURLSession> {
 public:
  struct Configuration {
    // The default transport of the process when empty.
    PFHTTPSTransportRef transport;
    std::size_t memoryCapacity = 4194304;
    std::size_t diskCapacity = 524288000;
    // "<caches>/SoftmartRecords" when empty.
    std::string diskPath;
    double timeoutSeconds = 15;
  };
  using Completion = std::function<void(PFResult<PFHTTPResponse>)>;

  explicit LVMSoftmartURLSession(Configuration configuration);
  ~LVMSoftmartURLSession();

  // A GET of `url`: from the cache when it holds the URL, else from the
  // network. `completion` runs once on the main loop, never inline, unless
  // the returned task is cancelled first or the session is invalidated.
  PFCancelableRef dataTaskWithURL(const PFURL& url, Completion completion);
  // Cancels every task in flight (each completes with the task framework's
  // error 404); later tasks fail the same way.
  void invalidateAndCancel();

  const std::shared_ptr<LVMSoftmartURLCache>& cache() const { return cache_; }
  const Configuration& configuration() const { return configuration_; }

 private:
  struct Task;
  Configuration configuration_;
  std::shared_ptr<LVMSoftmartURLCache> cache_;
  std::map<Task*, std::weak_ptr<Task>> tasks_;
  bool invalidated_ = false;
};
using LVMSoftmartURLSessionRef = std::shared_ptr<LVMSoftmartURLSession>;
