/*
 * Builds the texts and copies of three confirmation alerts, each fixed to the members or names it
 * was made with. The wording depends on how many students an alert acts on: exactly one is called
 * by name, while other counts get a number or a general phrase. The log out alert works out its
 * title once in its constructor, and the other two put their texts together on each read. No
 * command is carried out here; the alerts hold data and give text back.
 */
#include "LessonaryViewModelKit/session/alerts/LVMStudentActionAlertViewModels.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/client/MXKNonStrscanStrings.h"
#include "platform/foundation/PFFormat.h"

// Each key is the English sentence itself and the lookups below pass the same text, so a key must
// be edited in both places. The log out sentence with a count needs no singular form, because a
// single member takes the %@ sentence instead.
LVM_LOCALIZED_TABLE("Localizable",
                    {{"Are you sure you want to log out %@?", "Are you sure you want to log out %@?"},
                     {"Are you sure you want to log out %ld students?", "Are you sure you want to log out %ld students?"},
                     {"This action cannot be undone.", "This action cannot be undone."},
                     {"Log Out", "Log Out"},
                     {"Cancel", "Cancel"},
                     {"Remove %@", "Remove %@"},
                     {"Remove Students", "Remove Students"},
                     {"Are you sure you want to remove %@ from this class?", "Are you sure you want to remove %@ from this class?"},
                     {"Disconnect %@", "Disconnect %@"},
                     {"Disconnect Students", "Disconnect Students"},
                     {"Are you sure you want to disconnect %@ from this class?",
                      "Are you sure you want to disconnect %@ from this class?"},
                     {"Are you sure you want to disconnect all students in %@?",
                      "Are you sure you want to disconnect all students in %@?"}});
// The count picks the form. In the last entry both forms read alike, since "students" goes with
// the second number, the size of the group, as in "2 of 5 students".
LVM_LOCALIZED_PLURALS("Localizable",
                      {{"Are you sure you want to remove %lu students from this class?",
                        {{"one", "Are you sure you want to remove %lu student from this class?"},
                         {"other", "Are you sure you want to remove %lu students from this class?"}}},
                       {"Are you sure you want to disconnect %lu students from this class?",
                        {{"one", "Are you sure you want to disconnect %lu student from this class?"},
                         {"other", "Are you sure you want to disconnect %lu students from this class?"}}},
                       {"Are you sure you want to disconnect %lu of %lu students in this group?",
                        {{"one", "Are you sure you want to disconnect %lu of %lu students in this group?"},
                         {"other", "Are you sure you want to disconnect %lu of %lu students in this group?"}}}});

// --- Log out

LVMConcreteLogoutAlertViewModel::LVMConcreteLogoutAlertViewModel(std::vector<MXKClassMemberRef> members)
    : members_(std::move(members)) {
  // One member is called by name. Any other size, zero included, uses the count, so an empty list
  // asks about logging out 0 students. A member without a display name leaves the name blank.
  if (members_.size() == 1) {
    title_ = PFFormat(LVMLocalizedString("Are you sure you want to log out %@?",
                                         "The confirmation text for logging out a single student named [student name]"),
                      members_.front()->displayName().value_or(""));
  } else {
    // The cast gives the format the long that %ld reads.
    title_ = PFFormat(LVMLocalizedString("Are you sure you want to log out %ld students?", ""),
                      static_cast<long>(members_.size()));
  }
}
std::string LVMConcreteLogoutAlertViewModel::subtitle() const {
  return LVMLocalizedString("This action cannot be undone.", "Description of the fact that log out is irreversible.");
}
// The first button goes ahead and the second backs out. This is the reverse of the unenroll alert,
// whose first button keeps the student, so the two kinds cannot share button handling by position.
std::string LVMConcreteLogoutAlertViewModel::firstButtonTitle() const {
  return LVMLocalizedString("Log Out", "The text for the button that will initiate log out on the students' devices.");
}
std::optional<std::string> LVMConcreteLogoutAlertViewModel::secondButtonTitle() const {
  return LVMLocalizedString("Cancel", "The text for the button that will cancel log out from the students' devices.");
}
// The copy goes through the constructor, so its title is made again from the members' names as
// they are at that moment.
std::shared_ptr<PFObject> LVMConcreteLogoutAlertViewModel::copyObject() const {
  return std::make_shared<LVMConcreteLogoutAlertViewModel>(members_);
}

