#pragma once
// "setContextSyncingState" ("scss") in the Gradekit area: turns the syncing
// of the teacher's progress contexts on ("enabled") or off ("disabled"),
// the word in any case.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKSetGradekitContextSyncingStateCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKGradekitToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"setContextSyncingState", "scss"}; }
  static std::string commandDescription() { return "Turns the syncing of the teacher's Gradekit contexts on or off"; }
  static std::optional<std::string> help() { return std::string("(enabled | disabled)"); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};
