#include <gtest/gtest.h>

#include <set>
#include <string>

#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/tests/MXKPlatformFlagsPrimitives.h"
#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"

namespace {

TEST(BundleIdentifiers, DaemonOnTheDesktop) {
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
  EXPECT_EQ(MXKLessonaryCurrentPlatformBundleIdentifier(), "com.vorel.varnix.lessonary");
  EXPECT_EQ(MXKMentorixDaemonCurrentPlatformBundleIdentifier(), "com.vorel.varnix.lessonary.mentorixd");
  EXPECT_EQ(MXKBroviaCurrentPlatformBundleIdentifier(), "com.vorel.Brovia");
  EXPECT_EQ(MXKBooksCurrentPlatformBundleIdentifier(), "com.vorel.ReadoraX");
  EXPECT_EQ(MXKNavigableBundleIdentifiers(), (std::set<std::string>{"com.vorel.Brovia", "com.vorel.ReadoraX"}));
  EXPECT_EQ(MXKCurrentPlatform(), 2);
}

TEST(BundleIdentifiers, MobileFormsAndRecognition) {
  installFlags();
  EXPECT_EQ(MXKLessonaryCurrentPlatformBundleIdentifier(), "com.vorel.lessonary");
  EXPECT_EQ(MXKMentorixDaemonCurrentPlatformBundleIdentifier(), "com.vorel.lessonary.mentorixd");
  EXPECT_EQ(MXKBroviaCurrentPlatformBundleIdentifier(), "com.vorel.mobilebrovia");
  EXPECT_EQ(MXKBooksCurrentPlatformBundleIdentifier(), "com.vorel.Readora");
  EXPECT_EQ(MXKCurrentPlatform(), 0);
  for (const char* id : {"com.vorel.Brovia", "com.vorel.mobilebrovia"}) {
    EXPECT_TRUE(MXKIsBroviaBundleIdentifier(id));
    EXPECT_FALSE(MXKIsBooksBundleIdentifier(id));
  }
  for (const char* id : {"com.vorel.ReadoraX", "com.vorel.Readora"}) {
    EXPECT_TRUE(MXKIsBooksBundleIdentifier(id));
    EXPECT_FALSE(MXKIsBroviaBundleIdentifier(id));
  }
}

}  // namespace
