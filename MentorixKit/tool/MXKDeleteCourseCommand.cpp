#include "MentorixKit/tool/MXKDeleteCourseCommand.h"

#include "MentorixKit/protocol/MXKCourseRequests.h"

LSK_REGISTER_TOOL_COMMAND(MXKDeleteCourseCommand);

std::shared_ptr<KXTTaskRequest> MXKDeleteCourseCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.size() != 1) return nullptr;
  auto request = std::make_shared<MXKDeleteCourseRequest>();
  request->setCourseIdentifier(FWFControlGroupIdentifier::initWithString(arguments.front()));
  return request;
}
