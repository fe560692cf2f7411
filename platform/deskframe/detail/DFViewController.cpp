/*
 * Creates the controller's view on first request and returns that same view afterwards.
 */
#include "platform/deskframe/DFViewController.h"

std::shared_ptr<DFView> DFViewController::view() {
  if (!view_) loadView();
  if (!view_) view_ = std::make_shared<DFView>();
  return view_;
}

void DFViewController::loadView() { view_ = std::make_shared<DFView>(); }
