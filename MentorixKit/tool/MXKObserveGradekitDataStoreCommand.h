#pragma once
// "observe" ("ob") in the Gradekit area: prints "A <entity> updated." each
// time the data of the named entity class changes in the progress data
// store, until the tool is interrupted, which is how it stops.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKObserveGradekitDataStoreCommand : public LSKToolCommand, public KXTTaskOperationNotificationDelegate {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKGradekitToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"observe", "ob"}; }
  static std::string commandDescription() {
    return "Observes a given entity type in the gradekit data store and notifies you when a change is detected. "
           "Example: lessonary mxk gk ob GKTContext";
  }
  static std::optional<std::string> help() { return std::string("[Class-Name-To-Observe]"); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  std::shared_ptr<KXTOperation> operationWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                             const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;
};
