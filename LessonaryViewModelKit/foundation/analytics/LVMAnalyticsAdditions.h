#pragma once
// What the events tell of the model: a course's configuration, how a group
// of students was formed, and the report of a performed teacher action.

#include <cstdint>
#include <memory>
#include <vector>

class LVMUsageStatistics;
class MXKActionItem;
class MXKClassMember;
class MXKCourse;
class MXKStudentGroup;

// AdHoc for the ad-hoc logging prefix, then VSM, then Managed; else None.
std::uint64_t lvm_configurationType(const MXKCourse& course);
// Custom for a teacher-created group; All for the smart group of all
// students, Smart for another; Unknown for anything else or nothing.
std::int64_t lvm_grouping(const MXKStudentGroup* group);
// Selection while students are picked by hand, else the selected group's.
std::int64_t lvm_groupingForSelection(bool isSelecting, const MXKStudentGroup* selectedGroup);
// Counts the selected members the item's action targets and reports the
// action with that count and the grouping; an item that is none of the
// thirteen reported actions reports nothing.
void lvm_logDidPerformAction(const MXKActionItem& item, std::int64_t grouping,
                             const std::vector<std::shared_ptr<MXKClassMember>>& selectedMembers,
                             LVMUsageStatistics& statistics);
