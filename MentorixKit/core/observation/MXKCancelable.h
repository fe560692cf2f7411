#pragma once
// A registration that ends when cancelled.

class MXKCancelable {
 public:
  virtual ~MXKCancelable() = default;
  virtual void cancel() = 0;
};
