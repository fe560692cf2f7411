/*
 * Searches the school directory for students: it takes the output flags out of the arguments,
 * builds a directory over the task client and hands it to the inherited searchDirectory together
 * with the search text.
 */
#include "MentorixKit/tool/MXKSearchVSMStudentsCommand.h"

#include "MentorixKit/catalog/MXKRequestPerformerBackedUserDirectory.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/cli/LSKTaskClientBackedRequestPerformer.h"

LSK_REGISTER_TOOL_COMMAND(MXKSearchVSMStudentsCommand);

void MXKSearchVSMStudentsCommand::runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                         const LSKToolArgumentList& arguments) {
  bool json = false;
  bool verbose = false;
  auto remaining = pluckedArgumentsFromArguments(arguments, &json, &verbose);
  setPrintJSON(json);
  setPrintVerbose(verbose);
  std::optional<std::string> searchString;
  // Extra words are not refused: of "ann lee" only "lee" is searched for, and without words the
  // text stays absent.
  if (!remaining.empty()) searchString = remaining.back();

  auto directory = MXKRequestPerformerBackedUserDirectory::studentDirectoryWithRequestPerformerOperationQueue(
      std::make_shared<LSKTaskClientBackedRequestPerformer>(client), KXTOperationQueue::lsk_backgroundQueue());
  searchDirectory(directory, searchString);
}
