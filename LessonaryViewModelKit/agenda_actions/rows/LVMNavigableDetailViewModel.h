#pragma once
// An inspector row that leads to a further menu: a label, the current
// choice, an optional third line, an optional symbol and the app it refers
// to. Selecting it tells its delegate, which opens the menu; the texts never
// change, so a new choice is a new row. Subclasses fill the texts from their
// own data through the protected constructor. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/details/LVMDetailViewModel.h"

class LVMNavigableDetailViewModel;
class MXKApplication;

class LVMNavigableDetailViewModelDelegate {
 public:
  virtual ~LVMNavigableDetailViewModelDelegate() = default;
  virtual void navigableDetailViewModelSelected(const std::shared_ptr<LVMNavigableDetailViewModel>& row) = 0;
};

class LVMNavigableDetailViewModel : public LVMDetailViewModel,
                                    public std::enable_shared_from_this<LVMNavigableDetailViewModel> {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; choosing it tells its delegate");

 public:
  struct AccessoryImage {
    enum class Color { defaultColor, red };
    enum class Placement { leading, trailing };
    std::string systemName;
    Color tintColor = Color::defaultColor;
    Placement placement = Placement::trailing;
    bool operator==(const AccessoryImage&) const = default;
  };

  virtual std::shared_ptr<LVMNavigableDetailViewModelDelegate> delegate() const { return delegate_.lock(); }
  virtual void setDelegate(std::weak_ptr<LVMNavigableDetailViewModelDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  virtual bool displaySlimTopPaddingOnDeskon() const { return displaySlimTopPaddingOnDeskon_; }
  virtual void setDisplaySlimTopPaddingOnDeskon(bool value) { displaySlimTopPaddingOnDeskon_ = value; }
  virtual bool displayBottomPaddingOnDeskon() const { return displayBottomPaddingOnDeskon_; }
  virtual void setDisplayBottomPaddingOnDeskon(bool value) { displayBottomPaddingOnDeskon_ = value; }

  const std::string& primaryText() const { return primaryText_; }
  const std::shared_ptr<MXKApplication>& app() const { return app_; }
  const std::optional<std::string>& secondaryText() const { return secondaryText_; }
  const std::optional<std::string>& tertiaryText() const { return tertiaryText_; }
  const std::optional<AccessoryImage>& accessoryImage() const { return accessoryImage_; }

  // The app calls it when the teacher selects the row; nothing once the
  // delegate is gone.
  virtual void select() {
    if (auto delegate = this->delegate()) delegate->navigableDetailViewModelSelected(shared_from_this());
  }

 protected:
  LVMNavigableDetailViewModel(std::string primaryText, std::optional<std::string> secondaryText,
                              std::optional<std::string> tertiaryText, std::optional<AccessoryImage> accessoryImage,
                              std::shared_ptr<MXKApplication> app)
      : primaryText_(std::move(primaryText)),
        app_(std::move(app)),
        secondaryText_(std::move(secondaryText)),
        tertiaryText_(std::move(tertiaryText)),
        accessoryImage_(std::move(accessoryImage)) {}

 private:
  std::weak_ptr<LVMNavigableDetailViewModelDelegate> delegate_;
  std::string primaryText_;
  std::shared_ptr<MXKApplication> app_;
  std::optional<std::string> secondaryText_;
  std::optional<std::string> tertiaryText_;
  std::optional<AccessoryImage> accessoryImage_;
  bool displaySlimTopPaddingOnDeskon_ = false;
  bool displayBottomPaddingOnDeskon_ = false;
};
