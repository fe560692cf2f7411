#pragma once
// A service proxy whose connection can be started and stopped.

#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKSuspendableServiceProxy : public LSKRequestPerformingProtocol {
 public:
  virtual void resume() = 0;
  virtual void suspend() = 0;
};
