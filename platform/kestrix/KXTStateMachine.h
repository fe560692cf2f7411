#pragma once
// A named-state machine. The first state added is the initial one; start()
// enters it. An event whose trigger the current state does not list is
// ignored. Taking a transition runs, in order, the exit action of the state
// left, the transition's action and the enter action of the state entered,
// each with the event's context. A transition back to the current state runs
// only its action (the state "stays"). Events fired from inside an action are
// queued and handled after the current one (run to completion). Main thread.
//
// The states either belong to the machine (added with addStateWithName) or
// come from a KXTStateMachineTable built once and shared, unchanged, by many
// machines: an owner made by the hundred (one per connected device) then
// costs a machine's position, not a copy of every state and transition. A
// shared table's actions are target actions: they take the machine's target
// rather than capturing their owner.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTStateMachineEvent.h"

class KXTStateMachineState {
 public:
  using Action = std::function<void(const PFValue& context)>;
  // Runs with the machine's target, held for the call.
  using TargetAction = std::function<void(PFObject& target, const PFValue& context)>;

  explicit KXTStateMachineState(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  void setEnterAction(Action action) { enter_.plain = std::move(action); }
  void setEnterAction(TargetAction action) { enter_.onTarget = std::move(action); }
  void setExitAction(Action action) { exit_.plain = std::move(action); }
  void setExitAction(TargetAction action) { exit_.onTarget = std::move(action); }
  // Adds (or replaces) the transition taken on `trigger`.
  void addTransitionToStateTriggeringEvent(const std::string& stateName, const std::string& trigger, Action action = {});
  void addTransitionToStateTriggeringEvent(const std::string& stateName, const std::string& trigger, TargetAction action);

 private:
  friend class KXTStateMachine;
  struct Step {
    Action plain;
    TargetAction onTarget;
  };
  struct Transition {
    std::string target;
    Step action;
  };
  std::string name_;
  Step enter_;
  Step exit_;
  std::map<std::string, Transition, std::less<>> transitions_;
};

// States for machines to share: built once (addStateWithName and the
// states' setters), then handed to each machine as a const table.
class KXTStateMachineTable {
 public:
  // A second state of the same name is a programming error.
  KXTStateMachineState& addStateWithName(const std::string& name);
  KXTStateMachineState* stateWithName(const std::string& name);
  const KXTStateMachineState* stateWithName(const std::string& name) const;

 private:
  friend class KXTStateMachine;
  std::vector<std::unique_ptr<KXTStateMachineState>> states_;
};

class KXTStateMachine : public PFObject {
 public:
  // The target, when given, is held weakly: once it is gone the machine
  // ignores every event, so no action runs against a dead owner.
  // Owners that build their machine in their own constructor, before a
  // weak reference to them exists, call setTarget afterwards.
  KXTStateMachine() = default;
  explicit KXTStateMachine(std::weak_ptr<PFObject> target) { setTarget(std::move(target)); }
  // Runs the states of a shared table, which it never changes; its target
  // actions run with `target`.
  KXTStateMachine(std::shared_ptr<const KXTStateMachineTable> table, std::weak_ptr<PFObject> target)
      : sharedTable_(std::move(table)) {
    setTarget(std::move(target));
  }
  void setTarget(std::weak_ptr<PFObject> target) {
    target_ = std::move(target);
    hasTarget_ = true;
  }

  // Adds a state; a second state of the same name is a programming error,
  // and so is adding to a machine that runs a shared table.
  KXTStateMachineState& addStateWithName(const std::string& name);
  KXTStateMachineState* stateWithName(const std::string& name);

  // Enters the initial state and runs its enter action (null context).
  void start();
  bool isStarted() const { return current_ != nullptr; }
  void transitionWithTriggeringEvent(const std::shared_ptr<KXTStateMachineEvent>& event);
  void transitionWithTrigger(const std::string& trigger, PFValue context = {}) {
    transitionWithTriggeringEvent(KXTStateMachineEvent::eventWithTriggerContext(trigger, std::move(context)));
  }

  // Empty before start().
  std::string currentStateName() const;

  // 0 logs nothing; 1 logs transitions (debug); 2 logs transitions (info) and
  // ignored events (debug).
  int logLevel() const { return logLevel_; }
  void setLogLevel(int level) { logLevel_ = level; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }

  std::string description() const override;

 private:
  const KXTStateMachineTable& table() const { return sharedTable_ ? *sharedTable_ : ownTable_; }
  // The target for this turn's actions; false when it is gone (or never set
  // while a target action is due, a programming error caught where it runs).
  bool lockTarget(std::shared_ptr<PFObject>* target) const;
  void run(const KXTStateMachineState::Step& step, PFObject* target, const PFValue& context) const;
  void handle(const KXTStateMachineEvent& event);
  void drainPending();
  std::string who() const { return name_.empty() ? className() : name_; }

  std::weak_ptr<PFObject> target_;
  bool hasTarget_ = false;
  KXTStateMachineTable ownTable_;
  std::shared_ptr<const KXTStateMachineTable> sharedTable_;
  const KXTStateMachineState* current_ = nullptr;
  std::vector<std::shared_ptr<KXTStateMachineEvent>> pending_;
  bool handling_ = false;
  int logLevel_ = 0;
  std::string name_;
};
