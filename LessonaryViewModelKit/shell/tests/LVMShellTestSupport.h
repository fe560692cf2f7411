#pragma once
// The shell over the stand-in app and the real daemon of this process, as the
// app runs it: every window the stand-in opens is configured by the app
// root, the first-run flag, the restoration table and the configuration
// files start absent, and the app plays the desktop build unless a test
// says otherwise.
//
// The daemon of this binary ends its "process" as the desktop daemon does,
// into a record (lvm_shellTestExits) instead of exiting. Tear-down lets
// every keep-alive time the test armed run out on its clock, so no exit is
// left pending for the next test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/foundation/preferences/LVMPreferences.h"
#include "LessonaryViewModelKit/shell/main_window/LVMMainWindowViewModel.h"
#include "LessonaryViewModelKit/shell/root/LVMLessonaryViewModel.h"
#include "LessonaryViewModelKit/shell/windows/LVMWindowQueries.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/agenda_model/MXKBookmarkURL.h"
#include "MentorixKit/agenda_model/MXKShallowAgendaDescriptor.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "MentorixKit/core/setup/MXKAppConstants.h"
#include "app/LSAApplication.h"
#include "app/LSAWindowPrimitives.h"
#include "app/testing/LSAAppTest.h"
#include "platform/lessonarykit/configuration/LSKConfigurationFiles.h"
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKTogglableApplicationActivityAssertion.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFRunLoop.h"


// The times (on the test's clock) at which the daemon would have ended.
inline std::vector<double>& lvm_shellTestExits() {
  static std::vector<double> exits;
  return exits;
}

inline bool lvm_configureShellTestDaemon() {
  static const bool configured = [] {
    mxk_configureTestDaemon();
    MXKLessonaryManagerActivityConfiguration activity;
    activity.endsProcessWhenUnneeded = true;
    activity.endProcess = [](int) { lvm_shellTestExits().push_back(PFRunLoop::main().now()); };
    MXKDaemon::setActivityConfiguration(std::move(activity));
    return true;
  }();
  return configured;
}

[[maybe_unused]] inline const bool kLVMShellDaemonConfigured = lvm_configureShellTestDaemon();

inline std::string lvm_shellTestProfilePath() { return LSKConfigurationDirectory() + "/" + LSKProfileConfigurationFileName; }

class LVMShellAppTest : public LSAAppTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The registry's app root (made on first read).
  std::shared_ptr<LVMLessonaryViewModel> root() const { return whiteboard()->lessonaryViewModel(); }
  // Whether the stand-in hands each new window to the app root (as the app does).
  void setRootConfiguresWindows(bool configures) {
    if (!configures) return app->windows()->setConfigureHook(nullptr);
    app->windows()->setConfigureHook([](const std::shared_ptr<LSAWindow>& window,
                                        const std::shared_ptr<PFUserActivity>& activity) {
      LVM::WB()->lessonaryViewModel()->configureWindowActivity(window, activity);
    });
  }
  // The app quits and starts again: a new registry over the same stores,
  // with no windows of the last run.
  void relaunch();
  void setDefault(const char* key, PFValue value) { MXK::P()->userDefaults()->setObjectForKey(value, key); }
  void writeProfile(const PFValue::Dictionary& profile);

  const std::vector<std::shared_ptr<LSAWindow>>& windows() const { return app->windows()->openWindows(); }
  static std::shared_ptr<LVMMainWindowViewModel> mainOf(const std::shared_ptr<LSAWindow>& window) {
    return window ? lvm_mainWindowViewModel(*window) : nullptr;
  }
  template <class Case>
  static const Case* contentOf(const std::shared_ptr<LSAWindow>& window) {
    auto main = mainOf(window);
    return main ? std::get_if<Case>(&main->content()) : nullptr;
  }
  // The one window the root is asked to open by `open`.
  std::shared_ptr<LSAWindow> openWindow(const std::function<void()>& open);
  bool waitForPump() {
    return waitFor([&] { return !std::holds_alternative<LVMLessonaryViewModel::StillPumping>(root()->pumpState()); });
  }
  std::int64_t heldAssertions() const { return hub()->activityAssertionCount(); }
  // An agenda the daemon made in its library (a name of its own); its file.
  PFURL createAgenda(const std::string& name);
};

