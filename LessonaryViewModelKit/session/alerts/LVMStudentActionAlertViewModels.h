/*
 * Declares three alerts of one shape: each takes what it acts on in its constructor, has no
 * setters, and answers the texts of LVMAlertViewModel from that. None of them takes a handler or a
 * delegate, so the code that shows an alert must act on the chosen button itself.
 */
#pragma once
// The confirmations of commands that cannot be undone: logging students out
// of shared devices, removing students from the class and disconnecting
// them. Each names exactly the students it acts on; what confirming does
// belongs to the command that shows it. Main thread.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "platform/foundation/PFObject.h"

// Keeps the members themselves and not just their names, so whoever shows the alert can read back
// from classMembers() whom to log out.
class LVMConcreteLogoutAlertViewModel : public PFObject, public LVMAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMConcreteLogoutAlertViewModel(std::vector<MXKClassMemberRef> members);
  std::string title() const override { return title_; }
  std::string subtitle() const override;
  std::string firstButtonTitle() const override;
  std::optional<std::string> secondButtonTitle() const override;
  std::shared_ptr<PFObject> copyObject() const override;
  const std::vector<MXKClassMemberRef>& classMembers() const { return members_; }

 private:
  std::vector<MXKClassMemberRef> members_;
  // Made once in the constructor, so a later change to a member's name does not show in it.
  std::string title_;
};

// Knows the students by name only. The names serve the wording; which students to remove has to be
// kept by the code that shows the alert.
class LVMConcreteRemoveStudentsAlertViewModel : public PFObject, public LVMAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMConcreteRemoveStudentsAlertViewModel(std::set<std::string> classMemberNames)
      : names_(std::move(classMemberNames)) {}
  std::string title() const override;
  std::string subtitle() const override;
  std::string firstButtonTitle() const override;
  std::optional<std::string> secondButtonTitle() const override;
  std::shared_ptr<PFObject> copyObject() const override;
  const std::set<std::string>& classMemberNames() const { return names_; }

 private:
  std::set<std::string> names_;
};

class LVMConcreteDisconnectStudentsAlertViewModel : public PFObject, public LVMAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  // `selectedGroup` may be null, and the subtitle then speaks of the whole class. Otherwise it
  // sets the number of names against the size of the group.
  LVMConcreteDisconnectStudentsAlertViewModel(std::set<std::string> classMemberNames,
                                              std::shared_ptr<MXKStudentGroup> selectedGroup)
      : names_(std::move(classMemberNames)), group_(std::move(selectedGroup)) {}
  std::string title() const override;
  std::string subtitle() const override;
  std::string firstButtonTitle() const override;
  std::optional<std::string> secondButtonTitle() const override;
  std::shared_ptr<PFObject> copyObject() const override;

 private:
  std::set<std::string> names_;
  std::shared_ptr<MXKStudentGroup> group_;
};
