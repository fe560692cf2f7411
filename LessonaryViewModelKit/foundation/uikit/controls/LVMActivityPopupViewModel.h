#pragma once
// An activity popup the app shows: a title and a hidden flag ("hidden",
// observable). Dismissing hides it and keeps the completion until the view
// reports it has gone (didDismiss), which runs the completion once. A
// second dismissal while hidden drops its completion uncalled, and so does
// releasing the popup before didDismiss. Main thread.

#include <functional>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFValue.h"

class LVMActivityPopupViewModel {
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
  void setHidden(bool value) { setValueAnnouncing("hidden", hidden_, value); }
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

  PFValue valueForKey(std::string_view key) const override {
    if (key == "hidden") return hidden_;
    return PFObservable::valueForKey(key);
  }

 private:
  bool hidden_ = false;
  std::string title_;
  Completion dismissCompletion_;
};
