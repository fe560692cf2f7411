#pragma once
// "observeMigrationAvailabilityStatus" ("omas") in the Agendas area: prints
// what the daemon tells, each time it changes, of the local agendas that
// may move to the cloud folder. Runs until the tool is interrupted, which
// is how it stops.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolCommand.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"

class MXKObserveAgendaMigrationAvailabilityCommand : public MXKToolCommand, public KXTTaskOperationNotificationDelegate {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKAgendasToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"observeMigrationAvailabilityStatus", "omas"}; }
  static std::string commandDescription() {
    return "Shows, until interrupted, whether each agenda can be moved to the Nimbra drive";
  }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }
  // Its arguments are ignored.
  void prepareWithArguments(const LSKToolArgumentList&) override {}

  std::shared_ptr<KXTOperation> operationWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                             const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;
};
