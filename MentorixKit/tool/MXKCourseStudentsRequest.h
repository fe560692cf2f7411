#pragma once
// The request of the commands that take "<course-identifier>
// <student-identifier> [student-identifier...]".

#include <memory>

#include "MentorixKit/tool/MXKToolCourseIdentifier.h"
#include "platform/lessonarykit/cli/LSKToolArguments.h"

// A Request for the course and students named, or nothing after `command`
// refused the arguments (no course identifier that parses, or no student).
template <class Request>
std::shared_ptr<Request> mxk_courseStudentsRequest(LSKToolCommand& command, const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return command.refuseArguments("missing the class identifier");
  if (arguments.size() < 2) return command.refuseArguments("missing a student identifier");
  auto courseIdentifier = mxk_courseIdentifierArgument(command, arguments.front());
  if (!courseIdentifier) return nullptr;
  auto request = std::make_shared<Request>();
  request->setCourseIdentifier(courseIdentifier);
  request->setStudentIdentifiers(LSKToolArgumentList(arguments.begin() + 1, arguments.end()));
  return request;
}
