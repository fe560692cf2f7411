#include "MentorixKit/classsession/MXKEventLogHandlerEnvironment.h"

#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "platform/foundation/PFAssert.h"

namespace {
std::function<std::shared_ptr<MXKLessonaryManager>()>& eventLogHandlerHubProvider() {
  static std::function<std::shared_ptr<MXKLessonaryManager>()> provider;
  return provider;
}
}  // namespace

void mxk_installEventLogHandlerLessonaryManager(std::function<std::shared_ptr<MXKLessonaryManager>()> provider) {
  eventLogHandlerHubProvider() = std::move(provider);
}

MXKLessonaryManager& mxk_eventLogHandlerLessonaryManager() {
  const auto& provider = eventLogHandlerHubProvider();
  PF_ASSERT(provider != nullptr, "The event-log handlers were used before the daemon installed its hub");
  auto hub = provider();
  PF_ASSERT(hub != nullptr, "The daemon has no class session hub");
  return *hub;
}
