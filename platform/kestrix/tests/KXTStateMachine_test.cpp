/*
 * Drives KXTStateMachine with events and checks which state it lands in and which actions ran. A
 * machine gets its states and transitions either directly or from a table shared with other
 * machines; the first state added becomes current at start(), and events then move it along the
 * transitions listed for the current state. Actions write to a log in the test, in the machine's
 * holder or in its target, which makes their order visible: exit, transition, enter. The later
 * tests cover events fired from inside an action, shared tables, and targets that go away.
 */
#include "platform/kestrix/KXTStateMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The connect machine of a daemon proxy: three states, the reconnect loop.
struct ProxyMachine {
  KXTStateMachine machine;
  std::vector<std::string> log;

  ProxyMachine() {
    // Makes an action that logs its name, with the context in brackets if there is one:
    // "didDisconnect" with "ctx" gives "didDisconnect(ctx)". A context must be a string. The
    // actions hold this, so a ProxyMachine must stay where it was built.
    auto record = [this](std::string what) {
      return [this, what](const PFValue& context) {
        log.push_back(context.isNull() ? what : what + "(" + *context.stringValue() + ")");
      };
    };
    // Added first, so this is where start() goes. The references are used after further states are
    // added, so adding one must not move the others.
    auto& connecting = machine.addStateWithName("Connecting");
    auto& connected = machine.addStateWithName("Connected");
    auto& notConnected = machine.addStateWithName("Not Connected");
    connecting.setEnterAction(record("connect"));
    connected.setEnterAction(record("didConnect"));
    connected.setExitAction(record("didDisconnect"));
    notConnected.setEnterAction(record("prepareForReconnect"));
    connecting.addTransitionToStateTriggeringEvent("Connected", "clientDidConnect:");
    connecting.addTransitionToStateTriggeringEvent("Not Connected", "didFailConnectToMentorix");
    connecting.addTransitionToStateTriggeringEvent("Not Connected", "clientDidInvalidate:");
    connecting.addTransitionToStateTriggeringEvent("Not Connected", "clientDidDisconnect:");
    connected.addTransitionToStateTriggeringEvent("Not Connected", "clientDidInvalidate:");
    // The one transition here with an action of its own, which runs after Connected's exit action
    // and before the enter action of Not Connected.
    connected.addTransitionToStateTriggeringEvent("Not Connected", "clientDidDisconnect:", record("transition"));
    notConnected.addTransitionToStateTriggeringEvent("Connecting", "reconnect");
  }
};

TEST(KXTStateMachine, FirstStateIsInitialAndStartRunsItsEnterAction) {
  ProxyMachine m;
  EXPECT_EQ(m.machine.currentStateName(), "");
  m.machine.start();
  EXPECT_EQ(m.machine.currentStateName(), "Connecting");
  EXPECT_EQ(m.log, (std::vector<std::string>{"connect"}));
}

TEST(KXTStateMachine, TransitionsFollowTheTable) {
  struct Step {
    const char* trigger;
    const char* state;
    std::vector<std::string> actions;
  };
  // One machine runs all the steps, so each begins in the state the previous one left. The second
  // "clientDidConnect:" finds no such transition in Connected, so neither state nor log changes.
  const std::vector<Step> steps = {
      {"reconnect", "Connecting", {}},  // not listed in Connecting: ignored
      {"clientDidConnect:", "Connected", {"didConnect"}},
      {"clientDidConnect:", "Connected", {}},
      {"clientDidDisconnect:", "Not Connected", {"didDisconnect(ctx)", "transition(ctx)", "prepareForReconnect(ctx)"}},
      {"clientDidDisconnect:", "Not Connected", {}},
      {"reconnect", "Connecting", {"connect"}},
      {"didFailConnectToMentorix", "Not Connected", {"prepareForReconnect"}},
  };
  ProxyMachine m;
  m.machine.start();
  for (const auto& step : steps) {
    m.log.clear();
    // Only the disconnect carries a context, which must reach all three actions of that
    // transition; the others log bare names.
    const bool withContext = std::string(step.trigger) == "clientDidDisconnect:";
    m.machine.transitionWithTriggeringEvent(
        KXTStateMachineEvent::eventWithTriggerContext(step.trigger, withContext ? PFValue("ctx") : PFValue()));
    EXPECT_EQ(m.machine.currentStateName(), step.state) << step.trigger;
    EXPECT_EQ(m.log, step.actions) << step.trigger;
  }
}

TEST(KXTStateMachine, TransitionToTheSameStateRunsOnlyItsAction) {
  KXTStateMachine machine;
  int enters = 0, exits = 0, actions = 0;
  auto& accepted = machine.addStateWithName("Accepted");
  accepted.setEnterAction([&](const PFValue&) { ++enters; });
  accepted.setExitAction([&](const PFValue&) { ++exits; });
  accepted.addTransitionToStateTriggeringEvent("Accepted", "subscriptionDidEnd:", [&](const PFValue&) { ++actions; });
  machine.start();
  machine.transitionWithTrigger("subscriptionDidEnd:");
  // The single enter comes from start(); the transition from Accepted to itself adds none.
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(actions, 1);
}

