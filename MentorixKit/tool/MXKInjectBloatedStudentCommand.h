#pragma once
// "injectBloatedStudent" ("ibs") in the host's "Identity" area: asks the
// teacher daemon to add to a course a made-up student whose active and/or
// staged anchor certificates carry oversized common names, to try enrolment
// and connection code with them. Three arguments: the course identifier,
// how many times "member: " is repeated, and which certificate is bloated
// ("active", "staged" or "both", in any case; another word bloats neither).
// On success it prints the new student's identifier and given name and the
// two certificates' common names, as a key/value table; the base reports
// failures.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolArea.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKInjectBloatedStudentCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return LSKIdentityToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"injectBloatedStudent", "ibs"}; }
  static std::string commandDescription() { return "Injects a student with bloated active and/or staged anchor certificates"; }
  static std::optional<std::string> help() {
    return std::string("<class-identifier> <number-member-prefixes> (active | staged | both)");
  }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};
