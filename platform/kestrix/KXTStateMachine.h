#pragma once
// A named-state machine. The first state added is the initial one; start()
// enters it. An event whose trigger the current state does not list is
// ignored. Taking a transition runs, in order, the exit action of the state
// left, the transition's action and the enter action of the state entered,
// each with the event's context. A transition back to the current state runs
// only its action (the state "stays"). Events fired from inside an action are
// queued and handled after the current one (run to completion). Main thread.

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

  explicit KXTStateMachineState(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  void setEnterAction(Action action) { enterAction_ = std::move(action); }
  void setExitAction(Action action) { exitAction_ = std::move(action); }
  // Adds (or replaces) the transition taken on `trigger`.
  void addTransitionToStateTriggeringEvent(const std::string& stateName, const std::string& trigger, Action action = {});

 private:
  friend class KXTStateMachine;
  struct Transition {
    std::string target;
    Action action;
  };
  std::string name_;
  Action enterAction_;
  Action exitAction_;
  std::map<std::string, Transition, std::less<>> transitions_;
};

class KXTStateMachine : public PFObject {
 public:
  // The target, when given, is held weakly: once it is gone the machine
  // ignores every event, so no action runs against a dead owner.
  // Owners that build their machine in their own constructor, before a
  // weak reference to them exists, call setTarget afterwards.
  KXTStateMachine() = default;
  explicit KXTStateMachine(std::weak_ptr<PFObject> target) { setTarget(std::move(target)); }
  void setTarget(std::weak_ptr<PFObject> target) {
    target_ = std::move(target);
    hasTarget_ = true;
  }

  // Adds a state; a second state of the same name is a programming error.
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
  void handle(const KXTStateMachineEvent& event);
  void drainPending();
  bool targetGone() const;

  std::weak_ptr<PFObject> target_;
  bool hasTarget_ = false;
  std::vector<std::unique_ptr<KXTStateMachineState>> states_;
  KXTStateMachineState* current_ = nullptr;
  std::vector<std::shared_ptr<KXTStateMachineEvent>> pending_;
  bool handling_ = false;
  int logLevel_ = 0;
  std::string name_;
};
