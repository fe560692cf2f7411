/*
 * Holds the flag parsing and the search run for directory commands. The plucked flags decide how
 * the users are printed, while the page walk gathers them all before anything is printed. The run
 * ends in the walk's callback through LSKToolExit, not when searchDirectory returns.
 */
#include "MentorixKit/tool/MXKDirectorySearchCommand.h"

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/tool/MXKDirectoryPageWalk.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolUserList.h"
#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

namespace {
// Users asked for per fetch, not a cap on the result: the walk goes on past it.
constexpr std::size_t kPageSize = 100;
}

std::optional<std::vector<std::string>> MXKDirectorySearchCommand::subcommandPath() {
  return MXKVSMToolArea::subareaPath();
}

LSKToolArgumentList MXKDirectorySearchCommand::pluckedArgumentsFromArguments(const LSKToolArgumentList& arguments,
                                                                            bool* shouldPrintJSON,
                                                                            bool* shouldPrintVerbose) {
  // Both answers are written on every call, so neither pointer may be null.
  PF_ASSERT(shouldPrintJSON && shouldPrintVerbose, "Must pass in valid pointer");
  // The flags are plucked from a copy, which leaves the caller's list whole. For "-json", "ann",
  // "-v" the result is "ann" with both answers true.
  LSKToolArgumentList remaining = arguments;
  *shouldPrintJSON = lsk_pluckFlag(remaining, "-json");
  *shouldPrintVerbose = lsk_pluckFlag(remaining, "-v");
  return remaining;
}

void MXKDirectorySearchCommand::searchDirectory(const MXKUserDirectoryRef& directory,
                                                const std::optional<std::string>& searchString) {
  auto iterator = directory->iteratorForSearchStringSortingGivenNameFirstPageSize(searchString, true, kPageSize);
  // The callback holds the command weakly, so a pending search does not keep it alive, but holds
  // the directory strongly until the walk is over.
  auto weakSelf = weakAs<MXKDirectorySearchCommand>();
  mxk_fetchAllUsersFromDirectoryIterator(
      iterator, [weakSelf, directory](std::vector<std::shared_ptr<MXKStudent>> users, PFErrorRef error) {
        auto self = weakSelf.lock();
        if (!self) return;
        if (error) {
          self->reportError(error);
          return LSKToolExit(1);
        }
        // A failed print also ends the run with status 1, so a script does not take missing output
        // for an empty search result.
        bool printed = mxk_printToolUserList(users, self->shouldPrintJSON(), self->shouldPrintVerbose());
        LSKToolExit(printed ? 0 : 1);
      });
}
