#pragma once
// "hostResources" ("hr"): has the daemon host local files for the students
// to download and prints the hosting's events as they stream in: where the
// files are available, and each download that starts and finishes (or
// fails). Runs until the tool is interrupted, which is how it stops.
//
// Arguments: "[-m maxAllowedDownloads] <filePath>..."; "-m"
// counts only as the first argument. A path relative to the tool's working
// directory is made absolute here, since the daemon has a directory of its
// own.

#include <optional>
#include <string>
#include <vector>

#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKHostResourceCommand : public LSKToolCommand, public KXTTaskOperationNotificationDelegate {
 public:
  static std::vector<std::string> aliases() { return {"hostResources", "hr"}; }
  static std::string commandDescription() { return "Hosts files for students to download"; }
  static std::optional<std::string> help() { return std::string("[-m maxAllowedDownloads] <filePath>..."); }
  static std::optional<std::vector<LSKToolOption>> options() { return {{{"-m", true}}}; }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  std::shared_ptr<KXTOperation> operationWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                             const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;
};
