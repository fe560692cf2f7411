#pragma once
// What a group editor sheet reads and changes: a name and a choice of the
// class's members. The sheet's finish button is enabled once both are set;
// confirming hands a copy of the edited values to updateFromGroupEditorViewModel
// of the editor it was opened with. Main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "MentorixKit/client/MXKClassMember.h"

class LVMGroupEditorViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  using Members = std::vector<MXKClassMemberRef>;
  virtual ~LVMGroupEditorViewModel() = default;

  virtual void updateFromGroupEditorViewModel(const LVMGroupEditorViewModel& editor) = 0;
  virtual void deleteGroupWithCompletion(std::function<void()> completion) = 0;
  virtual const std::string& groupName() const = 0;
  virtual void setGroupName(std::string name) = 0;
  // Distinct student-device pairs, in the order they were given.
  virtual const Members& selectedClassMembers() const = 0;
  virtual void setSelectedClassMembers(Members members) = 0;
  virtual bool showsDeleteButton() const = 0;
  virtual std::string deleteButtonTitle() const = 0;
  virtual std::string title() const = 0;
  virtual std::string finishButtonTitle() const = 0;
  virtual std::string cancelButtonTitle() const = 0;
  bool isFinishButtonEnabled() const { return !groupName().empty() && !selectedClassMembers().empty(); }
  bool isCancelButtonEnabled() const { return true; }
  bool canRetry() const { return false; }
};

// The distinct student identifiers of `members`, in first-occurrence order.
std::vector<std::string> lvm_distinctStudentIdentifiers(const LVMGroupEditorViewModel::Members& members);
// `members` without a second entry of one student-device pair.
LVMGroupEditorViewModel::Members lvm_distinctClassMembers(LVMGroupEditorViewModel::Members members);
