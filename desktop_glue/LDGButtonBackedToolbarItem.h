#pragma once
// A toolbar item shown as a real push button (toolbar bezel, image before
// the title). The item's enabled state, image, target and action are the
// button's; its title is the button's, not the item's label.

#include "platform/deskframe/DFButton.h"
#include "platform/deskframe/DFToolbarItem.h"

class LDGButtonBackedToolbarItem : public DFToolbarItem {
 public:
  enum : int { kToolbarBezelStyle = 11, kImageLeading = 7 };

  explicit LDGButtonBackedToolbarItem(std::string itemIdentifier);

  void setEnabled(bool enabled) override;
  const std::string& title() const { return backingButton_->title(); }
  void setTitle(std::string title) { backingButton_->setTitle(std::move(title)); }
  void setImage(DFImageRef image) override;
  std::shared_ptr<PFObject> target() const { return backingButton_->target(); }
  void setTarget(const std::shared_ptr<PFObject>& target) { backingButton_->setTarget(target); }
  const DFButton::Action& action() const { return backingButton_->action(); }
  void setAction(DFButton::Action action) { backingButton_->setAction(std::move(action)); }
  const std::shared_ptr<DFButton>& backingButton() const { return backingButton_; }

 private:
  std::shared_ptr<DFButton> backingButton_;
};
