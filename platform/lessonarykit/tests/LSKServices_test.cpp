/*
 * Checks three small services through their public calls: one-shot timers, feature restrictions
 * read from a property list, and system details parsed from OS release text. The timer test moves
 * a manual clock by hand, so no real time has to pass. The restrictions test keeps one store while
 * the file beneath it is absent, then valid, then malformed, so each answer has to follow the
 * file's current state. The system test passes its inputs to the constructor, apart from one last
 * look at the shared instance.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/configuration/LSKConfigurationFiles.h"
#include "platform/lessonarykit/configuration/LSKFeatureDataStoreProvider.h"
#include "platform/lessonarykit/desktop/LSKSystemInfo.h"
#include "platform/lessonarykit/LSKTimerPrimitivesProvider.h"

namespace {

TEST(LSKTimerPrimitives, FiresOnceAfterTheIntervalUnlessCancelled) {
  PFScopedManualClock clock;
  auto timers = LSKTimerPrimitivesProvider().makePrimitives();
  int fired = 0, cancelledFired = 0;
  {
    // Releasing the handle leaves the timer scheduled.
    auto handle = timers->scheduleTimerWithIdentifierTimeIntervalFireHandler("write", 0.5, [&] { ++fired; });
  }
  auto cancelled = timers->scheduleTimerWithIdentifierTimeIntervalFireHandler("other", 0.5, [&] { ++cancelledFired; });
  // At 0.4 of 0.5 seconds both timers are still pending, so the cancel below comes before either
  // is due. The next 0.1 lands exactly on the deadline, which must already count as due.
  clock.advance(0.4);
  EXPECT_EQ(fired, 0);
  cancelled->cancel();
  clock.advance(0.1);
  EXPECT_EQ(fired, 1);
  // Twenty further intervals would expose a timer that repeats.
  clock.advance(10);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(cancelledFired, 0);
}

TEST(LSKFeatureDataStore, AnswersFromTheRestrictionsFile) {
  PFTestHome home;
  auto store = LSKFeatureDataStoreProvider().makeFeatureDataStore();
  EXPECT_EQ(store->boolRestrictionForFeature(LSKRestrictions::screenShotAllowed), LSKRestrictionValue::NotSet);

  auto& files = PFFileManager::defaultManager();
  ASSERT_TRUE(files.createDirectoryAtPath(LSKConfigurationDirectory(), true));
  const std::string path = PFPathByAppendingComponent(LSKConfigurationDirectory(), LSKRestrictionsFileName);
  // The third value is the integer 1, not true, to show that numbers are not coerced.
  auto data = PFPropertyList::dataWithPropertyList(
      PFValue::dictionary({{LSKRestrictions::screenShotAllowed, false},
                           {LSKRestrictions::remoteScreenObservationAllowed, true},
                           {LSKRestrictions::lessonaryScreenObservationAllowed, 1}}),
      PFPropertyListFormat::XML);
  ASSERT_TRUE(files.writeDataAtomically(data.value(), path));
  EXPECT_EQ(store->boolRestrictionForFeature(LSKRestrictions::screenShotAllowed), LSKRestrictionValue::NotAllowed);
  EXPECT_EQ(store->boolRestrictionForFeature(LSKRestrictions::remoteScreenObservationAllowed),
            LSKRestrictionValue::Allowed);
  // A number is not a boolean answer.
  EXPECT_EQ(store->boolRestrictionForFeature(LSKRestrictions::lessonaryScreenObservationAllowed),
            LSKRestrictionValue::NotSet);

  // The key that answered NotAllowed above must drop to NotSet once the file no longer parses; the
  // last good answer is not kept.
  ASSERT_TRUE(files.writeDataAtomically(PFDataFromString("<plist"), path));
  PFLogCapture capture;
  EXPECT_EQ(store->boolRestrictionForFeature(LSKRestrictions::screenShotAllowed), LSKRestrictionValue::NotSet);
}

TEST(LSKSystemInfo, ReadsNameAndVersionFromOSRelease) {
  // PRETTY_NAME comes first, yet the name must come from NAME, with its quotes removed.
  LSKSystemInfo info("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
                     "classroom-mac", "Linux", "6.1.0-18-amd64", "x86_64");
  EXPECT_EQ(info.systemName(), "Debian GNU/Linux");
  EXPECT_EQ(info.systemVersion(), "12");
  EXPECT_EQ(info.buildVersion(), "6.1.0-18-amd64");
  EXPECT_EQ(info.deviceName(), "classroom-mac");
  EXPECT_FALSE(info.isEphemeralMultiUser());

  // With no release text, name and version fall back to the kernel's name and release.
  LSKSystemInfo bare("", "host", "Linux", "6.1.0", "aarch64");
  EXPECT_EQ(bare.systemName(), "Linux");
  EXPECT_EQ(bare.systemVersion(), "6.1.0");
  // This value depends on the machine running the test, so only its presence is checked.
  EXPECT_FALSE(LSKSystemInfo::sharedSystemInfo().buildVersion().empty());
}

}  // namespace
