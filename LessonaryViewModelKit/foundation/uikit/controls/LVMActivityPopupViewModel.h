#pragma once
// An activity popup the app shows: a title and a hidden flag ("hidden",
// observable: observableKeys() in the .cpp). Dismissing hides it and keeps the completion until the view
// reports it has gone (didDismiss), which runs the completion once. A
// second dismissal while hidden drops its completion uncalled, and so does
// releasing the popup before didDismiss. Main thread.

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFValue.h"

class LVMActivityPopupViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMActivityPopupViewModel() = default;
  virtual const std::string& title() const = 0;
  virtual bool isHidden() const = 0;
  virtual void didDismiss() = 0;
};

class LVMConcreteActivityPopupViewModel : public PFObject, public PFObservable, public LVMActivityPopupViewModel {
 public:
  using Completion = std::function<void()>;

  explicit LVMConcreteActivityPopupViewModel(std::string title) : title_(std::move(title)) {}

  const std::string& title() const override { return title_; }
  bool isHidden() const override { return hidden_; }
  // Showing it again by hand allows a new dismissal.
  void setHidden(bool value) {
    if (value != hidden_) setValueAnnouncing("hidden", hidden_, value);
  }
  const Completion& dismissCompletion() const { return dismissCompletion_; }
  void setDismissCompletion(Completion completion) { dismissCompletion_ = std::move(completion); }

  void dismissWithCompletion(Completion completion) {
    if (hidden_) return;
    setHidden(true);
    dismissCompletion_ = std::move(completion);
  }
  void didDismiss() override {
    // Cleared before it runs, so a completion that dismisses again starts afresh.
    Completion completion = std::move(dismissCompletion_);
    dismissCompletion_ = nullptr;
    if (completion) completion();
  }

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  bool hidden_ = false;
  std::string title_;
  Completion dismissCompletion_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
