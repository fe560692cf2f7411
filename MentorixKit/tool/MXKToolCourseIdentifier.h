#pragma once
// The course identifier a command's argument names; what the commands say
// when the argument names none.

#include <string>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

// "'<argument>' is not a class identifier"
inline std::string mxk_notACourseIdentifierReason(const std::string& argument) {
  return "'" + argument + "' is not a class identifier";
}

// The identifier, or nothing after `command` refused its arguments with the reason.
inline FWFControlGroupIdentifierRef mxk_courseIdentifierArgument(LSKToolCommand& command, const std::string& argument) {
  auto identifier = FWFControlGroupIdentifier::initWithString(argument);
  if (!identifier) command.refuseArguments(mxk_notACourseIdentifierReason(argument));
  return identifier;
}
