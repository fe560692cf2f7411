#pragma once
// How the targeted students were grouped and how a course is configured, as
// numbers in the events and as the texts of their payloads.

#include <cstdint>
#include <string>

enum LVMStudentGrouping : std::int64_t {
  LVMStudentGroupingUnknown = 0,
  LVMStudentGroupingAll = 1,        // the smart group of all students
  LVMStudentGroupingSelection = 2,  // picked by hand
  LVMStudentGroupingSmart = 3,      // another smart group
  LVMStudentGroupingCustom = 4,     // a teacher-created group
};

enum LVMConfigurationType : std::uint64_t {
  LVMConfigurationTypeNone = 0,
  LVMConfigurationTypeManaged = 1,
  LVMConfigurationTypeAdHoc = 2,
  LVMConfigurationTypeUnknown = 3,
  LVMConfigurationTypeVSM = 4,
};

// "All", "Selection", "Smart", "Custom"; "Unknown" for any other value.
std::string LVMStringForStudentGrouping(std::int64_t grouping);
// "None", "Managed", "AdHoc", "Unknown", "VSM"; "Unknown" above 4.
std::string LVMStringForConfigurationType(std::uint64_t type);
