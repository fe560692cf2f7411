#pragma once
// What one main window shows: the first-run welcome screen, the home, the
// alert that the school's configuration is invalid, or nothing while the
// configuration is still pumped. The app root tells it each outcome of the
// configuration pump; whether the app ran before ("LessonaryHasRun" in the
// user-defaults store, set by Continue) decides between welcome and home.
// The welcome and home models live as long as this one, so a later return
// shows the same objects. Made with make(). Main thread.

#include <memory>
#include <variant>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFError.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/Published.h"

class LVMHomeViewModel;
class LVMNewAlertViewModel;
class LVMWelcomeScreenViewModel;

class LVMMainWindowViewModel : public std::enable_shared_from_this<LVMMainWindowViewModel> {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  struct NoContent {};
  struct Welcome {
    std::shared_ptr<LVMWelcomeScreenViewModel> viewModel;
  };
  struct Home {
    std::shared_ptr<LVMHomeViewModel> viewModel;
  };
  struct InvalidConfiguration {
    std::shared_ptr<LVMNewAlertViewModel> alert;
  };
  using Content = std::variant<NoContent, Welcome, Home, InvalidConfiguration>;

  static std::shared_ptr<LVMMainWindowViewModel> make(std::shared_ptr<LVMHomeViewModel> homeViewModel);
  explicit LVMMainWindowViewModel(std::shared_ptr<LVMHomeViewModel> homeViewModel);  // use make()

  const std::shared_ptr<LVMHomeViewModel>& homeViewModel() const { return homeViewModel_; }
  const std::shared_ptr<LVMWelcomeScreenViewModel>& welcomeScreenViewModel();
  const Content& content() const { return content_.value(); }
  pub::AnyPublisher<Content> contentPublisher() const { return content_.publisher(); }

  // The configuration pump succeeded.
  void applicationDidConfigure();
  // It failed; `configurationWasInvalid` tells an invalid configuration
  // (the alert) from any other failure (only logged).
  void applicationConfigurationDidFail(bool configurationWasInvalid, const PFErrorRef& error);

 private:
  void bindToViewModel();
  void presentWelcomeScreen();
  void presentHome();
  void presentInvalidConfiguration();
  void didSelectContinue();

  std::shared_ptr<LVMHomeViewModel> homeViewModel_;
  std::shared_ptr<LVMWelcomeScreenViewModel> welcomeScreenViewModel_;
  pub::AnyCancellableSet cancellables_;
  pub::Published<Content> content_{NoContent{}};
};
