/*
 * Supplies the words of two confirmation alerts, one for quitting during a class and one for
 * removing a group. In both, the first button names the step that is carried out and the second
 * cancels it, so the order matters to code that maps a press to an action. Only the group title is
 * assembled, from a localized pattern and the stored name.
 */
#include "LessonaryViewModelKit/session/alerts/LVMClassAlertViewModels.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/client/MXKNonStrscanStrings.h"
#include "platform/foundation/PFFormat.h"

// The English text serves as the key, so a lookup below must spell it exactly as here, curly
// quotes and %@ included. Both alerts share the Cancel entry.
LVM_LOCALIZED_TABLE("Localizable",
                    {{"Do you want to quit Lessonary?", "Do you want to quit Lessonary?"},
                     {"Quitting will end your current class session.", "Quitting will end your current class session."},
                     {"End Class and Quit", "End Class and Quit"},
                     {"Cancel", "Cancel"},
                     {"Are you sure you want to remove the group “%@”?", "Are you sure you want to remove the group “%@”?"},
                     {"This action cannot be undone.", "This action cannot be undone."}});

std::string LVMConcreteEndClassSessionAlertViewModel::title() const {
  return LVMLocalizedString("Do you want to quit Lessonary?", "Title of the alert shown when quitting during a class");
}
std::string LVMConcreteEndClassSessionAlertViewModel::subtitle() const {
  return LVMLocalizedString("Quitting will end your current class session.",
                            "Subtitle of the alert shown when quitting during a class");
}
std::string LVMConcreteEndClassSessionAlertViewModel::firstButtonTitle() const {
  return LVMLocalizedString("End Class and Quit", "Button that ends the class and quits");
}
std::optional<std::string> LVMConcreteEndClassSessionAlertViewModel::secondButtonTitle() const {
  return LVMLocalizedString("Cancel", "Button that keeps the class running");
}

std::string LVMConcreteDeleteGroupAlertViewModel::title() const {
  // The pattern is localized first and the name put in afterwards; the other way round the key
  // would no longer match the table. A group called Blue gives: Are you sure you want to remove
  // the group “Blue”?
  return PFFormat(LVMLocalizedString("Are you sure you want to remove the group “%@”?",
                                     "Delete group confirmation title with the group name"),
                  groupName_);
}
std::string LVMConcreteDeleteGroupAlertViewModel::subtitle() const {
  return LVMLocalizedString("This action cannot be undone.", "Delete group confirmation subtitle");
}
std::string LVMConcreteDeleteGroupAlertViewModel::firstButtonTitle() const {
  // This label comes from the shared strings object, not from the table above.
  return MXKNonStrscanStrings::strings().removeGroupButtonTitle();
}
std::optional<std::string> LVMConcreteDeleteGroupAlertViewModel::secondButtonTitle() const {
  return LVMLocalizedString("Cancel", "Delete group cancel button title");
}
