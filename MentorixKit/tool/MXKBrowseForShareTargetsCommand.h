#pragma once
// "browseForShareTargets" ("bst"): follows the teacher's share targets (the
// class and its groups) and prints the whole list, sorted by identifier,
// each time it changes; a notification with the same targets prints
// nothing. Runs until the tool is interrupted, which is how it stops.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"
#include "platform/lessonarykit/values/LSKShareTarget.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKBrowseForShareTargetsCommand : public LSKToolCommand, public KXTTaskOperationNotificationDelegate {
 public:
  static std::vector<std::string> aliases() { return {"browseForShareTargets", "bst"}; }
  static std::string commandDescription() { return "Looks for the places the teacher can share to and prints them as they change"; }
  static std::optional<std::string> help() { return std::nullopt; }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  std::shared_ptr<KXTOperation> operationWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                             const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;

 private:
  // The targets last printed, sorted by identifier; nothing before the first.
  std::optional<std::vector<std::shared_ptr<LSKShareTarget>>> mCurrentShareTargets;
};
