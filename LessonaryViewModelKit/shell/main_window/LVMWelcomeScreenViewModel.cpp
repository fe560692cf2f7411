/*
 * Fills each text and the Continue button into an empty member on first read and returns a
 * reference to that member. A value given through a setter before the first read is kept, and its
 * default is then never made. The title is built from the app name, so the order of setting and
 * reading matters.
 */
#include "LessonaryViewModelKit/shell/main_window/LVMWelcomeScreenViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFFormat.h"

const std::string& LVMWelcomeScreenViewModel::appName() {
  if (!appName_) appName_ = LVMLocalizedString("Lessonary", "Lessonary app name to be shown in the welcome screen");
  return *appName_;
}

const std::string& LVMWelcomeScreenViewModel::welcomeLabel() {
  // The app name is fixed into the title here. A later setAppName changes appName() but not a
  // title already made.
  if (!welcomeLabel_)
    welcomeLabel_ = PFFormat(LVMLocalizedString("Welcome to \n%@", "Welcome title text string [app name]"), appName());
  return *welcomeLabel_;
}

const std::string& LVMWelcomeScreenViewModel::descriptionLabel() {
  if (!descriptionLabel_) {
    const std::string productClass =
        MXK::P()->platform()->isTabrix()
            ? LVMLocalizedString("Slatex", "Name of product class when running app on Tabrix")
            : LVMLocalizedString("Deskon", "Name of product class when running app on Deskon");
    descriptionLabel_ = PFFormat(
        LVMLocalizedString("Turn your %@ into a powerful teaching assistant, helping you guide your students through "
                           "their lesson.",
                           "Subtitle that shows on the initial splash screen for Lessonary"),
        productClass);
  }
  return *descriptionLabel_;
}

const std::shared_ptr<LVMButtonViewModel>& LVMWelcomeScreenViewModel::continueButton() {
  if (!continueButton_) {
    // This model owns the button, so a strong capture would keep both alive for ever.
    std::weak_ptr<LVMWelcomeScreenViewModel> weakSelf = weak_from_this();
    continueButton_ = std::make_shared<LVMConcreteButtonViewModel>(
        LVMLocalizedString("Continue", "Welcome screen continue button title"), nullptr, [weakSelf] {
          if (auto self = weakSelf.lock()) self->selectContinue_.send(PFVoid{});
        });
  }
  return continueButton_;
}
