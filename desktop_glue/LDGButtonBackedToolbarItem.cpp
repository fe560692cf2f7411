/*
 * Keeps the toolbar item and its button in step: each overridden setter updates the base item,
 * then the button.
 */
#include "desktop_glue/LDGButtonBackedToolbarItem.h"

LDGButtonBackedToolbarItem::LDGButtonBackedToolbarItem(std::string itemIdentifier)
    : DFToolbarItem(std::move(itemIdentifier)), backingButton_(std::make_shared<DFButton>()) {
  backingButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
  backingButton_->setBezelStyle(kToolbarBezelStyle);
  backingButton_->setImagePosition(kImageLeading);
  backingButton_->setTitle("");
  setView(backingButton_);
}

void LDGButtonBackedToolbarItem::setEnabled(bool enabled) {
  DFToolbarItem::setEnabled(enabled);
  backingButton_->setEnabled(enabled);
}

void LDGButtonBackedToolbarItem::setImage(DFImageRef image) {
  DFToolbarItem::setImage(std::move(image));
  // The argument was moved into the base item and may be empty now, so the image is read back.
  backingButton_->setImage(DFToolbarItem::image());
}
