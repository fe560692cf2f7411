#pragma once
// The first-run welcome screen: its texts, made on first read (the
// description names the product class of this build, "Slatex" on the
// tablet, "Deskon" elsewhere), and the Continue button, whose selection is
// published. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMButtonViewModel.h"
#include "platform/foundation/PFResult.h"
#include "platform/publish/PassthroughSubject.h"

class LVMWelcomeScreenViewModel : public std::enable_shared_from_this<LVMWelcomeScreenViewModel> {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  const std::string& appName();
  void setAppName(std::string name) { appName_ = std::move(name); }
  const std::string& welcomeLabel();
  void setWelcomeLabel(std::string label) { welcomeLabel_ = std::move(label); }
  const std::string& descriptionLabel();
  void setDescriptionLabel(std::string label) { descriptionLabel_ = std::move(label); }
  // Selecting it sends one event; nothing once this model is gone.
  const std::shared_ptr<LVMButtonViewModel>& continueButton();
  void setContinueButton(std::shared_ptr<LVMButtonViewModel> button) { continueButton_ = std::move(button); }
  pub::AnyPublisher<PFVoid, pub::Never> selectContinuePublisher() const {
    return selectContinue_.eraseToAnyPublisher();
  }

 private:
  std::optional<std::string> appName_;
  std::optional<std::string> welcomeLabel_;
  std::optional<std::string> descriptionLabel_;
  std::shared_ptr<LVMButtonViewModel> continueButton_;
  pub::PassthroughSubject<PFVoid, pub::Never> selectContinue_;
};
