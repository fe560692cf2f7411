#pragma once
// A push button: title, image and where it sits, bezel, enabled state, tag,
// and its target and action; `performClick` is the user's click (nothing
// while disabled).

#include <functional>

#include "platform/deskframe/DFImage.h"
#include "platform/deskframe/DFView.h"

class DFButton : public DFView {
 public:
  using Action = std::function<void(const std::shared_ptr<PFObject>& target, DFButton& sender)>;

  explicit DFButton(PFRect frame = {}) : DFView(frame) {}

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const DFImageRef& image() const { return image_; }
  void setImage(DFImageRef image) { image_ = std::move(image); }
  // The toolkit's numbers: bezel 11 is the toolbar's, image position 7 leads the title.
  int bezelStyle() const { return bezelStyle_; }
  void setBezelStyle(int style) { bezelStyle_ = style; }
  int imagePosition() const { return imagePosition_; }
  void setImagePosition(int position) { imagePosition_ = position; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }
  bool hasDestructiveAction() const { return destructive_; }
  void setHasDestructiveAction(bool value) { destructive_ = value; }
  std::shared_ptr<PFObject> target() const { return target_.lock(); }
  void setTarget(const std::shared_ptr<PFObject>& target) { target_ = target; }
  const Action& action() const { return action_; }
  void setAction(Action action) { action_ = std::move(action); }

  void performClick();

 private:
  std::string title_;
  DFImageRef image_;
  int bezelStyle_ = 1;
  int imagePosition_ = 0;
  bool enabled_ = true;
  long tag_ = 0;
  bool destructive_ = false;
  std::weak_ptr<PFObject> target_;
  Action action_;
};
