#pragma once
// "browseNearbyManaged": has the daemon browse for nearby managed devices
// until the tool is interrupted; the cancelled request ends the run without
// output.

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKBrowseForNearbyDevicesCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"browseNearbyManaged"}; }
  static std::string commandDescription() {
    return "Looks for nearby managed student devices until interrupted. Start a class, run this in the background, then "
           "use fetchState.";
  }
  static std::optional<std::string> help() { return std::string(); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};
