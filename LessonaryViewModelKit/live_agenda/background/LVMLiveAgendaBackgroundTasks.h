#pragma once
// The two ways the focused item's timer is handed over while the app is in
// the background. A countdown goes to the daemon
// (LVMLiveAgendaBackgroundItemExecutionTask: an execute-agenda-in-background
// request with the schedule from the item and its state, under a platform
// background task until the daemon has taken it over); cancelling it makes
// the daemon end the request with its state. A stopwatch stays here
// (LVMLiveAgendaBackgroundStopwatchExecutionTask): only the time of leaving
// is noted, and cancelling it reports the time spent away added. Each task
// reports to its completion, on the main thread; the item task at most once.

#include <functional>
#include <memory>
#include <optional>

#include "LessonaryViewModelKit/live_agenda/background/LVMLiveAgendaExecutionState.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFValue.h"

class KXTOperation;
class KXTRemoteTaskOperation;
class KXTTaskRequest;
class LSKRequestPerformingProtocol;
class MXKApplicationLifecyclePrimitives;

using LVMLiveAgendaBackgroundCompletion =
    std::function<void(const std::shared_ptr<PFObject>& task, const LVMLiveAgendaExecutionResult& result)>;

class LVMLiveAgendaBackgroundItemExecutionTask : public PFObject, public PFCancelable {
 public:
  // Not started yet: the owner keeps it first, since a hand-off that
  // cannot start completes from inside start().
  static std::shared_ptr<LVMLiveAgendaBackgroundItemExecutionTask> make(
      MXKAgendaRef agenda, MXKAgendaItemRef currentItem, bool isSuspended, double timeElapsed,
      std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecyclePrimitives,
      std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, LVMLiveAgendaBackgroundCompletion completion);
  std::string className() const override { return "LVMLiveAgenda.BackgroundItemExecutionTask"; }

  // Sends the request (once) under a platform background task.
  void start();

  const PFUUID& id() const { return id_; }
  const MXKAgendaItemRef& currentItem() const { return currentItem_; }
  bool isSuspended() const { return isSuspended_; }
  const std::shared_ptr<KXTRemoteTaskOperation>& backgroundOperation() const { return backgroundOperation_; }
  unsigned long backgroundTaskIdentifier() const { return backgroundTaskIdentifier_; }

  // Ends the platform background task and cancels the daemon's operation,
  // whose end then carries the state.
  void cancel() override;

  // What an operation's end hands back (the state in the error's user info,
  // or the end of the whole schedule); the message of the failure otherwise.
  static LVMLiveAgendaExecutionResult resultOfFinishedOperation(const std::shared_ptr<KXTTaskRequest>& request,
                                                                const PFErrorRef& error);

 private:
  LVMLiveAgendaBackgroundItemExecutionTask() = default;
  void complete(const LVMLiveAgendaExecutionResult& result);
  void endBackgroundTask();
  void backgroundOperationDidProgress(const std::shared_ptr<KXTOperation>& operation);
  void backgroundOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void backgroundTaskDidExpire();

  PFUUID id_ = PFUUID::UUID();
  MXKAgendaRef agenda_;
  MXKAgendaItemRef currentItem_;
  bool isSuspended_ = false;
  double timeElapsed_ = 0;
  std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecyclePrimitives_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  LVMLiveAgendaBackgroundCompletion completion_;
  std::shared_ptr<KXTRemoteTaskOperation> backgroundOperation_;
  bool backgroundOperationDidReallyStart_ = false;
  unsigned long backgroundTaskIdentifier_ = 0;
};

class LVMLiveAgendaBackgroundStopwatchExecutionTask : public PFObject, public PFCancelable {
 public:
  LVMLiveAgendaBackgroundStopwatchExecutionTask(MXKAgendaItemRef currentItem, double timeElapsed,
                                                LVMLiveAgendaBackgroundCompletion completion);
  std::string className() const override { return "LVMLiveAgenda.BackgroundStopwatchExecutionTask"; }
  // Reports the stopwatch running at its time plus the time away; again on
  // every call.
  void cancel() override;

 private:
  MXKAgendaItemRef currentItem_;
  double timeElapsed_;
  LVMLiveAgendaBackgroundCompletion completion_;
  double startTime_;
};
