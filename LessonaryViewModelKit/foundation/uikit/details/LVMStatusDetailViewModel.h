/*
 * Carries the values of one status row and reports its selection outward. select() locks the
 * weakly held delegate and hands it the row itself as a shared pointer, so the row has to be owned
 * by a shared_ptr before it is chosen. The second text, the padding flags and the icon's position
 * can change after creation, through setters that store the value and notify nobody.
 */
#pragma once
// A status row: a text, an optional second text, an optional symbol before
// or after the text, a colour style, and the margins it asks for on the
// desktop build. Choosing it tells its delegate, while that is alive.

#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/details/LVMDetailViewModel.h"

class LVMStatusDetailViewModel;

class LVMStatusDetailViewModelDelegate {
 public:
  virtual ~LVMStatusDetailViewModelDelegate() = default;
  // The row comes as a shared pointer, so an implementer may keep it beyond the call.
  virtual void statusDetailViewModelSelected(const std::shared_ptr<LVMStatusDetailViewModel>& row) = 0;
};

class LVMStatusDetailViewModel : public LVMDetailViewModel,
                                 public std::enable_shared_from_this<LVMStatusDetailViewModel> {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; choosing it tells its delegate");

 public:
  enum class Style { gray, blue, red };

  // Rows hold their icon through a shared pointer, so setIconPosition() on an icon given to two
  // rows changes both.
  class SystemIcon {
   public:
    enum class IconPosition { leading, trailing };
    SystemIcon(std::string systemName, IconPosition iconPosition)
        : systemName_(std::move(systemName)), iconPosition_(iconPosition) {}
    virtual ~SystemIcon() = default;
    const std::string& systemName() const { return systemName_; }
    virtual IconPosition iconPosition() const { return iconPosition_; }
    virtual void setIconPosition(IconPosition position) { iconPosition_ = position; }

   private:
    std::string systemName_;
    IconPosition iconPosition_;
  };

  LVMStatusDetailViewModel(std::string text, std::optional<std::string> secondaryText,
                           std::shared_ptr<SystemIcon> systemIcon, Style style)
      : text_(std::move(text)),
        secondaryText_(std::move(secondaryText)),
        systemIcon_(std::move(systemIcon)),
        style_(style) {}

  // Null when no delegate was set or it has been destroyed; otherwise the returned pointer keeps
  // it alive while the caller uses it.
  virtual std::shared_ptr<LVMStatusDetailViewModelDelegate> delegate() const { return delegate_.lock(); }
  // Held weakly, so a delegate that owns its rows does not form a cycle with them.
  virtual void setDelegate(std::weak_ptr<LVMStatusDetailViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::string& text() const { return text_; }
  virtual const std::optional<std::string>& secondaryText() const { return secondaryText_; }
  virtual void setSecondaryText(std::optional<std::string> text) { secondaryText_ = std::move(text); }
  // Null for a row without a symbol.
  const std::shared_ptr<SystemIcon>& systemIcon() const { return systemIcon_; }
  Style style() const { return style_; }
  virtual bool displaySlimTopPaddingOnDeskon() const { return displaySlimTopPaddingOnDeskon_; }
  virtual void setDisplaySlimTopPaddingOnDeskon(bool value) { displaySlimTopPaddingOnDeskon_ = value; }
  virtual bool displayBottomPaddingOnDeskon() const { return displayBottomPaddingOnDeskon_; }
  virtual void setDisplayBottomPaddingOnDeskon(bool value) { displayBottomPaddingOnDeskon_ = value; }

  virtual void select() {
    // shared_from_this() throws std::bad_weak_ptr for a row no shared_ptr owns. It is evaluated
    // only when a delegate is alive; without one, the choice does nothing.
    if (auto delegate = this->delegate()) delegate->statusDetailViewModelSelected(shared_from_this());
  }

 private:
  std::weak_ptr<LVMStatusDetailViewModelDelegate> delegate_;
  std::string text_;
  std::optional<std::string> secondaryText_;
  std::shared_ptr<SystemIcon> systemIcon_;
  Style style_;
  bool displaySlimTopPaddingOnDeskon_ = false;
  bool displayBottomPaddingOnDeskon_ = false;
};
