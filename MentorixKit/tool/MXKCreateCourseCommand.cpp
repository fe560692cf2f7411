/*
 * Builds a create request from the parsed course options and prints the identifier the daemon gave
 * the new course. The name is checked before the other options, so a missing or empty name is what
 * the user hears of first. The finish treats an answer without an identifier as a failure, since
 * the identifier is the command's whole output.
 */
#include "MentorixKit/tool/MXKCreateCourseCommand.h"

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/tool/MXKCourseArguments.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKCreateCourseCommand);

std::optional<std::vector<std::string>> MXKCreateCourseCommand::subcommandPath() {
  return MXKCoursesToolArea::subareaPath();
}

std::optional<std::string> MXKCreateCourseCommand::help() { return MXKCourseArguments::helpText(true); }

std::shared_ptr<KXTTaskRequest> MXKCreateCourseCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  MXKCourseArguments options(arguments);
  auto name = options.courseName();
  if (!name) return refuseArguments("missing -n NAME");
  // An absent "-n" and an "-n" with an empty value are different mistakes, so each has its own
  // message.
  if (name->empty()) return refuseArguments("the class name (-n) is empty");
  // Must stay ahead of the request: the parsed options carry their own complaint, and the setters
  // below do not look at it.
  if (auto refusal = options.refusal()) return refuseArguments(*refusal);
  auto request = std::make_shared<MXKCreateCourseRequest>();
  request->setCourseName(std::move(name));
  request->setCourseSubtitle(options.courseSubtitle());
  request->setCourseDescription(options.courseDescription());
  request->setCourseBackgroundName(options.courseBackgroundName());
  request->setCourseMascotImageName(options.courseMascotImageName());
  request->setLocationIdentifier(options.locationIdentifier());
  return request;
}

void MXKCreateCourseCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKCreateCourseResultObject>(operation);
  if (!result) return;
  // Both pointers are tested, in this order, because the print below goes through the course to
  // its identifier.
  if (!result->course() || !result->course()->courseIdentifier()) {
    LSKToolLogError("Error: The teacher daemon sent no course identifier.");
    return setExitStatus(1);
  }
  LSKToolLog("%@", result->course()->courseIdentifier()->stringValue());
}
