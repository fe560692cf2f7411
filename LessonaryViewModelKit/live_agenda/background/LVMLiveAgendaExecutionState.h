#pragma once
// Where a handed-off item timer stands when it comes back from the
// background, and how a hand-off fails: what both hand-off tasks report to
// the live agenda.

#include <string>
#include <variant>

struct LVMLiveAgendaExecutionState {
  std::string itemIdentifier;
  bool isSuspended = false;
  double timeElapsed = 0;
  // The daemon ran the whole schedule: the named item's countdown ended.
  bool isFinished = false;
  bool operator==(const LVMLiveAgendaExecutionState&) const = default;
};

// The one failure of a hand-off, with the message that is logged.
struct LVMLiveAgendaExecutionError {
  std::string message;
  bool operator==(const LVMLiveAgendaExecutionError&) const = default;
};

using LVMLiveAgendaExecutionResult = std::variant<LVMLiveAgendaExecutionState, LVMLiveAgendaExecutionError>;
