#pragma once
// "accept" ("a") in the enrolment area: accepts a student's request to
// leave a course.

#include "MentorixKit/tool/MXKUnenrollAnswerCommand.h"

class MXKAcceptRequestToUnenrollCommand : public MXKUnenrollAnswerCommand {
 public:
  static std::vector<std::string> aliases() { return {"accept", "a"}; }
  static std::string commandDescription() { return "Accepts a student's request to leave a class"; }
  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};
