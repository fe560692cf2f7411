#pragma once
// How the class-session request handlers reach the daemon's hub. The
// daemon hands its provider to this module's request rows at start-up
// (mxk_registerClassSessionRequestRows); a test installs its own hub and
// puts the previous provider back.

#include <functional>
#include <memory>

class MXKLessonaryManager;

using MXKLessonaryManagerProvider = std::function<std::shared_ptr<MXKLessonaryManager>()>;

// What the daemon gives this module's handlers.
struct MXKClassSessionHandlerEnvironment {
  MXKLessonaryManagerProvider lessonaryManager;
};

// Installs `provider` and returns the one installed before (may be empty).
MXKLessonaryManagerProvider mxk_installDaemonLessonaryManagerProvider(MXKLessonaryManagerProvider provider);
// The daemon's hub. Asking before a provider was installed is a programming error.
std::shared_ptr<MXKLessonaryManager> mxk_daemonLessonaryManager();
