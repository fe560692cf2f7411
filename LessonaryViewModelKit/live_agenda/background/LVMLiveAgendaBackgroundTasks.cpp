/*
 * Turns the end of a timer's time in the background into one result: a state to resume from or an
 * error message. For a countdown, start() builds the request and queues its operation, whose
 * progress event releases the platform background task and whose finish event leads through
 * resultOfFinishedOperation() to complete(). cancel() on that task reports nothing itself; the
 * result comes with the operation's finish event. The stopwatch has no operation, so its cancel()
 * computes the state and reports at once.
 */
#include "LessonaryViewModelKit/live_agenda/background/LVMLiveAgendaBackgroundTasks.h"

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMAppStatePrimitives.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/agenda_model/MXKAgendaExecutionSchedule.h"
#include "MentorixKit/agenda_model/MXKAgendaExecutionState.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKExecuteAgendaInBackgroundOperation.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecyclePrimitives.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

namespace {
// The daemon completes one of its two units once it has taken the timer over.
constexpr std::int64_t kDaemonTookOverUnitCount = 1;
}  // namespace

std::shared_ptr<LVMLiveAgendaBackgroundItemExecutionTask> LVMLiveAgendaBackgroundItemExecutionTask::make(
    MXKAgendaRef agenda, MXKAgendaItemRef currentItem, bool isSuspended, double timeElapsed,
    std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecyclePrimitives,
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, LVMLiveAgendaBackgroundCompletion completion) {
  std::shared_ptr<LVMLiveAgendaBackgroundItemExecutionTask> task(new LVMLiveAgendaBackgroundItemExecutionTask());
  task->agenda_ = std::move(agenda);
  task->currentItem_ = std::move(currentItem);
  task->isSuspended_ = isSuspended;
  task->timeElapsed_ = timeElapsed;
  task->lifecyclePrimitives_ = std::move(lifecyclePrimitives);
  task->requestPerformer_ = std::move(requestPerformer);
  task->completion_ = std::move(completion);
  // The platform's invalid value replaces the field's initial 0, since start() and
  // endBackgroundTask() compare against it to tell whether a background task is held.
  task->backgroundTaskIdentifier_ = task->lifecyclePrimitives_->invalidBackgroundTaskIdentifier();
  return task;
}

// Moves the completion out before calling it, so a second call finds none, even one made from
// inside the completion.
void LVMLiveAgendaBackgroundItemExecutionTask::complete(const LVMLiveAgendaExecutionResult& result) {
  auto completion = std::move(completion_);
  completion_ = nullptr;
  if (completion) completion(sharedAs<PFObject>(), result);
}

// Both failure exits come before the background task begins and before an operation is stored, so
// a failed start leaves nothing to end or cancel.
void LVMLiveAgendaBackgroundItemExecutionTask::start() {
  // A state needs an item with a timer; the live agenda hands over only
  // countdowns, so this is a document that changed under it.
  if (!agenda_ || !currentItem_ || currentItem_->duration().isNull())
    return complete(LVMLiveAgendaExecutionError{"Failed to create background request."});
  auto request = std::make_shared<MXKExecuteAgendaInBackgroundRequest>();
  request->setLocalizedAppName(LVM::P()->appStatePrimitives()->appName());
  request->setExecutionSchedule(std::make_shared<MXKAgendaExecutionSchedule>(agenda_->items(), *currentItem_));
  request->setExecutionState(std::make_shared<MXKAgendaExecutionState>(*currentItem_, isSuspended_, timeElapsed_));
  auto operation = requestPerformer_ ? requestPerformer_->operationForRequest(request) : nullptr;
  if (!operation) return complete(LVMLiveAgendaExecutionError{"Failed to create background operation."});
  // Begun before the operation is queued, to keep the app running until the daemon takes over. The
  // check avoids beginning a second one, whose identifier would overwrite the first.
  if (backgroundTaskIdentifier_ == lifecyclePrimitives_->invalidBackgroundTaskIdentifier()) {
    std::weak_ptr<LVMLiveAgendaBackgroundItemExecutionTask> weak = weakAs<LVMLiveAgendaBackgroundItemExecutionTask>();
    backgroundTaskIdentifier_ = lifecyclePrimitives_->beginBackgroundTaskWithNameExpirationHandler(id_.UUIDString(), [weak] {
      if (auto task = weak.lock()) task->backgroundTaskDidExpire();
    });
  }
  backgroundOperationDidReallyStart_ = false;
  auto self = sharedAs<LVMLiveAgendaBackgroundItemExecutionTask>();
  std::weak_ptr<LVMLiveAgendaBackgroundItemExecutionTask> weak = self;
  operation->addTargetSelectorForOperationEvents(
      self,
      [weak](const std::shared_ptr<KXTOperation>& op) {
        if (auto task = weak.lock()) task->backgroundOperationDidProgress(op);
      },
      KXTOperationEventProgressed);
  operation->addTargetSelectorForOperationEvents(
      self,
      [weak](const std::shared_ptr<KXTOperation>& op) {
        if (auto task = weak.lock()) task->backgroundOperationDidFinish(op);
      },
      KXTOperationEventFinished);
  // Stored before queuing because both event handlers compare the operation they receive with this
  // field and would ignore events that came before it was set.
  backgroundOperation_ = operation;
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

// Reached from both progress and expiry; resetting the identifier makes whichever comes second do
// nothing.
void LVMLiveAgendaBackgroundItemExecutionTask::endBackgroundTask() {
  const auto invalid = lifecyclePrimitives_->invalidBackgroundTaskIdentifier();
  if (backgroundTaskIdentifier_ == invalid) return;
  lifecyclePrimitives_->endBackgroundTaskWithIdentifier(backgroundTaskIdentifier_);
  backgroundTaskIdentifier_ = invalid;
}

void LVMLiveAgendaBackgroundItemExecutionTask::backgroundOperationDidProgress(const std::shared_ptr<KXTOperation>& operation) {
  if (operation != backgroundOperation_ || backgroundOperationDidReallyStart_) return;
  // At 0 units the daemon has not taken over and the background task must stay; the step to 1
  // releases it.
  if (operation->completedUnitCount() != kDaemonTookOverUnitCount) return;
  // From here on the daemon alone keeps the countdown.
  backgroundOperationDidReallyStart_ = true;
  endBackgroundTask();
}

// Gives up only the background task: the operation is not cancelled, and its finish event still
// delivers the result. Logging comes first because endBackgroundTask() overwrites the identifier
// it prints.
void LVMLiveAgendaBackgroundItemExecutionTask::backgroundTaskDidExpire() {
  lvm_lessonaryGeneral().error("Background task %ld expired before execute in background operation started",
                               static_cast<long>(backgroundTaskIdentifier_));
  endBackgroundTask();
}

void LVMLiveAgendaBackgroundItemExecutionTask::backgroundOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  if (!backgroundOperation_ || operation != backgroundOperation_) return;
  // Cleared before completing, so a repeated finish event is ignored and a completion that calls
  // cancel() finds no operation. The local keeps it alive while its request and error are read.
  auto finished = std::move(backgroundOperation_);
  backgroundOperation_ = nullptr;
  complete(resultOfFinishedOperation(finished->request(), finished->error()));
}

