#pragma once
// "providers" ("ps") in the Gradekit area: the context provider services
// the daemon knows; with "-w" the list again each time services appear or
// go, until the tool is interrupted, which is how watching stops.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKFetchGradekitContextProviderServicesCommand : public LSKToolCommand,
                                                       public KXTTaskOperationNotificationDelegate {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKGradekitToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"providers", "ps"}; }
  static std::string commandDescription() {
    return "Returns currently known Context Provider Services. Pass -w to watch for services as they "
           "appear and disappear.";
  }
  static std::optional<std::string> help() { return std::string("[-w]"); }
  static std::optional<std::vector<LSKToolOption>> options() { return {{{"-w"}}}; }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  std::shared_ptr<KXTOperation> operationWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                             const LSKToolArgumentList& arguments) override;
  // The one-shot answer: the services' list.
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;
};
