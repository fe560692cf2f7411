/*
 * Turns the numeric grouping and configuration codes into the texts that event payloads carry;
 * both switches end in a default, so an unexpected number still gives a text.
 */
#include "LessonaryViewModelKit/foundation/analytics/LVMAnalyticsValues.h"

std::string LVMStringForStudentGrouping(std::int64_t grouping) {
  switch (grouping) {
    case LVMStudentGroupingAll: return "All";
    case LVMStudentGroupingSelection: return "Selection";
    case LVMStudentGroupingSmart: return "Smart";
    case LVMStudentGroupingCustom: return "Custom";
    default: return "Unknown";
  }
}

std::string LVMStringForConfigurationType(std::uint64_t type) {
  switch (type) {
    case LVMConfigurationTypeNone: return "None";
    case LVMConfigurationTypeManaged: return "Managed";
    case LVMConfigurationTypeAdHoc: return "AdHoc";
    case LVMConfigurationTypeVSM: return "VSM";
    // Also serves 3, the Unknown enumerator, which has no case of its own.
    default: return "Unknown";
  }
}
