#pragma once
// Bringing up a display for secondary content on the teacher's computer:
// - LVMWaitForDisplayConnectionOperation listens for the next display to
//   connect, then takes every mirroring display out of mirroring, one after
//   another, and ends with the new display (an LVMConnectedDisplay).
// - LVMDisableMirroringOperation takes one display out of mirroring and
//   ends when the display services report that display unmirrored.
// - LVMConnectToRemoteDisplayOperation casts this computer to a receiver:
//   it clears any route first, starts listening for the new display, only
//   then sets the route (asking its delegate for the receiver's code), and
//   ends with the display that connects, or with LSK error 32 when none
//   does within the time-out counted from the route being set.
// Every step runs on the main thread.

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteOperations.h"
#include "LessonaryViewModelKit/session/casting/LVMCastingOperation.h"
#include "platform/foundation/PFCancelable.h"

class LSKRequestPerformingProtocol;
class MXKCancelable;
class MXKDisplay;
class MXKDisplayPrimitives;
class LVMWaitForDisplayConnectionOperation;

// The result of the operations that end with a display.
class LVMConnectedDisplay : public PFObject {
 public:
  explicit LVMConnectedDisplay(std::shared_ptr<MXKDisplay> display) : display_(std::move(display)) {}
  const std::shared_ptr<MXKDisplay>& display() const { return display_; }

 private:
  std::shared_ptr<MXKDisplay> display_;
};

// Asked for a receiver's code by whoever connects to it; the handler is
// answered once, on the main thread.
class LVMBeamcastPasswordDelegate {
 public:
  virtual ~LVMBeamcastPasswordDelegate() = default;
  virtual void beamcastPasswordDelegatorNeedsPasswordForBeamcastRoute(PFObject& delegator,
                                                                      LVMBeamcastPasswordHandler handler,
                                                                      const LVMBeamcastRouteViewModelRef& route) = 0;
};

class LVMWaitForDisplayConnectionOperationDelegate {
 public:
  virtual ~LVMWaitForDisplayConnectionOperationDelegate() = default;
  virtual void waitForDisplayConnectionOperationDidBeginWaiting(LVMWaitForDisplayConnectionOperation& operation) = 0;
};

class LVMDisableMirroringOperation : public LVMCastingOperation {
 public:
  LVMDisableMirroringOperation(std::shared_ptr<MXKDisplay> display, std::shared_ptr<MXKDisplayPrimitives> displayPrimitives);
  std::string className() const override { return "LVMDisableMirroringOperation"; }

 protected:
  void begin() override;
  void dropChildren() override;

 private:
  std::shared_ptr<MXKDisplay> display_;
  std::shared_ptr<MXKDisplayPrimitives> displayPrimitives_;
  std::shared_ptr<MXKCancelable> unmirrorPublisher_;
};

class LVMWaitForDisplayConnectionOperation : public LVMCastingOperation {
 public:
  explicit LVMWaitForDisplayConnectionOperation(std::shared_ptr<MXKDisplayPrimitives> displayPrimitives);
  std::string className() const override { return "LVMWaitForDisplayConnectionOperation"; }
  void setDelegate(std::weak_ptr<LVMWaitForDisplayConnectionOperationDelegate> delegate) { delegate_ = std::move(delegate); }

  // Each operation of the list waits for the one before it.
  static void chainOperations(const std::vector<std::shared_ptr<KXTOperation>>& operations);

 protected:
  void begin() override;
  void dropChildren() override;

 private:
  void displayDidConnect(const std::shared_ptr<MXKDisplay>& display);
  void mirroringIsOffStep(const std::shared_ptr<KXTOperation>& operation);

  std::weak_ptr<LVMWaitForDisplayConnectionOperationDelegate> delegate_;
  std::shared_ptr<MXKDisplayPrimitives> displayPrimitives_;
  std::shared_ptr<MXKCancelable> connectionPublisher_;
  std::shared_ptr<MXKDisplay> connectedDisplay_;
  // The mirroring chain in flight, cancelled with the operation.
  std::vector<std::shared_ptr<KXTOperation>> mirroringChain_;
};

class LVMConnectToRemoteDisplayOperation : public LVMCastingOperation,
                                           public LVMSetBeamcastRouteOperationDelegate,
                                           public LVMWaitForDisplayConnectionOperationDelegate {
 public:
  LVMConnectToRemoteDisplayOperation(LVMBeamcastRouteViewModelRef beamcastRoute,
                                     std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                                     std::shared_ptr<MXKDisplayPrimitives> displayPrimitives,
                                     double displayConnectionTimeout);
  std::string className() const override { return "LVMConnectToRemoteDisplayOperation"; }
  std::shared_ptr<LVMBeamcastPasswordDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMBeamcastPasswordDelegate> delegate) { delegate_ = std::move(delegate); }

  void setBeamcastRouteOperationNeedsPassword(const std::shared_ptr<LVMSetBeamcastRouteOperation>& operation,
                                              LVMBeamcastPasswordHandler handler) override;
  void waitForDisplayConnectionOperationDidBeginWaiting(LVMWaitForDisplayConnectionOperation& operation) override;

 protected:
  void begin() override;
  void dropChildren() override;

 private:
  void clearDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void setDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void waitDidFinish(const std::shared_ptr<KXTOperation>& operation);

  LVMBeamcastRouteViewModelRef beamcastRoute_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<MXKDisplayPrimitives> displayPrimitives_;
  double displayConnectionTimeout_;
  PFCancelableRef displayConnectionTimer_;
  std::shared_ptr<KXTOperation> clearBeamcastRouteOperation_;
  std::shared_ptr<KXTOperation> setBeamcastRouteOperation_;
  std::shared_ptr<KXTOperation> waitForAdditionalDisplayConnectionOperation_;
  std::weak_ptr<LVMBeamcastPasswordDelegate> delegate_;
};
