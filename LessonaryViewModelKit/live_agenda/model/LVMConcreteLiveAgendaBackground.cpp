// The live agenda's side of the background hand-off: the focused item's
// timer goes to a hand-off task when the app leaves the foreground, and the
// state the task hands back on return sets focus and timer.
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/live_agenda/background/LVMLiveAgendaBackgroundTasks.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMConcreteLiveAgenda.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItem.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItemExecution.h"
#include "MentorixKit/core/timers/MXKTimer.h"

namespace {
PFCancelable* asCancelable(const std::shared_ptr<PFObject>& task) { return dynamic_cast<PFCancelable*>(task.get()); }
}  // namespace

void LVMConcreteLiveAgenda::applicationDidEnterBackground() {
  auto focused = focusedItem_.value();
  if (!focused) return;
  const auto& execution = focused->execution();
  bool isSuspended = execution->isSuspended();
  // Held through the call: a stopwatch task completes from inside cancel().
  if (auto running = backgroundTask_) {
    // Left again before the last hand-off came back: the local timer was
    // suspended by that departure, not by the teacher.
    auto handedOff = std::dynamic_pointer_cast<LVMLiveAgendaBackgroundItemExecutionTask>(running);
    if (handedOff && handedOff->currentItem() && handedOff->currentItem()->identifier() == focused->id())
      isSuspended = handedOff->isSuspended();
    if (auto* cancelable = asCancelable(running)) cancelable->cancel();
  }
  const double elapsed = execution->timer() ? execution->timer()->timeElapsed() : 0;
  std::weak_ptr<LVMConcreteLiveAgenda> weak = weakAs<LVMConcreteLiveAgenda>();
  LVMLiveAgendaBackgroundCompletion completion = [weak](const std::shared_ptr<PFObject>& task,
                                                        const LVMLiveAgendaExecutionResult& result) {
    if (auto self = weak.lock()) self->backgroundTaskDidFinish(task, result);
  };
  if (execution->duration().isInfinite()) {
    backgroundTask_ = std::make_shared<LVMLiveAgendaBackgroundStopwatchExecutionTask>(focused->agendaItem(), elapsed,
                                                                                     std::move(completion));
  } else {
    auto task = LVMLiveAgendaBackgroundItemExecutionTask::make(liveAgendaDocument_->agenda(), focused->agendaItem(),
                                                               isSuspended, elapsed, lifecyclePrimitives_,
                                                               requestPerformer_, std::move(completion));
    // Kept before it starts: one that cannot start reports so at once, and
    // that report must reach us as the running task's.
    backgroundTask_ = task;
    task->start();
  }
  if (const auto& timer = execution->timer()) timer->suspend();
}

void LVMConcreteLiveAgenda::applicationWillEnterForeground() {
  dismissAlert();
  // Held through the call: a stopwatch task completes from inside cancel().
  if (auto task = backgroundTask_)
    if (auto* cancelable = asCancelable(task)) cancelable->cancel();
}

void LVMConcreteLiveAgenda::backgroundTaskDidFinish(const std::shared_ptr<PFObject>& task,
                                                    const LVMLiveAgendaExecutionResult& result) {
  if (!task || task != backgroundTask_) return;
  backgroundTask_ = nullptr;
  if (const auto* error = std::get_if<LVMLiveAgendaExecutionError>(&result)) {
    lvm_lessonaryGeneral().error("Live agenda background execution failed: %s", error->message);
    return;
  }
  updateWithExecutionState(std::get<LVMLiveAgendaExecutionState>(result));
}

void LVMConcreteLiveAgenda::updateWithExecutionState(const LVMLiveAgendaExecutionState& state) {
  auto item = itemWithIdentifier(state.itemIdentifier);
  if (!item) {
    // The item left the document meanwhile.
    if (const auto& focused = focusedItem_.value()) focused->execution()->invalidate();
    const auto& items = items_.value();
    focus(items.empty() ? nullptr : items.front());
    return;
  }
  focus(item);
  const auto& execution = item->execution();
  if (state.isFinished) {
    item->executionDidFinish();
    execution->invalidate();
    return;
  }
  execution->makeTimerIfNeeded();
  execution->timer()->setTimeElapsed(state.timeElapsed);
  // A countdown whose time is up has ended at once, dropping its timer and
  // perhaps moving on: resuming would start it over.
  if (!execution->timer()) return;
  if (state.isSuspended) {
    if (const auto& timer = execution->timer()) timer->suspend();
    return;
  }
  item->resume(false);
}
