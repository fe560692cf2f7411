#pragma once
// Something that can be started again after a pause (timers, subscriptions,
// observations).

class MXKResumable {
 public:
  virtual ~MXKResumable() = default;
  virtual void resume() = 0;
};
