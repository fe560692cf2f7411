/*
 * Declares a Gradekit tool command that takes no arguments and reports a single flag. The static
 * functions describe the command, and the two overrides make the request and print its reply.
 */
#pragma once
// "fetchContextSyncingState" ("fcss") in the Gradekit area: whether the
// teacher's progress contexts are synced, as {"SyncingEnabled": bool}.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKFetchGradekitContextSyncingStateCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKGradekitToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"fetchContextSyncingState", "fcss"}; }
  static std::string commandDescription() { return "Shows whether the teacher's Gradekit contexts are synced"; }
  // No usage text, as there are no arguments to explain.
  static std::optional<std::string> help() { return std::nullopt; }
  static bool mentorixCommand() { return true; }

  // Returns the same kind of request whatever the arguments are; none is refused.
  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};
