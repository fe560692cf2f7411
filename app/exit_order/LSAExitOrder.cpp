// lessonary-exit-order: the app as it stands when the teacher quits, left to
// the process's exit. The stand-in app is started (the view-model registry
// then holds it), a class window is opened, and main returns: the registry,
// a static, lets the app and its windows go while the process exits, and
// the class's objects unregister from the platform's singletons as they go.
// Each of those singletons must still be there then. Run under the
// sanitizer build (a CTest test), a singleton destroyed too early is a
// use after free and fails the run. No daemon is needed: the class never
// connects. Its home is a temporary folder of its own.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowKind.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "app/LSAStandInApp.h"
#include "app/LSAWindow.h"
#include "app/LSAWindowPrimitives.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFUserActivity.h"

namespace {
std::string temporaryHome;
// Registered before anything the app makes, so it runs after all of it went.
void removeTemporaryHome() {
  std::error_code ignored;
  std::filesystem::remove_all(temporaryHome, ignored);
}
}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lessonary-exit-order-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("lessonary-exit-order: making a temporary home");
    return 2;
  }
  temporaryHome = pattern;
  std::atexit(removeTemporaryHome);
  ::setenv("LESSONARY_HOME", temporaryHome.c_str(), 1);
  ::setenv("LESSONARY_LOG_LEVEL", "error", 0);
  auto app = LSAStandInApp::make();
  app->start();
  // The class's screen, made after the registry as the app makes it.
  auto course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1);
  auto session = LVM::WB()->classSessionViewModelFactory()->makeClassSessionViewModelFor(course);
  app->windows()->openWindowForBehavior(std::make_shared<PFUserActivity>("class"), LVMWindowOpenBehavior::default_);
  app->windows()->openWindows().back()->setKind(LVMWindowKind{LVMWindowKind::ClassSession{session}});
  std::puts("The app quits with its class window open.");
  return 0;
}
