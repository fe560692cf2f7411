/*
 * Builds an alert as a 420 by 160 window shown as a sheet. The tag a button gets when added is the
 * response that pressButton passes to the parent's endSheet. The parent is held weakly, and a
 * press counts only while this alert is still its attached sheet.
 */
#include "platform/deskframe/DFAlert.h"

DFAlert::DFAlert() : window_(std::make_shared<DFWindow>(PFRect{{0, 0}, {420, 160}}, 0, 2, false, nullptr)) {}

std::shared_ptr<DFButton> DFAlert::addButtonWithTitle(std::string title) {
  auto button = std::make_shared<DFButton>();
  button->setTitle(std::move(title));
  // Tags count up from kFirstButtonReturn in the order of adding: the third button gets
  // kFirstButtonReturn + 2.
  button->setTag(kFirstButtonReturn + static_cast<long>(buttons_.size()));
  buttons_.push_back(button);
  return button;
}

void DFAlert::layout() {
  auto content = window_->contentView();
  if (accessoryView_ && !accessoryView_->superview()) {
    PFRect frame = accessoryView_->frame();
    frame.origin = {20, 70};
    accessoryView_->setFrame(frame);
    content->addSubview(accessoryView_);
  }
  double x = 400;
  for (const auto& button : buttons_) {
    if (button->superview()) continue;
    // On a first layout the buttons run leftwards: the first lands at x 310, the second at 220.
    x -= 90;
    button->setFrame({{x, 120}, {80, 24}});
    content->addSubview(button);
  }
  laidOut_ = true;
}

void DFAlert::beginSheetModalForWindow(const DFWindowRef& window, std::function<void(long response)> completion) {
  sheetParent_ = window;
  window->beginSheet(sharedAs<DFAlert>(), std::move(completion));
}

bool DFAlert::pressButton(std::size_t index) {
  auto parent = sheetParent_.lock();
  if (!parent || index >= buttons_.size() || !buttons_[index]->isEnabled()) return false;
  if (parent->attachedSheet().get() != this) return false;
  return parent->endSheet(buttons_[index]->tag());
}
