#pragma once
// Operation queues of the task framework, and the process's shared
// background queue on which requests and their handlers run.

#include <memory>

#include "platform/foundation/PFOperationQueue.h"

class KXTOperationQueue : public PFOperationQueue {
 public:
  KXTOperationQueue() = default;
  // The one shared background queue of the process, made on first use.
  static const std::shared_ptr<KXTOperationQueue>& lsk_backgroundQueue();
};

// Runs one operation at a time, in the order added.
class KXTSerialOperationQueue : public KXTOperationQueue {
 public:
  KXTSerialOperationQueue() { setMaxConcurrentOperationCount(1); }
};
