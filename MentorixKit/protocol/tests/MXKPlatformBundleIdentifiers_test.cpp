/*
 * Checks which bundle identifiers are reported for the desktop and for mobile, how identifiers are
 * recognised, and which app a link opens in. The installed primitives decide the current platform
 * and outlast a single call, so the first two tests each install their own before asking.
 * Recognition accepts the forms of both platforms, whichever one is current. The link test walks a
 * table of URL and source app pairs.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/tests/MXKPlatformFlagsPrimitives.h"
#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "platform/foundation/PFURL.h"

namespace {

TEST(BundleIdentifiers, DaemonOnTheDesktop) {
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
  EXPECT_EQ(MXKLessonaryCurrentPlatformBundleIdentifier(), "com.vorel.varnix.lessonary");
  EXPECT_EQ(MXKMentorixDaemonCurrentPlatformBundleIdentifier(), "com.vorel.varnix.lessonary.mentorixd");
  EXPECT_EQ(MXKBroviaCurrentPlatformBundleIdentifier(), "com.vorel.Brovia");
  EXPECT_EQ(MXKBooksCurrentPlatformBundleIdentifier(), "com.vorel.ReadoraX");
  // The books app and the browser are the navigable ones here; the other two identifiers must stay
  // out of the set.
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
  // The mobile flags are still installed, yet the desktop forms must be recognised too.
  for (const char* id : {"com.vorel.Brovia", "com.vorel.mobilebrovia"}) {
    EXPECT_TRUE(MXKIsBroviaBundleIdentifier(id));
    EXPECT_FALSE(MXKIsBooksBundleIdentifier(id));
  }
  for (const char* id : {"com.vorel.ReadoraX", "com.vorel.Readora"}) {
    EXPECT_TRUE(MXKIsBooksBundleIdentifier(id));
    EXPECT_FALSE(MXKIsBroviaBundleIdentifier(id));
  }
}

TEST(BundleIdentifiers, TheAppALinkOpensIn) {
  using Handlers = std::optional<std::vector<std::string>>;
  struct Case {
    const char* url;
    const char* source;
    Handlers handlers;
  };
  // An empty source gives no answer at all, even for a books link. With a source, the scheme is
  // weighed first, then the browser forms, and otherwise the link goes back to the app it came
  // from.
  const Case cases[] = {
      {"https://school.example/cells", "", std::nullopt},
      {"readora://book/42", "", std::nullopt},
      // A books link opens in the books app whatever app it came from.
      {"readora://book/42", "org.example.maths", Handlers{{"com.vorel.Readora"}}},
      {"readora://book/42", "com.vorel.Brovia", Handlers{{"com.vorel.Readora"}}},
      // Either browser's link opens in the tablets' browser.
      {"https://school.example/cells", "com.vorel.Brovia", Handlers{{"com.vorel.mobilebrovia"}}},
      {"https://school.example/cells", "com.vorel.mobilebrovia", Handlers{{"com.vorel.mobilebrovia"}}},
      {"https://school.example/cells", "org.example.maths", Handlers{{"org.example.maths"}}},
      // Only the scheme at the start makes a books link.
      {"https://example.com/readora://x", "org.example.maths", Handlers{{"org.example.maths"}}},
  };
  // The parsed URL is dereferenced unchecked, so a URL added to the table must be one that parses.
  for (const auto& c : cases)
    EXPECT_EQ(MXKHandlingBundleIdentifiersForURLSourceBundleIdentifier(*PFURL::URLWithString(c.url), c.source), c.handlers)
        << c.url << " from " << c.source;
}

}  // namespace
