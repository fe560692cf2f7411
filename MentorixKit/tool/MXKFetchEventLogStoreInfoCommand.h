#pragma once
// "fetchEventLogStoreInfo" ("felsi"): what the daemon tells of the store of
// the students' event logs, as JSON (pretty printed, keys sorted); nothing
// when the daemon sent no information.

#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKFetchEventLogStoreInfoCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"fetchEventLogStoreInfo", "felsi"}; }
  static std::string commandDescription() {
    return "Fetches info about the store containing Class Summary event data fetched from students";
  }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};