TEST(KXTStateMachine, EventFiredFromAnActionRunsAfterTheCurrentTransition) {
  KXTStateMachine machine;
  std::vector<std::string> log;
  auto& a = machine.addStateWithName("A");
  auto& b = machine.addStateWithName("B");
  auto& c = machine.addStateWithName("C");
  a.addTransitionToStateTriggeringEvent("B", "go");
  b.setEnterAction([&](const PFValue&) {
    log.push_back("enter B");
    // The nested event waits until this enter action has returned, so "enter B done" is logged
    // before "enter C". Both transitions are over when the outer call for "go" returns.
    machine.transitionWithTrigger("next");
    log.push_back("enter B done");
  });
  b.addTransitionToStateTriggeringEvent("C", "next");
  c.setEnterAction([&](const PFValue&) { log.push_back("enter C"); });
  machine.start();
  machine.transitionWithTrigger("go");
  EXPECT_EQ(machine.currentStateName(), "C");
  EXPECT_EQ(log, (std::vector<std::string>{"enter B", "enter B done", "enter C"}));
}

TEST(KXTStateMachine, IgnoresEventsOnceItsTargetIsGone) {
  auto target = std::make_shared<PFObject>();
  KXTStateMachine machine(target);
  int entered = 0;
  // The transition names B before that state exists, so targets have to be looked up by name
  // later.
  machine.addStateWithName("A").addTransitionToStateTriggeringEvent("B", "go");
  machine.addStateWithName("B").setEnterAction([&](const PFValue&) { ++entered; });
  machine.start();
  // The machine doesn't keep its target alive. After this reset, "go" is still listed in A but
  // moves nothing.
  target.reset();
  machine.transitionWithTrigger("go");
  EXPECT_EQ(machine.currentStateName(), "A");
  EXPECT_EQ(entered, 0);
}

}  // namespace

namespace {

// An owner made by the hundred (a device's connection) and the one table
// all their machines run.
struct TableOwner : PFObject {
  std::vector<std::string> log;
  // A hook for running test code in the middle of a transition, called by the "enter" action.
  std::function<void()> onEnter;
};

std::shared_ptr<const KXTStateMachineTable> idleBusyTable() {
  auto record = [](std::string what) -> KXTStateMachineState::TargetAction {
    // The action captures only its text and gets the target with each call, which is what lets
    // many machines share one table. The cast requires every machine on this table to have a
    // TableOwner as target.
    return [what](PFObject& target, const PFValue& context) {
      auto& owner = static_cast<TableOwner&>(target);
      owner.log.push_back(context.isNull() ? what : what + "(" + *context.stringValue() + ")");
      if (what == "enter" && owner.onEnter) owner.onEnter();
    };
  };
  auto table = std::make_shared<KXTStateMachineTable>();
  auto& idle = table->addStateWithName("Idle");
  auto& busy = table->addStateWithName("Busy");
  busy.setEnterAction(record("enter"));
  busy.setExitAction(record("exit"));
  idle.addTransitionToStateTriggeringEvent("Busy", "go", record("go"));
  busy.addTransitionToStateTriggeringEvent("Busy", "go", record("again"));
  busy.addTransitionToStateTriggeringEvent("Idle", "stop");
  return table;
}

TEST(KXTStateMachine, MachinesSharingATableKeepTheirOwnStateAndRunItsActionsOnTheirOwnTarget) {
  const auto table = idleBusyTable();
  auto first = std::make_shared<TableOwner>(), second = std::make_shared<TableOwner>();
  KXTStateMachine a(table, first), b(table, second);
  a.start();
  b.start();
  a.transitionWithTrigger("go", PFValue("1"));
  EXPECT_EQ(a.currentStateName(), "Busy");
  EXPECT_EQ(b.currentStateName(), "Idle");
  b.transitionWithTrigger("go");
  b.transitionWithTrigger("go");
  a.transitionWithTrigger("stop");
  // "stop" has no action of its own and came without a context, so it adds a bare "exit". The
  // second "go" sent to b goes from Busy to Busy and logs only "again".
  EXPECT_EQ(first->log, (std::vector<std::string>{"go(1)", "enter(1)", "exit"}));
  EXPECT_EQ(second->log, (std::vector<std::string>{"go", "enter", "again"}));

  // One owner gone: its machine ignores events, the others go on.
  first.reset();
  // Idle lists "go", so with a live target this would lead to Busy.
  a.transitionWithTrigger("go");
  EXPECT_EQ(a.currentStateName(), "Idle");
  b.transitionWithTrigger("stop");
  EXPECT_EQ(b.currentStateName(), "Idle");
}

// An action may let go of its owner's last other reference (a delegate
// that drops a finished connection): the owner lives until the transition
// is over.
TEST(KXTStateMachine, TargetOutlivesAnActionThatReleasesItsLastReference) {
  auto owner = std::make_shared<TableOwner>();
  std::weak_ptr<TableOwner> watched = owner;
  KXTStateMachine machine(idleBusyTable(), owner);
  machine.start();
  // The hook is stored in the owner it releases. Without a reference held by the machine during
  // the transition, the running function would destroy itself.
  owner->onEnter = [&] { owner.reset(); };
  machine.transitionWithTrigger("go");
  EXPECT_EQ(machine.currentStateName(), "Busy");
  // The machine's hold ends with the transition, so nothing keeps the owner afterwards.
  EXPECT_TRUE(watched.expired());
}

}  // namespace
