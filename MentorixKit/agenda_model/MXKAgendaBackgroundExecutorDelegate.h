#pragma once
// Told when the last item of a background executor's schedule has ended.

class MXKAgendaBackgroundExecutor;

class MXKAgendaBackgroundExecutorDelegate {
 public:
  virtual ~MXKAgendaBackgroundExecutorDelegate() = default;
  virtual void agendaBackgroundExecutorDidFinish(MXKAgendaBackgroundExecutor& executor) = 0;
};
