#pragma once
// Owns a view, made by loadView on first read.

#include <memory>

#include "platform/deskframe/DFView.h"

class DFViewController : public PFObject {
 public:
  std::shared_ptr<DFView> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<DFView> view) { view_ = std::move(view); }

 protected:
  // By default an empty view.
  virtual void loadView();

 private:
  std::shared_ptr<DFView> view_;
};
