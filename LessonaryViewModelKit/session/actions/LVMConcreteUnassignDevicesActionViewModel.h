#pragma once
// Releases the shared devices assigned to the selected students: only
// students online on a shared device at its login window take it. Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "LessonaryViewModelKit/session/actions/LVMConcreteActionViewModel.h"

class LVMConcreteUnassignDevicesActionViewModel : public LVMConcreteActionViewModel {
 public:
  LVMConcreteUnassignDevicesActionViewModel(std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members);

  std::vector<MXKClassMemberRef> classMembers() const override;
  std::string title() const override;
  bool isFinishButtonEnabled() const override { return true; }
  bool isCancelButtonEnabled() const override { return true; }
  std::shared_ptr<KXTTaskRequest> request() override;

 protected:
  std::shared_ptr<LVMActionViewModel> copyWithClassMembers(std::vector<MXKClassMemberRef> members) const override;

 private:
  std::uint32_t groupID_ = 0;
};
