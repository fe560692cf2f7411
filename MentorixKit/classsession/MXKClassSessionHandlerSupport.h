#pragma once
// How the class-session request handlers reach the daemon's hub. The
// daemon, a module above this one, installs the provider at static
// initialisation (so the first handler may make the daemon); a test
// installs its own hub and puts the previous provider back.

#include <functional>
#include <memory>

class MXKLessonaryManager;

using MXKLessonaryManagerProvider = std::function<std::shared_ptr<MXKLessonaryManager>()>;

// Installs `provider` and returns the one installed before (may be empty).
MXKLessonaryManagerProvider mxk_installDaemonLessonaryManagerProvider(MXKLessonaryManagerProvider provider);
// The daemon's hub. Asking before a provider was installed is a programming error.
std::shared_ptr<MXKLessonaryManager> mxk_daemonLessonaryManager();