// --- Remove

std::string LVMConcreteRemoveStudentsAlertViewModel::title() const {
  // The first name is read only once the size is known to be one, as an empty set has no first
  // element. An empty set gets the plural title.
  if (names_.size() == 1)
    return PFFormat(LVMLocalizedString("Remove %@", "Remove student alert title for a single student. %@ is the student's name."),
                    *names_.begin());
  return LVMLocalizedString("Remove Students", "Remove student alert title for multiple students.");
}
std::string LVMConcreteRemoveStudentsAlertViewModel::subtitle() const {
  if (names_.size() == 1)
    return PFFormat(LVMLocalizedString("Are you sure you want to remove %@ from this class?",
                                       "Remove student alert subtitle. %@ is the student's name."),
                    *names_.begin());
  // Two names give "remove 2 students from this class". One name never gets this far.
  return LVMLocalizedStringsDictBridge("Are you sure you want to remove %lu students from this class?",
                                       {static_cast<unsigned long>(names_.size())});
}
// The label comes from a shared set of strings, so its wording is not changed through the table
// above.
std::string LVMConcreteRemoveStudentsAlertViewModel::firstButtonTitle() const {
  return MXKNonStrscanStrings::strings().removeStudentsFromClassButtonTitle();
}
std::optional<std::string> LVMConcreteRemoveStudentsAlertViewModel::secondButtonTitle() const {
  return LVMLocalizedString("Cancel", "Remove student alert cancel button title");
}
std::shared_ptr<PFObject> LVMConcreteRemoveStudentsAlertViewModel::copyObject() const {
  return std::make_shared<LVMConcreteRemoveStudentsAlertViewModel>(names_);
}

// --- Disconnect

std::string LVMConcreteDisconnectStudentsAlertViewModel::title() const {
  // Goes by the number of names alone; a chosen group changes the subtitle but not the title.
  if (names_.size() == 1)
    return PFFormat(LVMLocalizedString("Disconnect %@",
                                       "Disconnect student alert title for a single student. %@ is the student's name."),
                    *names_.begin());
  return LVMLocalizedString("Disconnect Students", "Disconnect student alert title for multiple students.");
}
// The order of the checks matters. A single name wins even if the group has just that one student,
// then comes the case without a group, and only after that is the group read, since it may be
// null.
std::string LVMConcreteDisconnectStudentsAlertViewModel::subtitle() const {
  if (names_.size() == 1)
    return PFFormat(LVMLocalizedString("Are you sure you want to disconnect %@ from this class?",
                                       "Disconnect student alert subtitle. %@ is the student's name."),
                    *names_.begin());
  if (!group_)
    return LVMLocalizedStringsDictBridge("Are you sure you want to disconnect %lu students from this class?",
                                         {static_cast<unsigned long>(names_.size())});
  const auto groupSize = group_->studentIdentifiers().size();
  // In a group of 5, 5 names give the "all students in" sentence with the group's name, and 3
  // names go on to "3 of 5 students". Only the sizes are compared, so the sentence is true only if
  // the names belong to students of that group.
  if (names_.size() == groupSize)
    return PFFormat(LVMLocalizedString("Are you sure you want to disconnect all students in %@?",
                                       "Disconnect student alert subtitle when disconnecting a group of students. %@ is "
                                       "the group name"),
                    group_->groupName().value_or(""));
  // The numbers must stay in this order, names first and group size second, because both
  // placeholders are alike and are filled by position.
  return LVMLocalizedStringsDictBridge("Are you sure you want to disconnect %lu of %lu students in this group?",
                                       {static_cast<unsigned long>(names_.size()), static_cast<unsigned long>(groupSize)});
}
std::string LVMConcreteDisconnectStudentsAlertViewModel::firstButtonTitle() const {
  return MXKNonStrscanStrings::strings().disconnectStudentsFromClassButtonTitle();
}
std::optional<std::string> LVMConcreteDisconnectStudentsAlertViewModel::secondButtonTitle() const {
  return LVMLocalizedString("Cancel", "Disconnect student alert cancel button title");
}
// The copy has its own set of names but shares the group object with this alert.
std::shared_ptr<PFObject> LVMConcreteDisconnectStudentsAlertViewModel::copyObject() const {
  return std::make_shared<LVMConcreteDisconnectStudentsAlertViewModel>(names_, group_);
}
