/*
 * Holds one process-wide provider through which request handlers ask for the class session hub;
 * installing swaps the provider, and asking calls it.
 */
#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"

#include <utility>

#include "platform/foundation/PFAssert.h"

namespace {
// Main thread, like every handler that reads it.
MXKLessonaryManagerProvider& installedLessonaryManagerProvider() {
  // Allocated once and never deleted, so no exit-time destructor can take it from a late caller.
  static auto* provider = new MXKLessonaryManagerProvider();
  return *provider;
}
}  // namespace

MXKLessonaryManagerProvider mxk_installDaemonLessonaryManagerProvider(MXKLessonaryManagerProvider provider) {
  return std::exchange(installedLessonaryManagerProvider(), std::move(provider));
}

std::shared_ptr<MXKLessonaryManager> mxk_daemonLessonaryManager() {
  const auto& provider = installedLessonaryManagerProvider();
  PF_ASSERT(provider, "No class session hub was installed for the request handlers");
  // Called at each request; the hub is not cached here.
  auto manager = provider();
  PF_ASSERT(manager, "The daemon has no class session hub");
  return manager;
}
