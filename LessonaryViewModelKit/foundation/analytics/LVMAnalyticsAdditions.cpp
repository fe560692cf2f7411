/*
 * Translates model objects into analytics values and routes a performed action to the statistics
 * method that reports it. The grouping passed to the report is a plain number, of the kind the two
 * grouping functions here produce, and the target count is worked out on the spot from the
 * selected members. Nothing is remembered between calls apart from a constant table of identifiers
 * and methods; the tally itself lives in the statistics object.
 */
#include "LessonaryViewModelKit/foundation/analytics/LVMAnalyticsAdditions.h"

#include <string_view>

#include "LessonaryViewModelKit/foundation/analytics/LVMAnalyticsValues.h"
#include "LessonaryViewModelKit/foundation/analytics/LVMUsageStatistics.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKActionIdentifiers.h"
#include "MentorixKit/client/MXKActionItem.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"

// The whole logging prefix has to be equal: a longer text that merely begins with one of the
// constants gives None.
std::uint64_t lvm_configurationType(const MXKCourse& course) {
  const std::string& prefix = course.loggingPrefix();
  if (prefix == MXKCourseAdHocLoggingPrefix) return LVMConfigurationTypeAdHoc;
  if (prefix == MXKCourseVSMLoggingPrefix) return LVMConfigurationTypeVSM;
  if (prefix == MXKCourseManagedLoggingPrefix) return LVMConfigurationTypeManaged;
  return LVMConfigurationTypeNone;
}

// A null group needs no check of its own, as dynamic_cast of a null pointer gives null and both
// tests fail.
std::int64_t lvm_grouping(const MXKStudentGroup* group) {
  if (dynamic_cast<const MXKTeacherCreatedGroup*>(group)) return LVMStudentGroupingCustom;
  if (const auto* smart = dynamic_cast<const MXKSmartStudentGroup*>(group)) {
    return smart->groupIdentifier() == MXKSmartStudentGroupAllGroupIdentifier ? LVMStudentGroupingAll
                                                                              : LVMStudentGroupingSmart;
  }
  return LVMStudentGroupingUnknown;
}

// While selecting, the group is not looked at, so it may be null or left over from before.
std::int64_t lvm_groupingForSelection(bool isSelecting, const MXKStudentGroup* selectedGroup) {
  return isSelecting ? std::int64_t(LVMStudentGroupingSelection) : lvm_grouping(selectedGroup);
}

void lvm_logDidPerformAction(const MXKActionItem& item, std::int64_t grouping,
                             const std::vector<std::shared_ptr<MXKClassMember>>& selectedMembers,
                             LVMUsageStatistics& statistics) {
  const auto filter = MXKActionItem::targetFilterPredicateForActionIdentifier(item.identifier());
  std::uint64_t targets = 0;
  // Null members are skipped. With five selected, one of them null and three passing the filter,
  // the count is 3; a count of 0 is still reported.
  for (const auto& member : selectedMembers) {
    if (member && filter(*member)) ++targets;
  }
  const LVMClassSessionActionAnalyticsMetadata metadata(grouping, targets);
  using Report = void (LVMUsageStatistics::*)(const LVMClassSessionActionAnalyticsMetadata&);
  // Built once, on the first call. The string views do not copy the identifiers, so the constants
  // must outlive the table. A new reported action needs a row here as well as its method in the
  // statistics.
  static const std::pair<std::string_view, Report> reports[] = {
      {MXKActionIdentifierOpen, &LVMUsageStatistics::userDidPerformOpenWithMetadata},
      {MXKActionIdentifierNavigate, &LVMUsageStatistics::userDidPerformNavigateWithMetadata},
      {MXKActionIdentifierHide, &LVMUsageStatistics::userDidPerformHideWithMetadata},
      {MXKActionIdentifierLock, &LVMUsageStatistics::userDidPerformLockWithMetadata},
      {MXKActionIdentifierUnlock, &LVMUsageStatistics::userDidPerformUnlockWithMetadata},
      {MXKActionIdentifierResetPassword, &LVMUsageStatistics::userDidPerformPasswordResetWithMetadata},
      {MXKActionIdentifierMute, &LVMUsageStatistics::userDidPerformMuteWithMetadata},
      {MXKActionIdentifierAssign, &LVMUsageStatistics::userDidPerformAssignWithMetadata},
      {MXKActionIdentifierUnassign, &LVMUsageStatistics::userDidPerformUnassignWithMetadata},
      {MXKActionIdentifierConnect, &LVMUsageStatistics::userDidPerformRemoteConnectWithMetadata},
      {MXKActionIdentifierDisconnect, &LVMUsageStatistics::userDidPerformRemoteDisconnectWithMetadata},
      {MXKActionIdentifierLogOut, &LVMUsageStatistics::userDidPerformLogOutWithMetadata},
      {MXKActionIdentifierBeamcast, &LVMUsageStatistics::userDidPerformBeamcastWithMetadata},
  };
  for (const auto& [identifier, report] : reports) {
    // The first match ends the search, so one action is never reported twice.
    if (item.identifier() == identifier) {
      (statistics.*report)(metadata);
      return;
    }
  }
}
