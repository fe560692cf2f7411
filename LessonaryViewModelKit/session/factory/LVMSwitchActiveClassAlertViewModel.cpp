/*
 * Holds the texts of the confirmation shown before one class replaces another. The constructor
 * looks up the title and both button titles at once; the subtitle also needs the two class names,
 * so it is composed on the first read and then kept.
 */
#include "LessonaryViewModelKit/session/factory/LVMSwitchActiveClassAlertViewModel.h"

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"

LVMSwitchActiveClassAlertViewModel::LVMSwitchActiveClassAlertViewModel(std::string activeClassName,
                                                                       std::string newClassName)
    : activeClassName_(std::move(activeClassName)),
      newClassName_(std::move(newClassName)),
      title_(PFLocalizedStringFromTable(
          "End Active Class and Start New Class?", "Localizable",
          "Title of alert displayed when attempting to start a class while another class is already active")),
      firstButtonTitle_(PFLocalizedStringFromTable(
          "Start Class", "Localizable",
          "Title of button to confirm that you want to end the currently active class and start a new class")),
      secondButtonTitle_(PFLocalizedStringFromTable(
          "Cancel", "Localizable",
          "Title of button to cancel alert prompting you to end the currently active class and start a new class")) {}

const std::string& LVMSwitchActiveClassAlertViewModel::subtitle() {
  if (!subtitle_) {
    const std::string format = PFLocalizedStringFromTable(
        "Starting \u201c%@\u201d will end \u201c%@\u201d without viewing the Class Summary.", "Localizable",
        "Text of alert displayed when attempting to start a class while another class is already active");
    // The format names the new class first: with "Art" active and "Music" about to start, it
    // reads: Starting “Music” will end “Art”. Swapping the arguments would announce the end of the
    // wrong class.
    subtitle_ = PFFormat(format, newClassName_, activeClassName_);
  }
  return *subtitle_;
}
