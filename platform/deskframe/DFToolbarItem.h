/*
 * Holds what one toolbar entry shows; the setters here only store their value and notify nobody.
 */
#pragma once
// An item of a window's toolbar: identifier, label, image, enabled state
// and the view that stands for it.

#include <string>

#include "platform/deskframe/DFImage.h"
#include "platform/deskframe/DFView.h"

class DFToolbarItem : public PFObject {
 public:
  explicit DFToolbarItem(std::string itemIdentifier) : itemIdentifier_(std::move(itemIdentifier)) {}

  const std::string& itemIdentifier() const { return itemIdentifier_; }
  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }
  // Enabled state and the image setter are virtual, so a subclass can act on a change; enabled_ is
  // not passed on to view_.
  virtual bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled) { enabled_ = enabled; }
  const DFImageRef& image() const { return image_; }
  virtual void setImage(DFImageRef image) { image_ = std::move(image); }
  // Null until setView is called; the item shares ownership of the view.
  const std::shared_ptr<DFView>& view() const { return view_; }
  void setView(std::shared_ptr<DFView> view) { view_ = std::move(view); }

 private:
  std::string itemIdentifier_;
  std::string label_;
  bool enabled_ = true;
  DFImageRef image_;
  std::shared_ptr<DFView> view_;
};
