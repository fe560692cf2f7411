/*
 * Splits a button into an abstract face, which a view can hold, and a concrete observable object
 * behind it. Title, icon, accessibility text and handler are fixed at construction; the enabled
 * flag alone changes, through setEnabled, which announces the change to observers.
 */
#pragma once
// A plain button of the older screens: title, icon, accessibility text,
// enabled flag ("enabled", observable: observableKeys() in the .cpp) and
// what choosing it does.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFValue.h"

// A forward declaration is enough, since the icon is only held and passed on as a shared_ptr.
class MXKImage;

class LVMButtonViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMButtonViewModel() = default;
  virtual const std::string& title() const = 0;
  virtual const std::shared_ptr<MXKImage>& icon() const = 0;
  virtual const std::optional<std::string>& accessibilityText() const = 0;
  virtual bool isEnabled() const = 0;
  virtual void select() = 0;
};

class LVMConcreteButtonViewModel : public PFObject, public PFObservable, public LVMButtonViewModel {
 public:
  using Handler = std::function<void()>;

  // Enabled from the start.
  LVMConcreteButtonViewModel(std::string title, std::shared_ptr<MXKImage> icon,
                             std::optional<std::string> accessibilityText, Handler selectionHandler)
      : title_(std::move(title)),
        icon_(std::move(icon)),
        accessibilityText_(std::move(accessibilityText)),
        selectionHandler_(std::move(selectionHandler)) {}
  // Leaves the accessibility text as nullopt; the title is not put in its place.
  LVMConcreteButtonViewModel(std::string title, std::shared_ptr<MXKImage> icon, Handler selectionHandler)
      : LVMConcreteButtonViewModel(std::move(title), std::move(icon), std::nullopt, std::move(selectionHandler)) {}

  const std::string& title() const override { return title_; }
  const std::shared_ptr<MXKImage>& icon() const override { return icon_; }
  const std::optional<std::string>& accessibilityText() const override { return accessibilityText_; }
  bool isEnabled() const override { return enabled_; }
  void setEnabled(bool value) {
    // Equal values are dropped: on a new button setEnabled(true) announces nothing, while
    // setEnabled(false) announces one change from true to false. The key must match the one listed
    // in observableKeys().
    if (value != enabled_) setValueAnnouncing("enabled", enabled_, value);
  }
  const Handler& selectionHandler() const { return selectionHandler_; }

  // Runs the handler, if any, whatever the enabled flag says.
  void select() override {
    if (selectionHandler_) selectionHandler_();
  }

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  // Neither constructor sets this, so the initial value comes from here.
  bool enabled_ = true;
  std::string title_;
  std::shared_ptr<MXKImage> icon_;
  std::optional<std::string> accessibilityText_;
  Handler selectionHandler_;
  // Declared last, so it is built after the fields it gives access to and destroyed before them.
  LVMObservableKeys keys_{*this, observableKeys()};
};
