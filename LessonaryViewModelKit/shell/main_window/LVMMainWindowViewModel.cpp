/*
 * Switches a main window between its contents as configuration outcomes arrive. Success leads to
 * the home or the welcome screen, depending on the stored flag; an invalid configuration leads to
 * an alert. Continue on the welcome screen stores the flag and shows the home, so later successes
 * skip the welcome. Each present method returns early when its case is already showing, so a
 * repeated outcome publishes nothing new.
 */
#include "LessonaryViewModelKit/shell/main_window/LVMMainWindowViewModel.h"

#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/shell/main_window/LVMWelcomeScreenViewModel.h"
#include "LessonaryViewModelKit/shell/root/LVMLessonaryViewModel.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKAppConstants.h"
#include "platform/foundation/PFAssert.h"

std::shared_ptr<LVMMainWindowViewModel> LVMMainWindowViewModel::make(std::shared_ptr<LVMHomeViewModel> homeViewModel) {
  auto window = std::make_shared<LVMMainWindowViewModel>(std::move(homeViewModel));
  // Binding waits until make_shared has returned: inside the constructor weak_from_this is still
  // empty, and Continue would never reach this object.
  window->bindToViewModel();
  return window;
}

LVMMainWindowViewModel::LVMMainWindowViewModel(std::shared_ptr<LVMHomeViewModel> homeViewModel)
    : homeViewModel_(std::move(homeViewModel)) {
  PF_PARAMETER_ASSERT(homeViewModel_);
}

const std::shared_ptr<LVMWelcomeScreenViewModel>& LVMMainWindowViewModel::welcomeScreenViewModel() {
  if (!welcomeScreenViewModel_) welcomeScreenViewModel_ = std::make_shared<LVMWelcomeScreenViewModel>();
  return welcomeScreenViewModel_;
}

void LVMMainWindowViewModel::bindToViewModel() {
  std::weak_ptr<LVMMainWindowViewModel> weakSelf = weak_from_this();
  // Subscribing makes the welcome model at once, even for a window that goes straight to the home.
  // The weak capture avoids a cycle, as this object stores the subscription.
  welcomeScreenViewModel()
      ->selectContinuePublisher()
      .sink([weakSelf](const PFVoid&) {
        if (auto self = weakSelf.lock()) self->didSelectContinue();
      })
      .storeIn(cancellables_);
}

void LVMMainWindowViewModel::applicationDidConfigure() {
  PF_ASSERT_MAIN_THREAD();
  const PFValue hasRun = MXK::P()->userDefaults()->objectForKey(MXKLessonaryHasLaunchedBeforeKey);
  // A key without a boolean value counts as false, so it leads to the welcome screen just as a
  // stored false does.
  if (hasRun.boolValue().value_or(false))
    presentHome();
  else
    presentWelcomeScreen();
}

void LVMMainWindowViewModel::applicationConfigurationDidFail(bool configurationWasInvalid, const PFErrorRef& error) {
  PF_ASSERT_MAIN_THREAD();
  if (configurationWasInvalid) return presentInvalidConfiguration();
  // Any other failure leaves the content alone: a window already showing the home keeps it, and
  // one with no content stays empty.
  lvm_lessonaryGeneral().error("Failed to write configuration with error: %s", PFVerboseDescription(error));
}

void LVMMainWindowViewModel::didSelectContinue() {
  // The flag is stored before the home is shown, so a configuration success that arrives
  // afterwards also chooses the home.
  MXK::P()->userDefaults()->setObjectForKey(PFValue(true), MXKLessonaryHasLaunchedBeforeKey);
  presentHome();
}

void LVMMainWindowViewModel::presentWelcomeScreen() {
  if (std::holds_alternative<Welcome>(content())) return;
  content_.set(Welcome{welcomeScreenViewModel()});
}

void LVMMainWindowViewModel::presentHome() {
  if (std::holds_alternative<Home>(content())) return;
  content_.set(Home{homeViewModel_});
}

void LVMMainWindowViewModel::presentInvalidConfiguration() {
  // The alert lives only in the content, unlike the welcome and home models, so this check keeps
  // the one on screen; after the content has changed, the next invalid outcome builds a new alert.
  if (std::holds_alternative<InvalidConfiguration>(content())) return;
  using Button = LVMNewAlertViewModel::Button;
  // The whiteboard is read when Help is chosen: the app root of that moment.
  Button help(LVMLocalizedString("Help", "Help button title"), Button::Style::defaultStyle,
              [] { LVM::WB()->lessonaryViewModel()->showMDMHelp(); });
  // OK has no handler, so choosing it changes nothing in this model; the content stays
  // InvalidConfiguration until another present method replaces it.
  auto alert = std::make_shared<LVMNewAlertViewModel>(
      LVMLocalizedString("Configuration Invalid", "Invalid configuration alert title"),
      LVMLocalizedString("Lessonary must be configured with a valid education configuration profile. Contact your "
                         "network administrator for assistance.",
                         "Invalid configuration alert message"),
      LVMNewAlertViewModel::Choice{
          Button(LVMLocalizedString("OK", "Confirm button title."), Button::Style::defaultStyle, nullptr), help});
  content_.set(InvalidConfiguration{std::move(alert)});
}
