#include "platform/kestrix/KXTStateMachine.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"

namespace {
const PFLogger& stateMachineLogger() {
  static const PFLogger log("com.lessonary.kestrix", "StateMachine");
  return log;
}
}  // namespace

std::string KXTStateMachineEvent::description() const {
  return PFFormat("<%@: %p { trigger = %@ }>", className(), static_cast<const void*>(this), trigger_);
}

void KXTStateMachineState::addTransitionToStateTriggeringEvent(const std::string& stateName, const std::string& trigger,
                                                               Action action) {
  transitions_[trigger] = Transition{stateName, std::move(action)};
}

bool KXTStateMachine::targetGone() const { return hasTarget_ && target_.expired(); }

KXTStateMachineState& KXTStateMachine::addStateWithName(const std::string& name) {
  PF_ASSERT(stateWithName(name) == nullptr, "State %@ already exists", name);
  states_.push_back(std::make_unique<KXTStateMachineState>(name));
  return *states_.back();
}

KXTStateMachineState* KXTStateMachine::stateWithName(const std::string& name) {
  for (auto& state : states_)
    if (state->name() == name) return state.get();
  return nullptr;
}

void KXTStateMachine::start() {
  PF_ASSERT(!states_.empty(), "%@ has no states", description());
  PF_ASSERT(current_ == nullptr, "%@ is already started", description());
  if (targetGone()) return;
  current_ = states_.front().get();
  if (logLevel_ >= 1) {
    if (logLevel_ >= 2)
      stateMachineLogger().info("%{public}@: started in %{public}@", name_.empty() ? className() : name_, current_->name());
    else
      stateMachineLogger().debug("%{public}@: started in %{public}@", name_.empty() ? className() : name_, current_->name());
  }
  handling_ = true;
  if (current_->enterAction_) current_->enterAction_(PFValue());
  drainPending();
}

void KXTStateMachine::drainPending() {
  while (!pending_.empty()) {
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
  const std::string who = name_.empty() ? className() : name_;
  if (current_ == nullptr || targetGone()) return;
  auto found = current_->transitions_.find(event.trigger());
  if (found == current_->transitions_.end()) {
    if (logLevel_ >= 2) stateMachineLogger().debug("%{public}@: ignored %{public}@ in %{public}@", who, event.trigger(), current_->name());
    return;
  }
  // Copy: an action may add transitions to the state.
  const KXTStateMachineState::Transition transition = found->second;
  KXTStateMachineState* next = stateWithName(transition.target);
  PF_ASSERT(next != nullptr, "%@: transition to unknown state %@", who, transition.target);
  if (logLevel_ >= 2)
    stateMachineLogger().info("%{public}@: %{public}@ -> %{public}@ on %{public}@", who, current_->name(), next->name(), event.trigger());
  else if (logLevel_ >= 1)
    stateMachineLogger().debug("%{public}@: %{public}@ -> %{public}@ on %{public}@", who, current_->name(), next->name(), event.trigger());
  const PFValue& context = event.context();
  if (next == current_) {
    if (transition.action) transition.action(context);
    return;
  }
  if (current_->exitAction_) current_->exitAction_(context);
  if (transition.action) transition.action(context);
  current_ = next;
  if (current_->enterAction_) current_->enterAction_(context);
}

std::string KXTStateMachine::currentStateName() const { return current_ ? current_->name() : std::string(); }

std::string KXTStateMachine::description() const {
  return PFFormat("<%@: %p { state = %@ }>", className(), static_cast<const void*>(this), currentStateName());
}
