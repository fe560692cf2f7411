#pragma once
// A unit of work with a life cycle: pending, executing, finished, plus a
// cancelled flag that only asks it to stop. Operation queues run operations;
// the task framework builds its operations (results, errors, events) on this.
//
// Life cycle
// - Pending until start(); ready when pending and every dependency has
//   finished, for whatever reason (cancelled ones included).
// - start() marks it executing and runs main(), or, when it was cancelled
//   before it started, cancelledBeforeStart() (which ends it by default).
// - An asynchronous operation (the default) stays executing until it calls
//   finish(), from any thread; a synchronous one (isAsynchronous() false)
//   finishes when main() returns.
// - It ends exactly once: a second finish() is ignored, and finish() on an
//   operation that has not started ends it without running main().
// - cancel() only sets the flag (once) and calls didCancel(); it never ends
//   the operation.
// - The completion block runs once, on the main thread, after it ends.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"

class PFOperation : public PFObject {
 public:
  enum class QualityOfService { UserInteractive, UserInitiated, Default, Utility, Background };
  // What an observer hears. Ready may be told more than once (each time a
  // dependency ends or is removed and the operation may now be ready).
  enum class StateChange { Ready, Executing, Finished, Cancelled };
  using StateObserver = std::function<void(PFOperation& operation, StateChange change)>;

  PFOperation();
  ~PFOperation() override;

  bool isReady() const;
  bool isExecuting() const;
  bool isFinished() const;
  bool isCancelled() const;
  // True (the default): the operation ends when it calls finish(). False: it
  // ends when main() returns.
  virtual bool isAsynchronous() const { return true; }
  // True when main() does its work on the main thread (it runs there or only
  // posts there): a queue then starts the operation on a later turn of the
  // main loop instead of waking a worker thread just to hop back.
  virtual bool startsOnMainThread() const { return false; }

  // Starts a pending operation on the calling thread. Does nothing when it has
  // already started or ended. Starting one whose dependencies have not all
  // finished is a programming error.
  void start();
  // Sets the cancelled flag and calls didCancel(), the first time only. Any thread.
  void cancel();

  // An operation waits for its dependencies; a dependency may belong to any
  // queue or none. Add them before the operation starts.
  void addDependency(const std::shared_ptr<PFOperation>& operation);
  void removeDependency(const std::shared_ptr<PFOperation>& operation);
  std::vector<std::shared_ptr<PFOperation>> dependencies() const;

  // Runs once on the main thread after the operation ends. A block set after
  // the end is not run.
  std::function<void()> completionBlock() const;
  void setCompletionBlock(std::function<void()> block);

  // Called on the thread that made the change, in the order of the changes,
  // never two at once for one operation; a change made from inside a callback
  // is told once the current one has reached every observer. Keep observers
  // short and never wait in them. Removing one from inside a callback is safe.
  PFCancelableRef addStateObserver(StateObserver observer);

  std::string name() const;
  void setName(std::string name);
  QualityOfService qualityOfService() const;
  void setQualityOfService(QualityOfService qos);

  std::string description() const override;

 protected:
  // The work. Asynchronous operations call finish() when done, here or later.
  virtual void main() {}
  // Runs in place of main() when the operation was cancelled before it
  // started. The default ends it at once.
  virtual void cancelledBeforeStart() { finish(); }
  // Called once from cancel(), on the cancelling thread, after the flag is set.
  virtual void didCancel() {}
  // Called once as the operation ends, before it is marked finished.
  virtual void willFinish() {}
  // Called once on the starting thread when it has become executing and its
  // observers have heard so, before main(): for a subclass's own start
  // event, without a state observer (and its allocations) of every operation.
  virtual void didBecomeExecuting() {}
  // Ends the operation. Any thread; only the first call counts.
  void finish();

 private:
  friend class PFOperationQueue;
  enum class Phase { Pending, Executing, Finished };
  struct Observer;
  void notify(StateChange change);
  void dependencyChanged();
  bool dependenciesFinished() const;

  mutable std::mutex mutex_;
  // Serialises callbacks so that observers hear one operation's changes in
  // order; recursive so that an observer may cancel or finish the operation.
  std::recursive_mutex notifyMutex_;
  std::vector<StateChange> pendingChanges_;  // guarded by notifyMutex_
  bool delivering_ = false;                  // guarded by notifyMutex_
  Phase phase_ = Phase::Pending;
  bool ending_ = false;  // finish() has claimed the end
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> enqueued_{false};  // claimed by the queue it was added to
  struct Dependency {
    std::shared_ptr<PFOperation> operation;
    PFCancelableRef token;
  };
  std::vector<Dependency> dependencies_;
  std::vector<std::shared_ptr<Observer>> observers_;
  std::function<void()> completionBlock_;
  std::string name_;
  QualityOfService qos_ = QualityOfService::Default;
};

using PFOperationRef = std::shared_ptr<PFOperation>;

// A synchronous operation that runs one block.
class PFBlockOperation : public PFOperation {
 public:
  explicit PFBlockOperation(std::function<void()> block) : block_(std::move(block)) {}
  bool isAsynchronous() const override { return false; }

 protected:
  void main() override;

 private:
  std::function<void()> block_;
};
