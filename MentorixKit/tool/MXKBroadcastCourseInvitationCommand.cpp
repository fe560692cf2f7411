#include "MentorixKit/tool/MXKBroadcastCourseInvitationCommand.h"

#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKBroadcastCourseInvitationCommand);

std::optional<std::string> MXKBroadcastCourseInvitationCommand::randomPasscode(PFErrorRef* error) {
  constexpr std::size_t kDigits = 4;
  std::string passcode;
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
  LSKToolLog("Pin: %@", *request->pin());
  return request;
}

void MXKBroadcastCourseInvitationCommand::remoteTaskDidFinish(
    const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // Interrupting the tool is how the broadcast ends: not a failure.
  if (operation && operation->isCanceled()) return;
  LSKToolCommand::remoteTaskDidFinish(operation);
}
