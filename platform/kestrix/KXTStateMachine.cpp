/*
 * Runs a table of named states, moving between them as events arrive and calling exit, transition
 * and enter actions on the way. The table is either the machine's own, which can still grow, or a
 * shared one that it only reads. An event is handled at once when the machine is idle; one sent
 * from inside an action waits in pending_ until the current transition is complete, so transitions
 * never nest. start() has to come first, since events handled before it are dropped. With a target
 * set, the machine does nothing once that object is gone.
 */
#include "platform/kestrix/KXTStateMachine.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"

#include <utility>

namespace {
const PFLogger& stateMachineLogger() {
  static const PFLogger log("com.lessonary.kestrix", "StateMachine");
  return log;
}
}  // namespace

std::string KXTStateMachineEvent::description() const {
  return PFFormat("<%@: %p { trigger = %@ }>", className(), static_cast<const void*>(this), trigger_);
}

// Transitions are keyed by trigger, so adding a second one for the same trigger replaces the
// first. The target state is stored by name and looked up only when the event fires, so it may be
// added later.
void KXTStateMachineState::addTransitionToStateTriggeringEvent(const std::string& stateName, const std::string& trigger,
                                                               Action action) {
  transitions_[trigger] = Transition{stateName, Step{std::move(action), {}}};
}

void KXTStateMachineState::addTransitionToStateTriggeringEvent(const std::string& stateName, const std::string& trigger,
                                                               TargetAction action) {
  transitions_[trigger] = Transition{stateName, Step{{}, std::move(action)}};
}

KXTStateMachineState& KXTStateMachineTable::addStateWithName(const std::string& name) {
  PF_ASSERT(stateWithName(name) == nullptr, "State %@ already exists", name);
  // States are held by pointer, so the returned reference and a machine's current_ stay valid when
  // the vector grows.
  states_.push_back(std::make_unique<KXTStateMachineState>(name));
  return *states_.back();
}

KXTStateMachineState* KXTStateMachineTable::stateWithName(const std::string& name) {
  return const_cast<KXTStateMachineState*>(std::as_const(*this).stateWithName(name));
}

const KXTStateMachineState* KXTStateMachineTable::stateWithName(const std::string& name) const {
  for (const auto& state : states_)
    if (state->name() == name) return state.get();
  return nullptr;
}

KXTStateMachineState& KXTStateMachine::addStateWithName(const std::string& name) {
  PF_ASSERT(!sharedTable_, "%@ runs a shared table, which does not change", description());
  return ownTable_.addStateWithName(name);
}

// Gives null for a machine on a shared table even if the state exists there, because the result
// could be used to change it.
KXTStateMachineState* KXTStateMachine::stateWithName(const std::string& name) {
  return sharedTable_ ? nullptr : ownTable_.stateWithName(name);
}

// False means only that a target was set and has since been destroyed. A machine without a target
// succeeds and leaves the pointer null. The caller's strong reference keeps the target alive
// through all actions of one event.
bool KXTStateMachine::lockTarget(std::shared_ptr<PFObject>* target) const {
  if (!hasTarget_) return true;
  *target = target_.lock();
  return *target != nullptr;
}

void KXTStateMachine::run(const KXTStateMachineState::Step& step, PFObject* target, const PFValue& context) const {
  if (step.plain) step.plain(context);
  if (step.onTarget) {
    PF_ASSERT(target != nullptr, "%@ has a target action but no target", description());
    step.onTarget(*target, context);
  }
}

void KXTStateMachine::start() {
  const auto& states = table().states_;
  PF_ASSERT(!states.empty(), "%@ has no states", description());
  PF_ASSERT(current_ == nullptr, "%@ is already started", description());
  std::shared_ptr<PFObject> target;
  if (!lockTarget(&target)) return;
  // The state added first is the initial one.
  current_ = states.front().get();
  if (logLevel_ >= 1) {
    if (logLevel_ >= 2)
      stateMachineLogger().info("%{public}@: started in %{public}@", who(), current_->name());
    else
      stateMachineLogger().debug("%{public}@: started in %{public}@", who(), current_->name());
  }
  // Set before the enter action so that events it sends are queued; drainPending() handles them
  // and clears the flag.
  handling_ = true;
  run(current_->enter_, target.get(), PFValue());
  drainPending();
}

void KXTStateMachine::drainPending() {
  while (!pending_.empty()) {
    // The copied pointer keeps the event alive after it leaves the queue. Actions may append to
    // pending_ meanwhile, and the loop picks those up in order: if handling A queues B and C, B
    // runs fully before C.
    auto next = pending_.front();
    pending_.erase(pending_.begin());
    handle(*next);
  }
  handling_ = false;
}

void KXTStateMachine::transitionWithTriggeringEvent(const std::shared_ptr<KXTStateMachineEvent>& event) {
  PF_PARAMETER_ASSERT(event != nullptr);
  if (handling_) {
    pending_.push_back(event);
    return;
  }
  handling_ = true;
  handle(*event);
  drainPending();
}

void KXTStateMachine::handle(const KXTStateMachineEvent& event) {
  std::shared_ptr<PFObject> target;
  if (current_ == nullptr || !lockTarget(&target)) return;
  auto found = current_->transitions_.find(event.trigger());
  if (found == current_->transitions_.end()) {
    if (logLevel_ >= 2 && PFLogger::isEnabled(PFLogLevel::Debug))
      stateMachineLogger().debug("%{public}@: ignored %{public}@ in %{public}@", who(), event.trigger(), current_->name());
    return;
  }
  // A state of the machine's own may gain transitions from inside an
  // action, so its transition is copied; a shared table never changes.
  std::optional<KXTStateMachineState::Transition> copied;
  if (!sharedTable_) copied = found->second;
  const KXTStateMachineState::Transition& transition = copied ? *copied : found->second;
  // Looked up by name on each transition; an unknown name trips the assertion before any action
  // has run.
  const KXTStateMachineState* next = table().stateWithName(transition.target);
  PF_ASSERT(next != nullptr, "%@: transition to unknown state %@", who(), transition.target);
  // The machine's name is made only for a line that is written.
  if (logLevel_ >= 2 && PFLogger::isEnabled(PFLogLevel::Info))
    stateMachineLogger().info("%{public}@: %{public}@ -> %{public}@ on %{public}@", who(), current_->name(), next->name(), event.trigger());
  else if (logLevel_ == 1 && PFLogger::isEnabled(PFLogLevel::Debug))
    stateMachineLogger().debug("%{public}@: %{public}@ -> %{public}@ on %{public}@", who(), current_->name(), next->name(), event.trigger());
  const PFValue& context = event.context();
  // A transition to the same state runs its action alone, without exit or enter.
  if (next == current_) {
    run(transition.action, target.get(), context);
    return;
  }
  run(current_->exit_, target.get(), context);
  run(transition.action, target.get(), context);
  // Changed between the actions, so currentStateName() still gives the old state in the exit and
  // transition actions and the new one in the enter action.
  current_ = next;
  run(current_->enter_, target.get(), context);
}

std::string KXTStateMachine::currentStateName() const { return current_ ? current_->name() : std::string(); }

std::string KXTStateMachine::description() const {
  return PFFormat("<%@: %p { state = %@ }>", className(), static_cast<const void*>(this), currentStateName());
}
