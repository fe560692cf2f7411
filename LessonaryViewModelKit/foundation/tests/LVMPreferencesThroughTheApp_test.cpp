#include <gtest/gtest.h>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMPreferences.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMAppNameBridge.h"
#include "app/LSAStandInApp.h"
#include "platform/foundation/PFUserDefaults.h"

namespace {

TEST(LVMPreferencesThroughTheApp, TheRegistrysPreferencesOutliveALaunch) {
  auto app = LSAStandInApp::make();
  app->start();
  auto first = LVM::WB()->preferences();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LVM::WB()->preferences(), first);  // made once per registry
  first->agendaBrowserViewMode()->setValue(LVMAgendaBrowserViewMode::list);
  first->homeSidebarSelection()->setValue(LVMHomeSidebarItemID::agendas);
  EXPECT_EQ(LVMAppNameBridge::appName(), "Lessonary");

  // The next launch: a new registry, new preferences, the same store file.
  LSAStandInApp::Options options;
  // Another name than the first launch's, so a name kept from that launch would fail the check
  // below.
  options.appName = "Lessonary Beta";
  auto again = LSAStandInApp::make(options);
  again->start();
  auto second = LVM::WB()->preferences();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->agendaBrowserViewMode()->value(), LVMAgendaBrowserViewMode::list);
  EXPECT_EQ(second->homeSidebarSelection()->value(), LVMHomeSidebarItemID::agendas);
  EXPECT_EQ(LVMAppNameBridge::appName(), "Lessonary Beta");  // read afresh

  // The store outlives the test, so both keys are emptied again; otherwise the next run would
  // begin with this run's values. The last check sees that the entry is really gone from the
  // standard defaults.
  second->agendaBrowserViewMode()->setValue(std::nullopt);
  second->homeSidebarSelection()->setValue(std::nullopt);
  EXPECT_TRUE(PFUserDefaults::standardUserDefaults()->objectForKey("agendaBrowserViewMode").isNull());
}

}  // namespace