inline void LVMShellAppTest::SetUp() {
  std::remove(lvm_shellTestProfilePath().c_str());
  LSAAppTest::SetUp();
  if (HasFatalFailure()) return;
  for (const char* key : {MXKLessonaryHasLaunchedBeforeKey, "NSQuitAlwaysKeepsWindows", "LVMHelpSiteBaseURL"}) setDefault(key, PFValue());
  whiteboard()->preferences()->agendaEditorPathsByWindowPersistentIdentifier()->setValue(std::nullopt);
  setRootConfiguresWindows(true);
  lvm_shellTestExits().clear();
  // A request sent before the registry's proxy is connected fails at once,
  // and the assertion would try again only a second of the manual clock later.
  ASSERT_TRUE(waitFor([&] { return whiteboard()->daemonProxy()->currentStateName() == "Connected"; }));
}

inline void LVMShellAppTest::TearDown() {
  // The windows' view models hold the registry's services, its daemon connection among them.
  app->windows()->quit();
  setRootConfiguresWindows(false);
  app->platform()->setTablet(false);
  if (!app->application()->isApplicationForegrounded()) app->application()->enterForeground();
  std::remove(lvm_shellTestProfilePath().c_str());
  LSAAppTest::TearDown();
  // The root went with its registry: its assertion ends, and the keep-alive
  // (and a launch exit still armed) runs out on this test's clock.
  EXPECT_TRUE(waitFor([&] { return heldAssertions() == 0; }));
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  clock.advance(MXKTogglableApplicationActivityAssertion::kKeepAliveTimeOut + 1);
  auto notifier = std::dynamic_pointer_cast<MXKLessonaryManagerNotifierDelegate>(hub()->delegate());
  clock.advance(0.25);
  EXPECT_TRUE(waitFor([&] { return !notifier->hasPendingChangeNotification(); }));
}

inline void LVMShellAppTest::relaunch() {
  app->windows()->quit();
  LVM::setUpWith(app);
}

inline void LVMShellAppTest::writeProfile(const PFValue::Dictionary& profile) {
  ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(LSKConfigurationDirectory(), true, 0755, nullptr));
  auto plist = PFPropertyList::dataWithPropertyList(PFValue(profile), PFPropertyListFormat::XML);
  ASSERT_TRUE(plist);
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(*plist, lvm_shellTestProfilePath()));
}

inline std::shared_ptr<LSAWindow> LVMShellAppTest::openWindow(const std::function<void()>& open) {
  const auto before = app->windows()->openedCount();
  open();
  if (app->windows()->openedCount() != before + 1) {
    ADD_FAILURE() << "opened " << app->windows()->openedCount() - before << " windows";
    return nullptr;
  }
  for (const auto& window : windows())
    if (window->persistentIdentifier() == "window-" + std::to_string(before + 1)) return window;
  return nullptr;
}

inline PFURL LVMShellAppTest::createAgenda(const std::string& name) {
  auto request = std::make_shared<MXKCreateAgendaRequest>();
  request->setFileName(name + " " + PFUUID::UUID().UUIDString());
  auto operation = perform(request);
  auto result = std::dynamic_pointer_cast<MXKCreateAgendaResultObject>(operation->resultObject());
  PFErrorRef error = operation->error();
  auto descriptor = result ? result->shallowAgendaDescriptor() : nullptr;
  auto url = descriptor && descriptor->bookmark() ? descriptor->bookmark()->URLWithError(&error) : std::nullopt;
  EXPECT_TRUE(url) << PFVerboseDescription(error);
  return url.value_or(PFURL());
}
