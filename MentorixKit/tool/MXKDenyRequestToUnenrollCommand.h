#pragma once
// "deny" ("d") in the enrolment area: declines a student's request to
// leave a course.

#include "MentorixKit/tool/MXKUnenrollAnswerCommand.h"

class MXKDenyRequestToUnenrollCommand : public MXKUnenrollAnswerCommand {
 public:
  static std::vector<std::string> aliases() { return {"deny", "d"}; }
  static std::string commandDescription() { return "Denies a student's request to leave a class"; }
  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};
