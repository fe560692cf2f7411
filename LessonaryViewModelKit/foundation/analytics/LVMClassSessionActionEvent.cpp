/*
 * Builds the payload of one action event, putting the stored grouping and configuration numbers
 * into words at the moment it is asked for.
 */
#include "LessonaryViewModelKit/foundation/analytics/LVMClassSessionActionEvent.h"

#include "LessonaryViewModelKit/foundation/analytics/LVMAnalyticsValues.h"

PFValue::Dictionary LVMClassSessionActionEvent::dictionaryValue() const {
  return {{"Name", PFValue(actionName_)},
          {"Grouping", PFValue(LVMStringForStudentGrouping(grouping_))},
          {"TargetCount", PFValue(targetCount_)},
          {"ConfigurationType", PFValue(LVMStringForConfigurationType(configurationType_))}};
}
