#pragma once
// "addStudentsToCourse" ("astc") in the school-directory area: enrols the
// given students in a course.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKAddStudentsToCourseCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"addStudentsToCourse", "astc"}; }
  static std::string commandDescription() { return "Adds students to a class"; }
  static std::optional<std::string> help() {
    return std::string("<class-identifier> <student-identifier> [student-identifier...]");
  }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }
  static bool supportsVerboseOutput() { return true; }

  // A course identifier that parses and at least one student.
  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};
