#pragma once
// "fetchClassSessionActivity" ("fcsa", "fa"): the activity of the class
// session of the course named by the one argument: a summary (start, end,
// attended member count), an empty line, then for each attended student
// device its app timeline (bundle identifier, platform, start, end,
// duration; earliest first, shorter first on a tie) or "None". Nothing
// when the daemon has no activity to show.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolClassSessionActivity.h"
#include "platform/foundation/PFDate.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class LSKTable;

class MXKFetchClassSessionActivityCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"fetchClassSessionActivity", "fcsa", "fa"}; }
  static std::string commandDescription() { return "Fetches the activity of a class session"; }
  static std::optional<std::string> help() { return std::string("<courseIdentifier>"); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;

  static void printClassSessionActivity(const MXKToolClassSessionActivity& activity);
  static std::shared_ptr<LSKTable> tableForClassSessionActivityMetadata(const MXKToolClassSessionActivity& activity);
  static std::string descriptionForPairIdentifierInActivity(const MXKToolAttendedPair& pair);
  static std::shared_ptr<LSKTable> tableForAppTimeline(const std::vector<MXKToolAppActivity>& timeline);
  // The short date style and the medium time style of the current locale.
  static std::string stringFromDate(PFDate date);
  // Days, hours, minutes and seconds in the short units style, zero units
  // left out ("1 hr, 2 min, 5 sec").
  static std::string stringFromTimeInterval(double seconds);
};
