/*
 * Keeps classMembers_ and viewModels_ in step, entry for entry, so that one index picks both a
 * member and its screen. The constructor finds the starting index and makes the screens. Later
 * changes come through setSelectedIndex(), which rebuilds the derived member list, tells observers
 * and then switches the streams.
 */
#include "LessonaryViewModelKit/session/screens/LVMConcreteScreensViewModel.h"

#include <algorithm>

#include "platform/foundation/PFAssert.h"

LVMConcreteScreensViewModel::LVMConcreteScreensViewModel(const MXKClassMemberRef& initialClassMember,
                                                         std::vector<MXKClassMemberRef> allCyclableClassMembers,
                                                         std::shared_ptr<MXKCourse> course)
    : classMembers_(std::move(allCyclableClassMembers)), course_(std::move(course)) {
  PF_ASSERT_MAIN_THREAD();
  if (initialClassMember) {
    // Matches by isEqual(), not by pointer, and passes over null entries; the first hit wins. With
    // members A, B, C and an initial B the index is 1.
    auto found = std::find_if(classMembers_.begin(), classMembers_.end(), [&](const MXKClassMemberRef& member) {
      return member && member->isEqual(*initialClassMember);
    });
    if (found != classMembers_.end()) selectedIndex_ = static_cast<std::size_t>(found - classMembers_.begin());
  }
  for (std::size_t index = 0; index < classMembers_.size(); ++index) {
    viewModels_.push_back(LVMConcreteScreenViewModel::initWithClassMemberCourse(classMembers_[index], course_));
    if (index == selectedIndex_) viewModels_.back()->startStreaming();
  }
  updateSelectedClassMembers();
}

void LVMConcreteScreensViewModel::setSelectedIndex(std::size_t index) {
  PF_ASSERT_MAIN_THREAD();
  if (index == selectedIndex_) return;
  // The member list is rebuilt between the two announcements because its key depends on this one:
  // an observer told of the new index must find the matching members.
  willChangeValueForKey("selectedIndex");
  selectedIndex_ = index;
  updateSelectedClassMembers();
  didChangeValueForKey("selectedIndex");
  // Going from 1 to 2 of three screens stops 0 and 1 and starts 2; an index past the end stops
  // them all.
  for (std::size_t position = 0; position < viewModels_.size(); ++position) {
    if (position == selectedIndex_)
      viewModels_[position]->startStreaming();
    else
      viewModels_[position]->stopStreaming();
  }
}

void LVMConcreteScreensViewModel::updateSelectedClassMembers() {
  if (selectedIndex_ >= classMembers_.size())
    selectedClassMembers_ = classMembers_;
  else
    selectedClassMembers_ = {classMembers_[selectedIndex_]};
}

const LVMObservableKeyTable& LVMConcreteScreensViewModel::observableKeys() {
  using Screens = LVMConcreteScreensViewModel;
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Screens>()
          .key("selectedIndex", &Screens::selectedIndex)
          .key("selectedClassMembers", &Screens::selectedClassMembers, {"selectedIndex"})
          .done("LVMConcreteScreensViewModel");
  return table;
}

PFValue LVMConcreteScreensViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

// The returned set is empty because the dependency is declared in observableKeys().
std::set<std::string> LVMConcreteScreensViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}
