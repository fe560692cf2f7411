#pragma once
// "remoteInvite" ("ri") in the Relayon area: invites the student with the
// one account identifier into the active class over the relay. Prints
// "Ringing student..." once the student's device is reached and "Student
// accepted!" when the student joins.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKRemoteInviteCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"remoteInvite", "ri"}; }
  static std::string commandDescription() { return "Invites a student to join the running class over the relay"; }
  static std::optional<std::string> help() { return std::string("<student-vorelID>"); }
  static bool mentorixCommand() { return true; }
  static bool handlesProgress() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidProgress(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;

 private:
  bool announcedRinging_ = false;
};
