#pragma once
// The casting route of the teacher's own computer, through its student
// daemon:
// - LVMSetBeamcastRouteOperation sets a route, asking its delegate for the
//   receiver's code as often as the receiver refuses one (a cancelled
//   prompt ends it with MentorixKit error 44); without a route it tears the
//   casting down.
// - LVMTearDownBeamcastOperation reads the active route; with one, it starts
//   listening for a display to go away and only then sends the stop, and
//   ends when both the stop and the disconnection (or 5.0 s) are through.
// - LVMFetchActiveBeamcastRouteOperation ends with the active route
//   (an MXKBeamcastRoute) or nothing.
// - LVMWaitForDisplayDisconnectionOperation ends on the first display that
//   goes away (at once off the desktop build).
// Every step runs on the main thread; code handlers must be called there.

#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/session/casting/LVMBeamcastOperation.h"
#include "LessonaryViewModelKit/session/casting/LVMCastingOperation.h"

class LSKRequestPerformingProtocol;
class MXKCancelable;
class MXKDisplayPrimitives;
class LVMSetBeamcastRouteOperation;
class LVMWaitForDisplayDisconnectionOperation;

class LVMSetBeamcastRouteOperationDelegate {
 public:
  virtual ~LVMSetBeamcastRouteOperationDelegate() = default;
  virtual void setBeamcastRouteOperationNeedsPassword(const std::shared_ptr<LVMSetBeamcastRouteOperation>& operation,
                                                      LVMBeamcastPasswordHandler handler) = 0;
};

class LVMSetBeamcastRouteOperation : public LVMCastingOperation {
 public:
  // No route view model tears the casting down.
  LVMSetBeamcastRouteOperation(LVMBeamcastRouteViewModelRef routeViewModel,
                               std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                               std::shared_ptr<MXKDisplayPrimitives> displayPrimitives);
  std::string className() const override { return "LVMSetBeamcastRouteOperation"; }
  const LVMBeamcastRouteViewModelRef& routeViewModel() const { return routeViewModel_; }
  void setDelegate(std::weak_ptr<LVMSetBeamcastRouteOperationDelegate> delegate) { delegate_ = std::move(delegate); }

 protected:
  void begin() override;
  void dropChildren() override;

 private:
  void setRouteWithPassword(const std::optional<std::string>& code);
  void setRouteDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void passwordDidArrive(const std::optional<std::string>& code, bool cancelled);
  void tearDownDidFinish(const std::shared_ptr<KXTOperation>& operation);

  LVMBeamcastRouteViewModelRef routeViewModel_;
  std::weak_ptr<LVMSetBeamcastRouteOperationDelegate> delegate_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<MXKDisplayPrimitives> displayPrimitives_;
  std::shared_ptr<KXTOperation> setBeamcastRouteOperation_;
  std::shared_ptr<KXTOperation> tearDownBeamcastOperation_;
};

class LVMFetchActiveBeamcastRouteOperation : public LVMCastingOperation {
 public:
  explicit LVMFetchActiveBeamcastRouteOperation(std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);
  std::string className() const override { return "LVMFetchActiveBeamcastRouteOperation"; }

 protected:
  void begin() override;
  void dropChildren() override { lvm_cancelAndDrop(fetchPropertiesOperation_); }

 private:
  void fetchDidFinish(const std::shared_ptr<KXTOperation>& operation);

  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<KXTOperation> fetchPropertiesOperation_;
};

class LVMWaitForDisplayDisconnectionOperationDelegate {
 public:
  virtual ~LVMWaitForDisplayDisconnectionOperationDelegate() = default;
  virtual void waitForDisplayDisconnectionOperationDidBeginWaiting(LVMWaitForDisplayDisconnectionOperation& operation) = 0;
};

class LVMWaitForDisplayDisconnectionOperation : public LVMCastingOperation {
 public:
  explicit LVMWaitForDisplayDisconnectionOperation(std::shared_ptr<MXKDisplayPrimitives> displayPrimitives);
  std::string className() const override { return "LVMWaitForDisplayDisconnectionOperation"; }
  // Set before the operation is enqueued.
  void setDelegate(std::weak_ptr<LVMWaitForDisplayDisconnectionOperationDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

 protected:
  void begin() override;
  void dropChildren() override;

 private:
  std::weak_ptr<LVMWaitForDisplayDisconnectionOperationDelegate> delegate_;
  std::shared_ptr<MXKDisplayPrimitives> displayPrimitives_;
  std::shared_ptr<MXKCancelable> disconnectionPublisher_;
};

class LVMTearDownBeamcastOperation : public LVMCastingOperation, public LVMWaitForDisplayDisconnectionOperationDelegate {
 public:
  // How long the tear-down waits for the casting display to go away.
  static constexpr double kDisplayDisconnectionTimeout = 5.0;

  LVMTearDownBeamcastOperation(std::shared_ptr<MXKDisplayPrimitives> displayPrimitives,
                               std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);
  std::string className() const override { return "LVMTearDownBeamcastOperation"; }

  void waitForDisplayDisconnectionOperationDidBeginWaiting(LVMWaitForDisplayDisconnectionOperation& operation) override;

 protected:
  void begin() override;
  void dropChildren() override;

 private:
  void fetchDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void waitDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void stopDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void finishWhenBothAreDone();
  void fail();

  std::shared_ptr<MXKDisplayPrimitives> displayPrimitives_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<KXTOperation> stopBeamcastOperation_;
  std::shared_ptr<KXTOperation> fetchActiveBeamcastRouteOperation_;
  std::shared_ptr<KXTOperation> waitForDisplayDisconnectionOperation_;
  bool waitForDisconnectionOperationIsFinished_ = false;
  bool stopBeamcastOperationIsFinished_ = false;
};
