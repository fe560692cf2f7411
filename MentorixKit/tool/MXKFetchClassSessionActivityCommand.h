#pragma once
// "fetchClassSessionActivity" ("fcsa", "fa"): the activity of the class
// session of the course named by the one argument: a summary (start, end,
// attended member count), an empty line, then for each attended student
// device, under the student's name, its app timeline (app name, platform,
// start, end, duration; earliest first, shorter first on a tie) or "None".
// "-v" adds the student and device identifiers to each heading and the
// bundle identifiers to the timelines. The names come from the daemon's
// students and from the records of apps the daemon keeps for this home (an
// app without one shows its bundle identifier). Nothing when the daemon
// has no activity to show.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolClassSessionActivity.h"
#include "platform/foundation/PFDate.h"
#include "MentorixKit/tool/MXKToolCommand.h"

class LSKTable;

class MXKFetchClassSessionActivityCommand : public MXKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"fetchClassSessionActivity", "fcsa", "fa"}; }
  static std::string commandDescription() { return "Shows which apps each student used in a class"; }
  static std::optional<std::string> help() { return std::string("<classIdentifier> [-v]"); }
  static bool mentorixCommand() { return true; }
  static bool supportsVerboseOutput() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  // The activity, then its students' names.
  void runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) override;

  static void printClassSessionActivity(const MXKToolClassSessionActivity& activity, bool verbose = false);
  static std::shared_ptr<LSKTable> tableForClassSessionActivityMetadata(const MXKToolClassSessionActivity& activity);
  static std::string descriptionForPairIdentifierInActivity(const MXKToolAttendedPair& pair, bool verbose = false);
  static std::shared_ptr<LSKTable> tableForAppTimeline(const std::vector<MXKToolAppActivity>& timeline,
                                                       bool verbose = false);
  // The short date style and the medium time style of the current locale.
  static std::string stringFromDate(PFDate date);
  // Days, hours, minutes and seconds in the short units style, zero units
  // left out ("1 hr, 2 min, 5 sec").
  static std::string stringFromTimeInterval(double seconds);

 private:
  void activityDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void studentsDidFinish(const std::shared_ptr<KXTOperation>& operation);

  std::shared_ptr<KXTTaskClient> client_;
  MXKToolClassSessionActivity shown_;
};
