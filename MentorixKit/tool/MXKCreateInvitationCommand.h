#pragma once
// "createInvitation" ("ci", "mki"): the invitation of the course named by
// the first argument, as a keyed archive written to the file named by the
// second argument, or printed as an XML property list when there is no
// second argument or it is "-".
//
// The daemon's answer class (invitation: the class's LSKCourseInvitation)
// is not among the payloads yet; until it is, the finish is the base's,
// which reports the daemon's refusal or the missing result. logInvitation
// is what the finish does once the answer arrives.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class LSKCourseInvitation;

class MXKCreateInvitationCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"createInvitation", "ci", "mki"}; }
  static std::string commandDescription() {
    return "Writes an invitation to the class with the given identifier to the output file, or to standard output "
           "without one.";
  }
  static std::optional<std::string> help() { return std::string("<classIdentifier> [output file]"); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;

  // Nothing means standard output.
  const std::optional<std::string>& outputPath() const { return outputPath_; }
  // The archive of `invitation` to outputPath, or its XML text on standard
  // output; a failure prints its message and sets status 1.
  void logInvitation(const std::shared_ptr<LSKCourseInvitation>& invitation);

 private:
  std::optional<std::string> outputPath_;
};
