#pragma once
// One student's screen shown large, with the class's other screens to step
// through: one live screen per member, of which only the shown one streams.
// The app sets the selected index when the teacher steps (it decides what
// follows the last). An initial member that is not in the list leaves the
// index "not found" (npos): nothing streams and every member counts as
// shown. Observable keys: "selectedIndex" and "selectedClassMembers", which
// follows it (observableKeys() in the .cpp). Main thread.

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/members/screens/LVMConcreteScreenViewModel.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class MXKCourse;

class LVMConcreteScreensViewModel : public PFObject, public PFObservable {
 public:
  static constexpr std::size_t notFound = static_cast<std::size_t>(-1);

  LVMConcreteScreensViewModel(const MXKClassMemberRef& initialClassMember,
                              std::vector<MXKClassMemberRef> allCyclableClassMembers, std::shared_ptr<MXKCourse> course);
  std::string className() const override { return "LVMConcreteScreensViewModel"; }

  std::size_t selectedIndex() const { return selectedIndex_; }
  void setSelectedIndex(std::size_t index);
  const std::vector<MXKClassMemberRef>& selectedClassMembers() const { return selectedClassMembers_; }
  const std::vector<std::shared_ptr<LVMConcreteScreenViewModel>>& viewModels() const { return viewModels_; }
  const std::vector<MXKClassMemberRef>& classMembers() const { return classMembers_; }
  bool displaysPreviousButton() const { return classMembers_.size() > 1; }
  bool displaysNextButton() const { return classMembers_.size() > 1; }

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void updateSelectedClassMembers();

  std::vector<std::shared_ptr<LVMConcreteScreenViewModel>> viewModels_;
  std::size_t selectedIndex_ = notFound;
  std::vector<MXKClassMemberRef> selectedClassMembers_;
  std::vector<MXKClassMemberRef> classMembers_;
  std::shared_ptr<MXKCourse> course_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
