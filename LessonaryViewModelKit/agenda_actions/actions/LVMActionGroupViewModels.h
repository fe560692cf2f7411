#pragma once
// The "Group" row of an action, naming its target group, and the "Groups"
// menu it opens: the six status groups of a class under "Dynamic Groups",
// then the teacher-made groups of every class, by name in file-browser
// order, under "Custom Groups" (left out when there are none), the current
// target marked. A menu holds no link to the groups: groups that arrive
// later show the next time it is made. Main thread.

#include <optional>
#include <string>

#include "LessonaryViewModelKit/agenda_actions/inspector/LVMAgendaItemInspection.h"
#include "LessonaryViewModelKit/agenda_actions/rows/LVMNavigableDetailViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuViewModel.h"

class LVMActionGroupViewModel : public LVMNavigableDetailViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMActionGroupViewModel(std::optional<std::string> groupDescription);
};

class LVMActionStudentGroupSecondaryMenuItemViewModel : public LVMSecondaryMenuItemViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  // The name is the custom description when given, else the status group's text.
  LVMActionStudentGroupSecondaryMenuItemViewModel(bool isSelected, std::string groupId,
                                                  std::optional<std::string> customGroupDescription);
  const std::string& groupIdentifier() const { return groupIdentifier_; }
  const std::string& groupName() const { return groupName_; }

  // The text of a status group ("All Students", …), "Unknown" for any
  // other identifier.
  static const std::string& dynamicGroupDescription(const std::string& groupId);
  // The symbol of a status group; none for any other identifier.
  static std::optional<std::string> icon(const std::string& groupId);
  static const std::string& studentGroupUnknownDescription();

 private:
  std::string groupIdentifier_;
  std::string groupName_;
};

// Make it with LVMSecondaryMenuViewModel::make<LVMActionStudentGroupSecondaryMenuViewModel>.
class LVMActionStudentGroupSecondaryMenuViewModel : public LVMSecondaryMenuViewModel {
  LVM_NO_OBSERVABLE_KEYS("a view follows the publishers of its base");

 public:
  LVMActionStudentGroupSecondaryMenuViewModel(const std::optional<std::string>& selectedGroupId,
                                              const LVMAgendaCustomGroupsRef& customGroupsCache);
  static const std::string& dynamicGroupsSectionTitle();
  static const std::string& customGroupsSectionTitle();
};
