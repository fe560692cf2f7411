#pragma once
// The older layer's text prompt: a title, a subtitle, one text field, and
// confirm and cancel. The presenter makes its field the delegate (which
// answers the text shown now) and asks isConfirmButtonEnabled after each
// edit; when the alert ends it calls confirm or cancel. The prompt reports
// at most one outcome: confirm gives the success completion the field's
// text, cancel runs the failure completion, and either (or invalidate)
// finishes the prompt and drops both completions. A prompt released while
// still pending reports failure once, from the main run loop right after,
// never from inside its destructor. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMViewModel.h"
#include "platform/foundation/PFObject.h"

class LVMTextPromptAlertViewModel;

class LVMTextPromptAlertViewModelDelegate {
 public:
  virtual ~LVMTextPromptAlertViewModelDelegate() = default;
  // The text the field shows now, or nothing.
  virtual std::optional<std::string> textPromptAlertViewModelWantsCurrentText(
      const LVMTextPromptAlertViewModel& viewModel) = 0;
};

class LVMTextPromptAlertViewModel : public LVMViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual void confirm() = 0;
  virtual void cancel() = 0;
  virtual std::shared_ptr<LVMTextPromptAlertViewModelDelegate> delegate() const = 0;
  virtual void setDelegate(std::weak_ptr<LVMTextPromptAlertViewModelDelegate> delegate) = 0;
  virtual bool wantsSecureEntry() const = 0;
  virtual bool shouldSelectTextByDefault() const = 0;
  virtual const std::string& title() const = 0;
  virtual const std::string& subtitle() const = 0;
  virtual const std::string& placeholderText() const = 0;
  virtual const std::string& initialText() const = 0;
  virtual std::string confirmButtonTitle() const = 0;
  virtual std::string cancelButtonTitle() const = 0;
  virtual bool isConfirmButtonEnabled() const = 0;
};

class LVMConcreteTextFieldAlertViewModel : public PFObject, public LVMTextPromptAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("the presenter asks isConfirmButtonEnabled after each edit");

 public:
  using ConfirmEnabledBlock = std::function<bool(const std::string& text)>;
  using SuccessCompletion = std::function<void(const std::string& text)>;
  using FailureCompletion = std::function<void()>;

  // `confirmEnabledBlock` is required.
  LVMConcreteTextFieldAlertViewModel(std::string title, std::string subtitle, std::string placeholder,
                                     std::string initialText, bool wantsSecureEntry, bool shouldSelectTextByDefault,
                                     ConfirmEnabledBlock confirmEnabledBlock, SuccessCompletion successCompletion,
                                     FailureCompletion failureCompletion);
  // Plain entry, no pre-selection, confirm always enabled.
  LVMConcreteTextFieldAlertViewModel(std::string title, std::string subtitle, std::string placeholder,
                                     std::string initialText, SuccessCompletion successCompletion,
                                     FailureCompletion failureCompletion);
  ~LVMConcreteTextFieldAlertViewModel() override;

  bool wantsSecureEntry() const override { return wantsSecureEntry_; }
  bool shouldSelectTextByDefault() const override { return shouldSelectTextByDefault_; }
  bool isInvalidated() const { return invalidated_; }
  void setInvalidated(bool value) { invalidated_ = value; }
  std::shared_ptr<LVMTextPromptAlertViewModelDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMTextPromptAlertViewModelDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }
  const std::string& title() const override { return title_; }
  const std::string& subtitle() const override { return subtitle_; }
  const std::string& placeholderText() const override { return placeholderText_; }
  const std::string& initialText() const override { return initialText_; }
  const ConfirmEnabledBlock& confirmEnabledBlock() const { return confirmEnabledBlock_; }
  const SuccessCompletion& successCompletion() const { return successCompletion_; }
  void setSuccessCompletion(SuccessCompletion completion) { successCompletion_ = std::move(completion); }
  const FailureCompletion& failureCompletion() const { return failureCompletion_; }
  void setFailureCompletion(FailureCompletion completion) { failureCompletion_ = std::move(completion); }

  std::string confirmButtonTitle() const override;
  std::string cancelButtonTitle() const override;
  // The confirm-enabled rule on the field's text (no field: empty text).
  bool isConfirmButtonEnabled() const override;

  // Each does nothing once the prompt is finished. Confirm does not consult
  // the confirm-enabled rule.
  void confirm() override;
  void cancel() override;
  // Finishes the prompt without reporting anything.
  void invalidate();

  std::shared_ptr<PFObject> copyObject() const override {
    return std::const_pointer_cast<PFObject>(shared_from_this());
  }

 private:
  std::string currentText() const;

  bool wantsSecureEntry_;
  bool shouldSelectTextByDefault_;
  bool invalidated_ = false;
  std::weak_ptr<LVMTextPromptAlertViewModelDelegate> delegate_;
  std::string title_;
  std::string subtitle_;
  std::string placeholderText_;
  std::string initialText_;
  ConfirmEnabledBlock confirmEnabledBlock_;
  SuccessCompletion successCompletion_;
  FailureCompletion failureCompletion_;
};
