#pragma once
// A window of the toolkit: frame (screen coordinates, top left origin),
// level (0 ordinary; higher stacks above), screen, content, collection
// behaviour, and one attached sheet at a time. Its content view always has
// the window's size (set with the frame and with the content). Its screen is the one that
// holds the middle of its frame (kept when the frame is on none). A window shown on a real
// display server has a surface there and shows the pixels its content draws
// whenever it is displayed. Moving to another screen posts
// kDFWindowDidChangeScreenNotification; closing posts
// kDFWindowWillCloseNotification first. Main thread.

#include <functional>
#include <memory>

#include "platform/deskframe/DFScreen.h"
#include "platform/deskframe/DFView.h"
#include "platform/deskframe/DFViewController.h"

class DFWindowSurface;

inline constexpr const char* kDFWindowDidChangeScreenNotification = "DFWindowDidChangeScreenNotification";
inline constexpr const char* kDFWindowWillCloseNotification = "DFWindowWillCloseNotification";

class DFWindow : public PFObject {
 public:
  // Style mask 0 is borderless; backing 2 buffered.
  DFWindow(PFRect contentRect, unsigned long styleMask, int backing, bool defer, DFScreenRef screen);
  ~DFWindow() override;

  PFRect frame() const { return frame_; }
  void setFrameDisplay(PFRect frame, bool display);
  DFScreenRef screen() const { return screen_; }
  long level() const { return level_; }
  void setLevel(long level);
  unsigned long styleMask() const { return styleMask_; }
  unsigned long collectionBehavior() const { return collectionBehavior_; }
  void setCollectionBehavior(unsigned long behavior) { collectionBehavior_ = behavior; }
  bool isReleasedWhenClosed() const { return releasedWhenClosed_; }
  void setReleasedWhenClosed(bool value) { releasedWhenClosed_ = value; }

  const std::shared_ptr<DFViewController>& contentViewController() const { return contentViewController_; }
  void setContentViewController(std::shared_ptr<DFViewController> controller);
  const std::shared_ptr<DFView>& contentView() const { return contentView_; }
  void setContentView(std::shared_ptr<DFView> view);
  std::shared_ptr<DFView> initialFirstResponder() const { return initialFirstResponder_.lock(); }
  void setInitialFirstResponder(const std::shared_ptr<DFView>& view) { initialFirstResponder_ = view; }

  bool isVisible() const { return visible_; }
  // Shows the window above the others of its level (not made key).
  void orderFront();
  void close();
  // Lays the content out at the window's size and shows what it draws.
  void display();
  // Displays once on a later turn of the main loop, however often asked.
  void setViewsNeedDisplay();
  // What the window shows now: its content drawn at the window's size.
  PFImage renderImage();

  // A sheet (an alert or a panel) begun on this window, until it ends.
  using SheetCompletion = std::function<void(long response)>;
  void beginSheet(std::shared_ptr<PFObject> sheet, SheetCompletion completion);
  const std::shared_ptr<PFObject>& attachedSheet() const { return sheet_; }
  // Ends the attached sheet with the response the user chose; false with none.
  bool endSheet(long response);

  // The surface's place in the stacking of the app's windows.
  void raiseSurface();

 private:
  static DFScreenRef screenContaining(PFRect frame);
  void updateScreen();
  void sizeContentView();

  PFRect frame_;
  unsigned long styleMask_;
  DFScreenRef screen_;
  long level_ = 0;
  unsigned long collectionBehavior_ = 0;
  bool releasedWhenClosed_ = true;
  bool visible_ = false;
  bool displayScheduled_ = false;
  std::shared_ptr<DFViewController> contentViewController_;
  std::shared_ptr<DFView> contentView_;
  std::weak_ptr<DFView> initialFirstResponder_;
  std::shared_ptr<PFObject> sheet_;
  SheetCompletion sheetCompletion_;
  std::unique_ptr<DFWindowSurface> surface_;
};

using DFWindowRef = std::shared_ptr<DFWindow>;
