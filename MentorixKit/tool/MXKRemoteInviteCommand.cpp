/*
 * Sends an invitation for one account identifier and reports its two stages, ringing from the
 * progress callback and acceptance from the finish callback.
 */
#include "MentorixKit/tool/MXKRemoteInviteCommand.h"

#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKRemoteInviteCommand);

std::optional<std::vector<std::string>> MXKRemoteInviteCommand::subcommandPath() {
  return MXKRelayonToolArea::subareaPath();
}

std::shared_ptr<KXTTaskRequest> MXKRemoteInviteCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the student's account identifier");
  if (arguments.size() > 1) return refuseArguments("too many arguments");
  // An empty string still counts as one argument, so it passes the two size checks and needs a
  // check of its own.
  if (arguments.front().empty()) return refuseArguments("the student's account identifier is empty");
  auto request = std::make_shared<MXKRemoteInviteRequest>();
  request->setStudentVorelID(arguments.front());
  return request;
}

void MXKRemoteInviteCommand::remoteTaskDidProgress(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // The first unit is the student's device ringing; progress may be
  // reported more than once at that count, the line is printed once.
  if (!operation || operation->completedUnitCount() != 1 || announcedRinging_) return;
  // Never reset, so one command object announces ringing at most once. A count that goes from 0
  // straight to 2 prints no ringing line.
  announcedRinging_ = true;
  LSKToolLog("Ringing student...");
}

void MXKRemoteInviteCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // A missing operation or an error goes to the base class, so the acceptance line is printed only
  // for an operation that finished without an error.
  if (!operation || operation->error()) return LSKToolCommand::remoteTaskDidFinish(operation);
  LSKToolLog("Student accepted!");
}
