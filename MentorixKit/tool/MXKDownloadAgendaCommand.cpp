/*
 * Requests the download of one agenda and, when asked, reports its progress. The "-p" answer is
 * stored while the request is built and read at each later progress call, so the arguments must be
 * handled first.
 */
#include "MentorixKit/tool/MXKDownloadAgendaCommand.h"

#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKDownloadAgendaCommand);

std::shared_ptr<KXTTaskRequest> MXKDownloadAgendaCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the agenda identifier");
  auto remaining = arguments;
  // Plucked before the identifier is read, so "-p A" and "A -p" both leave A at the front.
  // Assigned on each call, so an earlier "-p" does not linger.
  shouldShowProgress_ = lsk_pluckFlag(remaining, "-p");
  auto request = std::make_shared<MXKDownloadAgendaRequest>();
  // "-p" alone sends no identifier: the daemon names what is missing.
  if (!remaining.empty()) request->setAgendaIdentifier(remaining.front());
  return request;
}

void MXKDownloadAgendaCommand::remoteTaskDidProgress(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  if (!shouldShowProgress_ || !operation) return;
  LSKToolLog("%ld / %ld", operation->completedUnitCount(), operation->totalUnitCount());
}
