/*
 * Gives the commands derived from this base the Enrollment area's path.
 */
#include "MentorixKit/tool/MXKUnenrollAnswerCommand.h"

#include "MentorixKit/tool/MXKToolAreas.h"

std::optional<std::vector<std::string>> MXKUnenrollAnswerCommand::subcommandPath() {
  return MXKEnrollmentToolArea::subareaPath();
}
