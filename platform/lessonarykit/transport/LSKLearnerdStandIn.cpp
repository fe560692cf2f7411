#include "platform/lessonarykit/transport/LSKLearnerdStandIn.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/lessonarykit/desktop/LSKDesktopApplications.h"
#include "platform/lessonarykit/relay/LSKRelayonRequestService.h"

namespace {
const PFLogger& learnerdStandInLogger() {
  static const PFLogger log("LessonaryKit", "Learnerd");
  return log;
}
}  // namespace

LSKLearnerdStandIn::LSKLearnerdStandIn()
    : LSKTaskServiceStandIn("The student daemon is not available on this computer.", learnerdStandInLogger()) {}

const std::shared_ptr<LSKLearnerdStandIn>& LSKLearnerdStandIn::shared() {
  PF_ASSERT_MAIN_THREAD();
  // Never destroyed: the app's objects reach it as they go at exit.
  static const auto* standIn = new std::shared_ptr<LSKLearnerdStandIn>([] {
    auto made = std::make_shared<LSKLearnerdStandIn>();
    // The student daemon is this computer's way to the relay service.
    LSKRelayonRequestService::installSettingsBackedServiceInLearnerdStandIn(*made);
    // It also knows this computer's installed apps.
    LSKDesktopApplications::installInLearnerdStandIn(*made);
    return made;
  }());
  return *standIn;
}
