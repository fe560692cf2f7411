#include "MentorixKit/tool/MXKRemoveStudentsFromCourseCommand.h"

#include "MentorixKit/daemon/MXKStudentRequests.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"

LSK_REGISTER_TOOL_COMMAND(MXKRemoveStudentsFromCourseCommand);

std::optional<std::vector<std::string>> MXKRemoveStudentsFromCourseCommand::subcommandPath() {
  return MXKEnrollmentToolArea::subareaPath();
}

std::shared_ptr<KXTTaskRequest> MXKRemoveStudentsFromCourseCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  if (arguments.size() < 2) return nullptr;
  auto courseIdentifier = FWFControlGroupIdentifier::initWithString(arguments.front());
  if (!courseIdentifier) return nullptr;
  auto request = std::make_shared<MXKDeleteStudentsRequest>();
  request->setCourseIdentifier(courseIdentifier);
  request->setStudentIdentifiers(LSKToolArgumentList(arguments.begin() + 1, arguments.end()));
  return request;
}
