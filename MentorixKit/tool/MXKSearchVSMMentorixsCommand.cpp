/*
 * Searches the school directory for teachers, optionally within a course. Both phases parse
 * through searchWords: prepareWithArguments calls it for its checks alone, and
 * runWithClientArguments calls it again for the words, builds a directory over the task client and
 * passes it to the inherited searchDirectory.
 */
#include "MentorixKit/tool/MXKSearchVSMMentorixsCommand.h"

#include "MentorixKit/catalog/MXKRequestPerformerBackedUserDirectory.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/cli/LSKTaskClientBackedRequestPerformer.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"

LSK_REGISTER_TOOL_COMMAND(MXKSearchVSMMentorixsCommand);

std::optional<LSKToolArgumentList> MXKSearchVSMMentorixsCommand::searchWords(const LSKToolArgumentList& arguments) {
  bool json = false;
  bool verbose = false;
  // The flags are taken out before the words are counted, so "X --json bob" counts as two words,
  // not three.
  auto remaining = pluckedArgumentsFromArguments(arguments, &json, &verbose);
  setPrintJSON(json);
  setPrintVerbose(verbose);
  if (remaining.empty()) {
    endWithUsageError("missing the class identifier");
    return std::nullopt;
  }
  if (remaining.size() > 2) {
    endWithUsageError("too many arguments");
    return std::nullopt;
  }
  return remaining;
}

void MXKSearchVSMMentorixsCommand::prepareWithArguments(const LSKToolArgumentList& arguments) { searchWords(arguments); }

void MXKSearchVSMMentorixsCommand::runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                          const LSKToolArgumentList& arguments) {
  const auto words = searchWords(arguments);
  if (!words) return;
  const auto& remaining = *words;
  auto courseIdentifier = FWFControlGroupIdentifier::initWithString(remaining[0]);
  std::optional<std::string> searchString;
  // With one word the search text stays absent, which is not the same as an empty text given as
  // the second word.
  if (remaining.size() == 2) searchString = remaining[1];

  auto directory = MXKRequestPerformerBackedUserDirectory::mentorixDirectoryWithRequestPerformerOperationQueueCourseIdentifier(
      std::make_shared<LSKTaskClientBackedRequestPerformer>(client), KXTOperationQueue::lsk_backgroundQueue(),
      courseIdentifier);
  searchDirectory(directory, searchString);
}
