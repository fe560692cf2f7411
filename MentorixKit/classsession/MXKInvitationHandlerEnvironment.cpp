/*
 * Keeps one process-wide record of how the handlers reach the hub and the keychain. Installing
 * replaces the whole record, so a function left empty also clears an earlier one. The functions
 * are called at every lookup and their answers are not kept, so a hub that goes away later is
 * noticed.
 */
#include "MentorixKit/classsession/MXKInvitationHandlerEnvironment.h"

#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

namespace {
// Main thread, like the handlers that read it.
MXKInvitationHandlerEnvironment& installedInvitationHandlerEnvironment() {
  static MXKInvitationHandlerEnvironment environment;
  return environment;
}
}  // namespace

void mxk_installInvitationHandlerEnvironment(MXKInvitationHandlerEnvironment environment) {
  installedInvitationHandlerEnvironment() = std::move(environment);
}

std::shared_ptr<MXKLessonaryManager> mxk_invitationHandlerLessonaryManager() {
  const auto& environment = installedInvitationHandlerEnvironment();
  return environment.lessonaryManager ? environment.lessonaryManager() : nullptr;
}

std::shared_ptr<LSKKeychain> mxk_invitationHandlerKeychain() {
  const auto& environment = installedInvitationHandlerEnvironment();
  if (environment.keychain) return environment.keychain();
  return LSKKeychainProvider::sharedProvider().keychain();
}