LVMLiveAgendaExecutionResult LVMLiveAgendaBackgroundItemExecutionTask::resultOfFinishedOperation(
    const std::shared_ptr<KXTTaskRequest>& request, const PFErrorRef& error) {
  if (error) {
    // Whatever ended it (a cancel, the daemon going away), the state the
    // daemon reached rides in the user info.
    const auto& userInfo = error->userInfo();
    auto entry = userInfo.find(MXKExecuteAgendaInBackgroundUserInfoAgendaExecutionStateKey);
    const auto* dictionary = entry != userInfo.end() ? entry->second.dictionaryValue() : nullptr;
    auto state = dictionary ? MXKAgendaExecutionState::instanceFromDictionary(*dictionary) : nullptr;
    auto identifier = state ? state->executingItemIdentifier() : std::nullopt;
    // Resuming needs both the item and its elapsed time; a missing entry, one that is no
    // dictionary, or a state lacking either value ends here.
    if (!identifier || !state->timeElapsed())
      return LVMLiveAgendaExecutionError{"Background operation did not hand back execution state."};
    return LVMLiveAgendaExecutionState{*identifier, state->isSuspended(), *state->timeElapsed(), false};
  }
  auto execute = std::dynamic_pointer_cast<MXKExecuteAgendaInBackgroundRequest>(request);
  // A request of another type or without a schedule counts as an empty list and so gives the error
  // below.
  auto identifiers = execute && execute->executionSchedule() ? execute->executionSchedule()->itemIdentifiers()
                                                             : std::vector<std::string>{};
  if (identifiers.empty()) return LVMLiveAgendaExecutionError{"Background operation had malformed execution schedule."};
  // No error means the schedule ran to its end, so the last item is reported: for items a, b, c
  // the result is c, suspended, 0 seconds elapsed, finished.
  return LVMLiveAgendaExecutionState{identifiers.back(), true, 0, true};
}

void LVMLiveAgendaBackgroundItemExecutionTask::cancel() {
  // Also with the invalid identifier once the daemon took over: the
  // platform ignores it.
  lifecyclePrimitives_->endBackgroundTaskWithIdentifier(backgroundTaskIdentifier_);
  backgroundTaskIdentifier_ = lifecyclePrimitives_->invalidBackgroundTaskIdentifier();
  if (backgroundOperation_) backgroundOperation_->cancel();
}

// The clock starts at construction, so the object has to be made when timeElapsed is read; a gap
// between the two would be missing from the total.
LVMLiveAgendaBackgroundStopwatchExecutionTask::LVMLiveAgendaBackgroundStopwatchExecutionTask(
    MXKAgendaItemRef currentItem, double timeElapsed, LVMLiveAgendaBackgroundCompletion completion)
    : currentItem_(std::move(currentItem)),
      timeElapsed_(timeElapsed),
      completion_(std::move(completion)),
      startTime_(PFRunLoop::main().now()) {}

void LVMLiveAgendaBackgroundStopwatchExecutionTask::cancel() {
  // Time since construction plus the time already run: left at 30 seconds and cancelled 45 seconds
  // later, it reports 75. Neither start value changes, so a repeated call measures from the same
  // moment.
  const double elapsed = PFRunLoop::main().now() - startTime_ + timeElapsed_;
  if (completion_)
    completion_(sharedAs<PFObject>(), LVMLiveAgendaExecutionState{currentItem_->identifier(), false, elapsed, false});
}
