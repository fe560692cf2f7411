/*
 * Builds an update request from a class identifier followed by course options. The count, the
 * identifier, the location option and the options' own refusal are checked in that order, and the
 * request is created only after all four have passed, so refused arguments leave nothing to send.
 */
#include "MentorixKit/tool/MXKUpdateCourseCommand.h"

#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/tool/MXKCourseArguments.h"
#include "MentorixKit/tool/MXKToolCourseIdentifier.h"

LSK_REGISTER_TOOL_COMMAND(MXKUpdateCourseCommand);

std::optional<std::string> MXKUpdateCourseCommand::help() {
  return "<classIdentifier> " + MXKCourseArguments::helpText(false);
}

std::shared_ptr<KXTTaskRequest> MXKUpdateCourseCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the class identifier");
  // Three is the smallest useful count: the identifier, one option and its value. An identifier
  // with a lone option makes two and is refused before the identifier is parsed.
  if (arguments.size() < 3) return refuseArguments("missing an option and its value");
  auto identifier = mxk_courseIdentifierArgument(*this, arguments.front());
  if (!identifier) return nullptr;
  // Starts at the second argument, so the option parser does not see the class identifier.
  MXKCourseArguments options(LSKToolArgumentList(arguments.begin() + 1, arguments.end()));
  // An update request carries no location: succeeding while ignoring the
  // option would tell the user the class moved.
  if (options.locationIdentifier()) return refuseArguments("the location of a class (-l) cannot be changed");
  if (auto refusal = options.refusal()) return refuseArguments(*refusal);
  auto request = std::make_shared<MXKUpdateCourseRequest>();
  request->setCourseIdentifier(std::move(identifier));
  // The values are handed on just as the options hold them, left-out ones included. No teachers
  // are set on this request.
  request->setCourseName(options.courseName());
  request->setCourseSubtitle(options.courseSubtitle());
  request->setCourseDescription(options.courseDescription());
  request->setCourseBackgroundName(options.courseBackgroundName());
  request->setCourseMascotImageName(options.courseMascotImageName());
  return request;
}
