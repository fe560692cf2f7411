/*
 * Resolves the group descriptor of an agenda action in two separate ways. groupFor looks for a
 * group object by identifier and then by name, without reading the descriptor's type.
 * groupNamePublisherFor goes through groupNameFor, which does branch on the type, and runs it
 * again on each change of the groups controller's "groups" key. No result is stored between calls,
 * so both paths depend on what the two controllers hold at that moment.
 */
#include "LessonaryViewModelKit/live_agenda/groups/LVMLiveAgendaGroupPublisher.h"

#include <array>
#include <utility>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/agenda_model/MXKAgendaActionTargetGroupDescriptor.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKGroupsController.h"
#include "MentorixKit/client/MXKSmartGroupsController.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "platform/publish/KeyValuePublisher.h"

// The keys here are the names that kStatusGroupNames pairs with identifiers and that
// statusGroupNameFor looks up, so a name changed in one table must be changed in the other.
LVM_LOCALIZED_TABLE("Localizable", {{"All Students", "All Students"},
                                    {"Nearby Students", "Nearby Students"},
                                    {"Remote Students", "Remote Students"},
                                    {"Slatexes", "Slatexes"},
                                    {"Deskons", "Deskons"},
                                    {"Locked Students", "Locked Students"},
                                    {"Offline Students", "Offline Students"},
                                    {"Low Battery Students", "Low Battery Students"}});

namespace {
// The group types a descriptor stores.
constexpr std::uint64_t kTeacherCreatedGroupType = 0;
constexpr std::uint64_t kStatusGroupType = 1;

// The status groups an agenda can name, by the identifiers the smart-groups
// controller gives them.
constexpr std::array<std::pair<const char*, const char*>, 8> kStatusGroupNames{{
    {MXKSmartStudentGroupAllGroupIdentifier, "All Students"},
    {MXKSmartStudentGroupNearbyGroupIdentifier, "Nearby Students"},
    {MXKSmartStudentGroupRemoteGroupIdentifier, "Remote Students"},
    {MXKSmartStudentGroupTabrixGroupIdentifier, "Slatexes"},
    {MXKSmartStudentGroupVarnixGroupIdentifier, "Deskons"},
    {MXKSmartStudentGroupLockedGroupIdentifier, "Locked Students"},
    {MXKSmartStudentGroupOfflineGroupIdentifier, "Offline Students"},
    {MXKSmartStudentGroupLowBatteryGroupIdentifier, "Low Battery Students"},
}};
}  // namespace

LVMLiveAgendaGroupPublisher::LVMLiveAgendaGroupPublisher(std::shared_ptr<MXKGroupsController> groupsController,
                                                         std::shared_ptr<MXKSmartGroupsController> smartGroupsController)
    : groupsController_(std::move(groupsController)), smartGroupsController_(std::move(smartGroupsController)) {}

// Compares the text of the identifier exactly, entry by entry.
std::optional<std::string> LVMLiveAgendaGroupPublisher::statusGroupNameFor(const std::string& identifier) {
  for (const auto& [groupIdentifier, name] : kStatusGroupNames)
    if (identifier == groupIdentifier) return LVMLocalizedString(name, "Name of a status group an agenda action targets");
  return std::nullopt;
}

std::shared_ptr<MXKStudentGroup> LVMLiveAgendaGroupPublisher::groupFor(const MXKAgendaActionTargetGroupDescriptor& descriptor) {
  if (auto group = groupsController_->groupWithIdentifier(descriptor.groupIdentifier())) return group;
  // Reached only when no teacher-made group has the identifier, so a teacher-made group wins over
  // a smart one.
  if (auto group = smartGroupsController_->groupWithIdentifier(descriptor.groupIdentifier())) return group;
  // A group deleted and made again under its name is found by the name.
  for (const auto& group : groupsController_->groups())
    if (group->groupName() && *group->groupName() == descriptor.groupName()) return group;
  // Groups without a name were skipped above, so an unnamed group can't stand in for the stored
  // one.
  return nullptr;
}

std::optional<std::string> LVMLiveAgendaGroupPublisher::groupNameFor(const MXKAgendaActionTargetGroupDescriptor& descriptor) const {
  switch (descriptor.groupType()) {
    case kStatusGroupType:
      return statusGroupNameFor(descriptor.groupIdentifier());
    case kTeacherCreatedGroupType: {
      auto group = groupsController_->groupWithIdentifier(descriptor.groupIdentifier());
      // The current name comes first so that a rename shows. With "Red" stored and the group now
      // called "Blue" this gives "Blue"; once the group is deleted the stored "Red" is used.
      if (group && group->groupName()) return group->groupName();
      return descriptor.groupName();
    }
    default:
      // A type other than the two above has no name, even where groupFor would find a group for
      // it.
      return std::nullopt;
  }
}

pub::AnyPublisher<std::optional<std::string>, pub::Never> LVMLiveAgendaGroupPublisher::groupNamePublisherFor(
    std::shared_ptr<const MXKAgendaActionTargetGroupDescriptor> descriptor) {
  // Held weakly so that a subscription doesn't keep this object alive; once it is gone, a further
  // change maps to none.
  std::weak_ptr<LVMLiveAgendaGroupPublisher> weak = weakAs<LVMLiveAgendaGroupPublisher>();
  // The changed value itself is ignored and serves only as a signal. Many changes leave this one
  // name as it was, and removeDuplicates keeps those from subscribers.
  return pub::keyValuePublisher(groupsController_, "groups")
      .map([weak, descriptor](const PFValue&) -> std::optional<std::string> {
        auto self = weak.lock();
        return self && descriptor ? self->groupNameFor(*descriptor) : std::nullopt;
      })
      .removeDuplicates();
}
