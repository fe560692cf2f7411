#pragma once
// The daemon's handler of MXKExecuteAgendaInBackgroundRequest: keeps the
// app's agenda timer running while the app is away. It reports progress 1
// of 2 once it has taken the timer over, then runs an
// MXKAgendaBackgroundExecutor from the request's schedule and state.
//
// It ends once: without a result when the schedule ran out; cancelled, with
// the task framework's error 404; and whenever it ends with an error, that
// error carries the executor's state, in dictionary form, under
// MXKExecuteAgendaInBackgroundUserInfoAgendaExecutionStateKey, so the app
// goes on where the daemon stopped. Ending stops the executor.

#include <memory>
#include <string>

#include "MentorixKit/agenda_model/MXKAgendaBackgroundExecutor.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

inline constexpr const char* MXKExecuteAgendaInBackgroundUserInfoAgendaExecutionStateKey =
    "MXKExecuteAgendaInBackgroundUserInfoAgendaExecutionStateKey";

class MXKExecuteAgendaInBackgroundOperation : public MXKMentorixTaskOperation,
                                              public MXKAgendaBackgroundExecutorDelegate {
 public:
  explicit MXKExecuteAgendaInBackgroundOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  // Made from the request on first read (main thread), kept for the
  // operation's life.
  const std::shared_ptr<MXKAgendaBackgroundExecutor>& executor();
  // The request's fields; fatal when the request is of another class.
  const MXKAgendaExecutionScheduleRef& executionSchedule() const;
  const MXKAgendaExecutionStateRef& executionState() const;
  const std::optional<std::string>& localizedAppName() const;

  // Ends with `error`'s domain and code and its user info with the hand-off
  // entries laid over it. Every error this operation ends with goes through here.
  void endOperationWithError(PFErrorRef error);
  // The executor's state under the hand-off key; empty without a state.
  PFValue::Dictionary userInfoForHandoffNotification();

  void agendaBackgroundExecutorDidFinish(MXKAgendaBackgroundExecutor& executor) override;

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  const MXKExecuteAgendaInBackgroundRequest& executeRequest() const;
  std::shared_ptr<MXKAgendaBackgroundExecutor> executor_;
};
