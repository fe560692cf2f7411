/*
 * Builds the app's services once, in the constructor, and hands the same objects to both
 * libraries, so what a library does through them can be read back by a test. start() installs the
 * model primitives first, unless told not to, and then registers this app with the view-model
 * library.
 */
#include "app/LSAStandInApp.h"

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "MentorixKit/core/drawing/MXKRasterUIPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "app/LSAAgendaDocument.h"
#include "app/LSAAlertScript.h"
#include "app/LSAAnalytics.h"
#include "app/LSAUserNotifications.h"
#include "app/LSAVorelIDAuthentication.h"
#include "app/LSAWindowPrimitives.h"
#include "app/LSAWorkspace.h"
#include "platform/foundation/PFAssert.h"

std::shared_ptr<LSAStandInApp> LSAStandInApp::make(Options options) {
  // Shared ownership is required, because start() and appStatePrimitives() call
  // shared_from_this().
  return std::make_shared<LSAStandInApp>(std::move(options));
}

// Members are initialized in the order of their declaration, so alertScript_ must stay declared
// before windows_, which receives it.
LSAStandInApp::LSAStandInApp(Options options)
    : options_(std::move(options)),
      alertScript_(std::make_shared<LSAAlertScript>()),
      windows_(std::make_shared<LSAWindowPrimitives>(alertScript_)),
      documents_(std::make_shared<LSAAgendaDocumentPrimitives>()),
      notifications_(std::make_shared<LSAUserNotifications>()),
      workspace_(std::make_shared<LSAWorkspace>()),
      analytics_(std::make_shared<LSAAnalytics>()),
      drawing_(std::make_shared<MXKRasterUIPrimitives>()),
      vorelIDAuthentication_(std::make_shared<LSAVorelIDAuthentication>()) {}

void LSAStandInApp::start() {
  PF_ASSERT_MAIN_THREAD();
  if (options_.setsUpModelLibrary) MXK::setUpWithPrimitives(makeModelPrimitives());
  // This cannot move into the constructor, where no shared_ptr owns the app yet.
  LVM::setUpWith(shared_from_this());
}

std::shared_ptr<MXKPrimitives> LSAStandInApp::makeModelPrimitives() const {
  // Platform and file system are read from the options at this moment, so a later
  // setModelPlatform() does not alter primitives already made.
  return std::make_shared<MXKConcretePrimitives>(drawing_, workspace_, analytics_, nullptr, nullptr, vorelIDAuthentication_, nullptr,
                                                 options_.fileSystem, nullptr, notifications_, options_.platform);
}

// Asks the model library instead of returning drawing_, so when a test has set that library up
// itself, its drawing is used. The model library must be set up before this is called.
std::shared_ptr<MXKUIPrimitives> LSAStandInApp::uiPrimitives() { return MXK::P()->UI(); }
std::shared_ptr<MXKWorkspacePrimitives> LSAStandInApp::workspacePrimitives() { return workspace_; }
std::shared_ptr<LVMAgendaDocumentPrimitives> LSAStandInApp::agendaDocumentPrimitives() { return documents_; }
std::shared_ptr<LVMWindowPrimitives> LSAStandInApp::windowPrimitives() { return windows_; }
std::shared_ptr<MXKUserNotificationPrimitives> LSAStandInApp::userNotificationPrimitives() { return notifications_; }
