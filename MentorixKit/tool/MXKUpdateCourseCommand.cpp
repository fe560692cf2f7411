#include "MentorixKit/tool/MXKUpdateCourseCommand.h"

#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/tool/MXKCourseArguments.h"
#include "platform/lessonarykit/tool/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKUpdateCourseCommand);

std::optional<std::string> MXKUpdateCourseCommand::help() {
  return "<courseIdentifier> " + MXKCourseArguments::helpText();
}

std::shared_ptr<KXTTaskRequest> MXKUpdateCourseCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.size() < 3) return nullptr;
  MXKCourseArguments options(LSKToolArgumentList(arguments.begin() + 1, arguments.end()));
  // A class keeps the location it was made at; an update request has no
  // field for one, and ignoring -l would report a change that never happened.
  if (options.locationIdentifier()) {
    LKTLogError("Error: The location of a class cannot be changed");
    return nullptr;
  }
  auto request = std::make_shared<MXKUpdateCourseRequest>();
  request->setCourseIdentifier(FWFControlGroupIdentifier::initWithString(arguments.front()));
  request->setCourseName(options.courseName());
  request->setCourseSubtitle(options.courseSubtitle());
  request->setCourseDescription(options.courseDescription());
  request->setCourseBackgroundName(options.courseBackgroundName());
  request->setCourseMascotImageName(options.courseMascotImageName());
  return request;
}
