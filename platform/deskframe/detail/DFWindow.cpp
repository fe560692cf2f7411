/*
 * Joins a view tree to a display surface and to the screen that holds the window's centre. Drawing
 * goes from display through renderImage to the surface, and display does nothing while the window
 * is hidden or has no surface. orderFront creates the surface at the first showing, and close
 * hides it but keeps it for the next. Redraw requests from views are merged into one pass on the
 * main loop.
 */
#include "platform/deskframe/DFWindow.h"

#include <cmath>

#include "platform/deskframe/DFApplication.h"
#include "platform/deskframe/DFWindowSurface.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"

DFWindow::DFWindow(PFRect contentRect, unsigned long styleMask, int, bool, DFScreenRef screen)
    : frame_(contentRect), styleMask_(styleMask), screen_(std::move(screen)) {
  contentView_ = std::make_shared<DFView>(PFRect{{0, 0}, contentRect.size});
  if (!screen_) screen_ = screenContaining(frame_);
}

DFWindow::~DFWindow() = default;

// The centre decides. Right and bottom edges are excluded, so with screens spanning 0 to 1920 and
// 1920 to 3840 a centre at x 1920 belongs to the second. A centre on no screen gives null.
DFScreenRef DFWindow::screenContaining(PFRect frame) {
  const double x = frame.origin.x + frame.size.width / 2;
  const double y = frame.origin.y + frame.size.height / 2;
  for (const auto& screen : DFScreen::screens()) {
    const PFRect f = screen->frame();
    if (x >= f.origin.x && x < f.origin.x + f.size.width && y >= f.origin.y && y < f.origin.y + f.size.height)
      return screen;
  }
  return nullptr;
}

void DFWindow::updateScreen() {
  auto screen = screenContaining(frame_);
  // A window dragged off every screen keeps the last one it was on.
  if (!screen || (screen_ && screen_->isEqual(*screen))) return;
  screen_ = screen;
  if (visible_)
    PFNotificationCenter::defaultCenter().postNotificationName(kDFWindowDidChangeScreenNotification, sharedAs<DFWindow>());
}

void DFWindow::setFrameDisplay(PFRect frame, bool displayNow) {
  frame_ = frame;
  // The content has the window's size from now on, not only once it draws:
  // what it is told next (a screen's size) meets the size it is laid out at.
  sizeContentView();
  if (surface_) surface_->setFrame(frame_);
  updateScreen();
  if (displayNow) display();
}

void DFWindow::setLevel(long level) {
  level_ = level;
  DFApplication::shared().restackWindows();
}

void DFWindow::setContentViewController(std::shared_ptr<DFViewController> controller) {
  contentViewController_ = std::move(controller);
  if (contentViewController_) setContentView(contentViewController_->view());
}

void DFWindow::setContentView(std::shared_ptr<DFView> view) {
  // The old tree is cut loose first, so its views no longer schedule redraws of this window.
  if (contentView_) contentView_->setWindowOfRootView(nullptr);
  contentView_ = std::move(view);
  if (contentView_) contentView_->setWindowOfRootView(sharedAs<DFWindow>());
  sizeContentView();
}

void DFWindow::sizeContentView() {
  if (contentView_) contentView_->setFrame({{0, 0}, frame_.size});
}

void DFWindow::orderFront() {
  if (!surface_) {
    surface_ = DFDisplayServices::current().makeWindowSurface();
    // Frames set before the surface existed never reached it, so it gets the current one now.
    if (surface_) surface_->setFrame(frame_);
  }
  // Noted before the flag changes, so that ordering an already visible window to the front posts
  // no screen notification.
  const bool appears = !visible_;
  visible_ = true;
  if (surface_) surface_->orderFront();
  // Restacked after it shows: its level, not the order of showing, decides.
  DFApplication::shared().windowDidOrderFront(sharedAs<DFWindow>());
  // A hidden window is on no screen: showing it puts it on one.
  if (appears)
    PFNotificationCenter::defaultCenter().postNotificationName(kDFWindowDidChangeScreenNotification, sharedAs<DFWindow>());
  display();
}

void DFWindow::close() {
  if (!visible_) return;
  // Holds the window through the calls below, where an observer or the application may drop its
  // reference.
  auto self = sharedAs<DFWindow>();
  PFNotificationCenter::defaultCenter().postNotificationName(kDFWindowWillCloseNotification, self);
  visible_ = false;
  if (surface_) surface_->orderOut();
  DFApplication::shared().windowDidClose(this);
}

PFImage DFWindow::renderImage() {
  if (!contentView_) return PFImage(0, 0, 0, {}, PFColorSpace::sRGB());
  sizeContentView();
  return contentView_->renderImage();
}

void DFWindow::display() {
  if (!visible_ || !surface_) return;
  surface_->present(renderImage());
}

void DFWindow::setViewsNeedDisplay() {
  if (displayScheduled_) return;
  displayScheduled_ = true;
  std::weak_ptr<DFWindow> weakSelf = sharedAs<DFWindow>();
  PFDispatchMain([weakSelf] {
    auto self = weakSelf.lock();
    if (!self) return;
    // Cleared before drawing, so that a change made while drawing can schedule another pass.
    self->displayScheduled_ = false;
    self->display();
  });
}

void DFWindow::beginSheet(std::shared_ptr<PFObject> sheet, SheetCompletion completion) {
  sheet_ = std::move(sheet);
  sheetCompletion_ = std::move(completion);
}

bool DFWindow::endSheet(long response) {
  if (!sheet_) return false;
  // The sheet stays alive until its completion has run.
  auto sheet = std::move(sheet_);
  // Both members are emptied before the call, so the completion can begin a new sheet without
  // having it wiped afterwards.
  auto completion = std::move(sheetCompletion_);
  sheet_.reset();
  sheetCompletion_ = nullptr;
  if (completion) completion(response);
  return true;
}

void DFWindow::raiseSurface() {
  if (surface_) surface_->raise();
}
