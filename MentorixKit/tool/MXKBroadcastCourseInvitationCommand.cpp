/*
 * Starts an invitation broadcast under a given or random PIN and prints the PIN once the daemon's
 * state shows a session that is not complete. The broadcast and the state questions are separate
 * operations: the first stays open while the questions repeat, each one sent from the answer to
 * the one before. They share pin_, broadcast_ and printedPin_, so the PIN and the broadcast must
 * be stored before the first question is sent.
 */
#include "MentorixKit/tool/MXKBroadcastCourseInvitationCommand.h"

#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKDaemonState.h"
#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKBroadcastCourseInvitationCommand);

std::optional<std::string> MXKBroadcastCourseInvitationCommand::randomPasscode(PFErrorRef* error) {
  constexpr std::size_t kDigits = 4;
  std::string passcode;
  // One draw of 16 bytes nearly always gives four digits; the loop draws again if too many bytes
  // were dropped. Digits already found are kept.
  while (passcode.size() < kDigits) {
    auto bytes = PFSecureRandomBytes(16);
    if (!bytes.ok()) {
      PFSetError(error, bytes.error());
      return std::nullopt;
    }
    // 250 is the largest multiple of ten a byte holds: bytes from it up are
    // dropped, so that every digit is equally likely.
    for (std::uint8_t byte : bytes.value()) {
      if (passcode.size() == kDigits) break;
      // For example, byte 137 gives 137 % 10 = 7 and appends '7', while 253 is skipped. The 250
      // accepted values give each digit 25 times.
      if (byte < 250) passcode.push_back(static_cast<char>('0' + byte % 10));
    }
  }
  return passcode;
}

std::shared_ptr<KXTTaskRequest> MXKBroadcastCourseInvitationCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  if (arguments.size() > 1) return refuseArguments("too many arguments");
  std::optional<std::string> pin;
  if (!arguments.empty()) {
    // An empty PIN is refused and not replaced by a random one, which is drawn just when the
    // argument is absent.
    if (arguments.front().empty()) return refuseArguments("the PIN is empty");
    pin = arguments.front();
  } else {
    PFErrorRef error;
    pin = randomPasscode(&error);
    if (!pin) {
      reportError(error);
      return nullptr;
    }
  }
  auto request = std::make_shared<MXKBroadcastCourseInvitationRequest>();
  request->setPin(pin);
  request->setAutoEnrollStudents(true);
  // Kept for the state callback, which prints the PIN later and dereferences this field without a
  // check.
  pin_ = pin;
  return request;
}

void MXKBroadcastCourseInvitationCommand::runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                                 const LSKToolArgumentList& arguments) {
  auto operation = operationWithClientArguments(client, arguments);
  // Without an operation there is nothing to run, so the run ends here with the refusal as a usage
  // error.
  if (!operation) return endWithUsageError(argumentsRefusal());
  // Must be set before the first state question, since its callback reads broadcast_ to see
  // whether the broadcast has ended.
  broadcast_ = std::dynamic_pointer_cast<KXTRemoteTaskOperation>(operation);
  runOperation(operation);
  // Sent after the broadcast on the same connection: the daemon has started
  // the broadcast, or refused it, by the time it answers.
  if (broadcast_) askWhetherTheInvitationRuns(client);
}

void MXKBroadcastCourseInvitationCommand::askWhetherTheInvitationRuns(const std::shared_ptr<KXTTaskClient>& client) {
  auto ask = client->prepareTaskOperationForRequest(std::make_shared<MXKFetchMentorixDaemonStateRequest>());
  // The closure holds weak references, so it keeps neither the command nor the client alive by
  // itself. If either is gone when the answer comes, no further question is sent.
  std::weak_ptr<MXKBroadcastCourseInvitationCommand> weakSelf = sharedAs<MXKBroadcastCourseInvitationCommand>();
  std::weak_ptr<KXTTaskClient> weakClient = client;
  ask->addTargetSelectorForOperationEvents(
      sharedAs<MXKBroadcastCourseInvitationCommand>(),
      [weakSelf, weakClient](const std::shared_ptr<KXTOperation>& answered) {
        auto self = weakSelf.lock();
        // Ended (refused, failed or interrupted): the run reports that.
        if (!self || self->printedPin_ || self->broadcast_->isFinished()) return;
        auto result = std::dynamic_pointer_cast<MXKFetchMentorixDaemonStateResultObject>(answered->resultObject());
        auto state = result && result->daemonState() ? result->daemonState()->lessonaryManagerState() : nullptr;
        auto session = state ? state->invitationSessionState() : nullptr;
        // A missing result, manager state or session leaves this pointer null, and a completed
        // session does not count as running; neither prints the PIN.
        if (session && !session->isSessionComplete()) {
          self->printedPin_ = true;
          LSKToolLog("Pin: %@", *self->pin_);
          return;
        }
        // A daemon that cannot tell leaves the broadcast to report itself.
        if (answered->error() || !result) return;
        // The daemon answered but shows no running session yet, so the same question is sent
        // again. The chain stops once the PIN is printed, the broadcast finishes or an answer
        // fails.
        if (auto client = weakClient.lock()) self->askWhetherTheInvitationRuns(client);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(ask);
}

void MXKBroadcastCourseInvitationCommand::remoteTaskDidFinish(
    const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // Interrupting the tool is how the broadcast ends: not a failure.
  if (operation && operation->isCanceled()) return;
  LSKToolCommand::remoteTaskDidFinish(operation);
}
