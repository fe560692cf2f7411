#pragma once
// Runs operations: on the shared worker pool, or, for mainQueue(), on the main
// run loop. Among ready operations the first added starts first; at most
// maxConcurrentOperationCount() execute at once (1 makes the queue serial).
//
// A limit set with setMaxConcurrentOperationCount counts an asynchronous
// operation until it ends. Under the default limit it counts only while its
// main() runs: one that waits (for the network, the main thread, a peer)
// holds no thread, and counting it would let waiting operations fill every
// slot and starve the ones they wait for.
//
// A queue keeps each operation until it ends. Releasing a queue lets the
// operations it holds run to their end (a suspended queue is resumed first);
// the queue's state lives on until then.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFOperation.h"

class PFOperationQueue : public PFObject {
 public:
  // Operations running their main() at once unless set otherwise. Most
  // operations here wait on the network or the main thread rather than
  // compute, and an asynchronous one holds no thread while it waits.
  static constexpr int DefaultMaxConcurrentOperationCount = 64;

  PFOperationQueue();
  ~PFOperationQueue() override;

  // Runs its operations on the main run loop, one at a time.
  static const std::shared_ptr<PFOperationQueue>& mainQueue();

  // Adding an operation that is in a queue already, executing or finished is
  // a programming error.
  void addOperation(const std::shared_ptr<PFOperation>& operation);
  // Waiting (true) is only allowed off the main thread.
  void addOperations(const std::vector<std::shared_ptr<PFOperation>>& operations, bool waitUntilFinished);
  void addOperationWithBlock(std::function<void()> block);
  // Runs `block` after every operation added before it has ended, and before
  // any added after it starts. A barrier always runs its block, even when
  // cancelled (cancelAllOperations included): it is a point of order, not work.
  void addBarrierBlock(std::function<void()> block);

  // The operations not yet ended, in the order added.
  std::vector<std::shared_ptr<PFOperation>> operations() const;
  std::size_t operationCount() const;

  int maxConcurrentOperationCount() const;
  // A count below 1 restores the default. The main queue stays serial.
  void setMaxConcurrentOperationCount(int count);

  // Cancels every operation the queue holds; each still ends its own way
  // (one not yet started still starts, after its dependencies, and by
  // default ends at once without running its work).
  void cancelAllOperations();

  // A suspended queue starts nothing new; executing operations go on.
  bool isSuspended() const;
  void setSuspended(bool suspended);

  std::string name() const;
  void setName(std::string name);
  PFOperation::QualityOfService qualityOfService() const;
  void setQualityOfService(PFOperation::QualityOfService qos);

  // Blocks until the queue holds no operation. Off the main thread only.
  void waitUntilAllOperationsAreFinished();

  std::string description() const override;

  struct Impl;

 private:
  struct MainTag {};
  explicit PFOperationQueue(MainTag);
  std::shared_ptr<Impl> impl_;
};

using PFOperationQueueRef = std::shared_ptr<PFOperationQueue>;
