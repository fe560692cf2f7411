#include "MentorixKit/tool/MXKAddStudentsToCourseCommand.h"

#include "MentorixKit/daemon/MXKStudentRequests.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"

LSK_REGISTER_TOOL_COMMAND(MXKAddStudentsToCourseCommand);

std::optional<std::vector<std::string>> MXKAddStudentsToCourseCommand::subcommandPath() {
  return MXKVSMToolArea::subareaPath();
}

std::shared_ptr<KXTTaskRequest> MXKAddStudentsToCourseCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  if (arguments.size() < 2) return nullptr;
  auto courseIdentifier = FWFControlGroupIdentifier::initWithString(arguments.front());
  if (!courseIdentifier) return nullptr;
  auto request = std::make_shared<MXKAddStudentsToCourseRequest>();
  request->setCourseIdentifier(courseIdentifier);
  request->setStudentIdentifiers(LSKToolArgumentList(arguments.begin() + 1, arguments.end()));
  return request;
}
