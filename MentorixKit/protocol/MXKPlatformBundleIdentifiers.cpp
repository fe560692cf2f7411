/*
 * Chooses app identifiers by asking the platform primitive afresh at each call. The browser and
 * the books app depend on isVarnix(), the teacher app and its daemon on isDeskonKestrix(), so the
 * two pairs can follow different answers. The functions that recognise an identifier accept both
 * forms on any platform, and the one for links names mobile forms without asking the platform. The
 * navigable set also needs MXKPreferences on the whiteboard.
 */
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "platform/foundation/PFURL.h"

namespace {
constexpr const char* kBroviaDesktop = "com.vorel.Brovia";
constexpr const char* kBroviaMobile = "com.vorel.mobilebrovia";
constexpr const char* kBooksDesktop = MXKBooksBundleIdentifierVarnix;
constexpr const char* kBooksMobile = MXKBooksBundleIdentifierTabrix;
constexpr std::string_view kBooksScheme = "readora://";

// A missing platform slot answers NO, like any missing primitives object.
bool platformIsVarnix() {
  auto platform = MXK::P()->platform();
  return platform && platform->isVarnix();
}
bool platformIsDeskonKestrix() {
  auto platform = MXK::P()->platform();
  return platform && platform->isDeskonKestrix();
}
}  // namespace

// Without a platform slot the test answers false, so the mobile form is the fallback.
std::string MXKBroviaCurrentPlatformBundleIdentifier() { return platformIsVarnix() ? kBroviaDesktop : kBroviaMobile; }

bool MXKIsBroviaBundleIdentifier(std::string_view identifier) {
  return identifier == kBroviaDesktop || identifier == kBroviaMobile;
}

std::string MXKBooksCurrentPlatformBundleIdentifier() { return platformIsVarnix() ? kBooksDesktop : kBooksMobile; }

bool MXKIsBooksBundleIdentifier(std::string_view identifier) {
  return identifier == kBooksDesktop || identifier == kBooksMobile;
}

bool MXKIsBooksURL(const PFURL& url) { return url.absoluteString().starts_with(kBooksScheme); }

std::string MXKLessonaryCurrentPlatformBundleIdentifier() {
  return platformIsDeskonKestrix() ? "com.vorel.varnix.lessonary" : "com.vorel.lessonary";
}

std::string MXKMentorixDaemonCurrentPlatformBundleIdentifier() {
  return platformIsDeskonKestrix() ? "com.vorel.varnix.lessonary.mentorixd" : "com.vorel.lessonary.mentorixd";
}

std::set<std::string> MXKNavigableBundleIdentifiers() {
  std::set<std::string> identifiers{MXKBroviaCurrentPlatformBundleIdentifier(),
                                    MXKBooksCurrentPlatformBundleIdentifier()};
  auto preferences = MXK::WB()->service<MXKPreferences>();
  if (preferences->useSampleData() && !preferences->showBooksInSampleData()) {
    // Both forms are erased, so this need not know which one was inserted above; erasing a missing
    // one does nothing.
    identifiers.erase(kBooksDesktop);
    identifiers.erase(kBooksMobile);
  }
  return identifiers;
}

std::optional<std::vector<std::string>> MXKHandlingBundleIdentifiersForURLSourceBundleIdentifier(
    const PFURL& url, std::string_view sourceBundleIdentifier) {
  // Tested before the link itself, so even a books link gives nothing when its source is empty.
  if (sourceBundleIdentifier.empty()) return std::nullopt;
  if (MXKIsBooksURL(url)) return std::vector<std::string>{kBooksMobile};
  // A desktop source is mapped too: com.vorel.Brovia gives com.vorel.mobilebrovia.
  if (MXKIsBroviaBundleIdentifier(sourceBundleIdentifier)) return std::vector<std::string>{kBroviaMobile};
  return std::vector<std::string>{std::string(sourceBundleIdentifier)};
}
