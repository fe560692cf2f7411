/*
 * Holds what the teacher commands have in common: a member list filtered at construction, a
 * platform summary worked out from that list on demand, and two button flags that announce their
 * changes. Restricting a command to one device platform picks the matching members here and leaves
 * building the new command to the subclass, through copyWithClassMembers. Key lookups try this
 * class's own table first and then the observable base.
 */
#include "LessonaryViewModelKit/session/actions/LVMConcreteActionViewModel.h"

#include <set>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/values/LSKDevicePlatform.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Done", "Done"}, {"Cancel", "Cancel"}});

LVMConcreteActionViewModel::LVMConcreteActionViewModel(std::shared_ptr<MXKCourse> course,
                                                       std::vector<MXKClassMemberRef> classMembers,
                                                       bool allowOfflineMembers)
    : course_(std::move(course)) {
  // The filter applies only here; setClassMembers() stores its list as given. The null test comes
  // first because the other two read through the pointer.
  if (!allowOfflineMembers)
    std::erase_if(classMembers, [](const MXKClassMemberRef& m) { return !m || !m->isOnline() || m->isAuthorizing(); });
  classMembers_ = std::move(classMembers);
}

std::vector<MXKClassMemberRef> LVMConcreteActionViewModel::classMembersInClassMembersMatchingPlatform(
    const std::vector<MXKClassMemberRef>& members, std::int64_t devicePlatform) {
  std::vector<MXKClassMemberRef> matching;
  for (const auto& member : members)
    if (static_cast<std::int64_t>(member->platform()) == devicePlatform) matching.push_back(member);
  return matching;
}

LVMActionPlatform LVMConcreteActionViewModel::platformForClassMembers(const std::vector<MXKClassMemberRef>& members) {
  // Holds distinct platforms, so the loop can stop at the second one. Two Tabrix members leave one
  // entry and give Slatex; a Varnix member after them makes two entries and gives Mixed. An empty
  // list leaves the set empty and gives None.
  std::set<std::uint64_t> platforms;
  for (const auto& member : members) {
    platforms.insert(member->platform());
    if (platforms.size() > 1) return LVMActionPlatform::Mixed;
  }
  if (platforms.contains(LSKDevicePlatformVarnix)) return LVMActionPlatform::Deskon;
  if (platforms.contains(LSKDevicePlatformTabrix)) return LVMActionPlatform::Slatex;
  return LVMActionPlatform::None;
}

std::vector<MXKClassMemberRef> LVMConcreteActionViewModel::classMembersForPlatform(std::int64_t devicePlatform) const {
  return classMembersInClassMembersMatchingPlatform(classMembers(), devicePlatform);
}

std::shared_ptr<LVMActionViewModel> LVMConcreteActionViewModel::viewModelFilteredToPlatform(
    std::int64_t devicePlatform) const {
  auto members = classMembersForPlatform(devicePlatform);
  // An empty match ends here, so a subclass's copyWithClassMembers is not asked by this method to
  // build a command without members.
  if (members.empty()) return nullptr;
  return copyWithClassMembers(std::move(members));
}

std::string LVMConcreteActionViewModel::finishButtonTitle() const {
  return LVMLocalizedString("Done", "Default proceed button title");
}

std::string LVMConcreteActionViewModel::cancelButtonTitle() const {
  return LVMLocalizedString("Cancel", "Default cancel button title");
}

void LVMConcreteActionViewModel::setFinishButtonEnabled(bool enabled) {
  // Setting the value it already has announces nothing, so callers may set the flag freely after
  // each change.
  if (enabled != finishButtonEnabled_) setValueAnnouncing("finishButtonEnabled", finishButtonEnabled_, enabled);
}

void LVMConcreteActionViewModel::setCancelButtonEnabled(bool enabled) {
  if (enabled != cancelButtonEnabled_) setValueAnnouncing("cancelButtonEnabled", cancelButtonEnabled_, enabled);
}

std::shared_ptr<KXTTaskRequest> LVMConcreteActionViewModel::request() {
  PF_ASSERT(false, "Subclasses must override “%@”; “%@” does not", std::string("request"), className());
  return nullptr;
}

const LVMObservableKeyTable& LVMConcreteActionViewModel::observableKeys() {
  using Action = LVMConcreteActionViewModel;
  // Built once, on first use, and shared by all instances; each entry pairs a key with the getter
  // that answers it.
  static const LVMObservableKeyTable table = LVMObservableKeyList<Action>()
                                                 .key("finishButtonEnabled", &Action::isFinishButtonEnabled)
                                                 .key("cancelButtonEnabled", &Action::isCancelButtonEnabled)
                                                 .done("LVMConcreteActionViewModel");
  return table;
}

PFValue LVMConcreteActionViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}
