#pragma once
// What the invitation request handlers of this module reach: the daemon's
// class session hub and the keychain that keeps the certificates of the
// students they enrol.
//
// The daemon, a module above this one, owns the hub; it says how to reach
// it when it registers this module's request rows at start-up. Tests install their own hub (and a
// keychain that fails, say). A hub that is not there answers none: the
// handlers then end with an error.

#include <functional>
#include <memory>

class LSKKeychain;
class MXKLessonaryManager;

struct MXKInvitationHandlerEnvironment {
  std::function<std::shared_ptr<MXKLessonaryManager>()> lessonaryManager;
  // The shared provider's keychain when not given.
  std::function<std::shared_ptr<LSKKeychain>()> keychain;
};

void mxk_installInvitationHandlerEnvironment(MXKInvitationHandlerEnvironment environment);
// None when nothing was installed or the hub is gone.
std::shared_ptr<MXKLessonaryManager> mxk_invitationHandlerLessonaryManager();
std::shared_ptr<LSKKeychain> mxk_invitationHandlerKeychain();
