#pragma once
// Content that the desktop glue presents (a marker).

class MXKViewController {
 public:
  virtual ~MXKViewController() = default;
};
