#pragma once
// What the two answers to a student's request to leave a course share
// (MXKAcceptRequestToUnenrollCommand, MXKDenyRequestToUnenrollCommand): their
// place in the enrolment area, their usage, and the arguments: exactly a
// course identifier and a student identifier; any other count prints "Must
// provide a course identifier and student identifier" and sends nothing, as
// does a first argument that is no course identifier.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKUnenrollAnswerCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::optional<std::string> help() { return std::string("<class-identifier> <student-identifier>"); }
  static bool mentorixCommand() { return true; }

 protected:
  // The course and the student, or nothing after refusing the arguments.
  template <class Request>
  std::shared_ptr<KXTTaskRequest> answerWithArguments(const LSKToolArgumentList& arguments);
};

// --- implementation ---
#include "MentorixKit/tool/MXKToolCourseIdentifier.h"

template <class Request>
std::shared_ptr<KXTTaskRequest> MXKUnenrollAnswerCommand::answerWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.size() != 2) return refuseArguments("Must provide a course identifier and student identifier");
  auto courseIdentifier = mxk_courseIdentifierArgument(*this, arguments[0]);
  if (!courseIdentifier) return nullptr;
  auto request = std::make_shared<Request>();
  request->setCourseIdentifier(std::move(courseIdentifier));
  request->setStudentIdentifier(arguments[1]);
  return request;
}
