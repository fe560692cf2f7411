#pragma once
// "broadcastInvitation" ("invite", "broadcastInvite"): broadcasts the
// active class's invitation under a PIN (the one argument, or four random
// digits) until the tool is interrupted, enrolling the students who join.
// Prints "Pin: <PIN>" once the daemon runs the invitation, which it shows
// in its state (asked for right after the broadcast is sent, and again
// while the broadcast neither runs nor ended); a refused invitation prints
// only its error. The cancelled request ends the run without further output.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class KXTRemoteTaskOperation;
class KXTTaskClient;

class MXKBroadcastCourseInvitationCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"broadcastInvitation", "invite", "broadcastInvite"}; }
  static std::string commandDescription() { return "Invites nearby students' devices to the running class under a PIN"; }
  static std::optional<std::string> help() { return std::string("[pin]"); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;

  // Four decimal digits, each drawn uniformly from the kernel's random
  // source; nothing (and the error) when it cannot be read.
  [[nodiscard]] static std::optional<std::string> randomPasscode(PFErrorRef* error = nullptr);

 private:
  // Asks the daemon whether an invitation session runs; prints the PIN once
  // it does while the broadcast is still running.
  void askWhetherTheInvitationRuns(const std::shared_ptr<KXTTaskClient>& client);

  std::optional<std::string> pin_;
  std::shared_ptr<KXTRemoteTaskOperation> broadcast_;
  bool printedPin_ = false;
};
