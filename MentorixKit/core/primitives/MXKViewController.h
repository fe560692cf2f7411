#pragma once
// Content that the desktop glue presents on a display.

class MXKViewController {
 public:
  virtual ~MXKViewController() = default;
};
