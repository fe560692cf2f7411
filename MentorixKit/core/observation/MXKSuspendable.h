#pragma once
// Something that can be paused and later resumed.

class MXKSuspendable {
 public:
  virtual ~MXKSuspendable() = default;
  virtual void suspend() = 0;
};
