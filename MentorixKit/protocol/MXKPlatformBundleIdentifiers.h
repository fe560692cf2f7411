#pragma once
// Bundle identifiers of the apps the library names, in the form of the
// running platform. They read the installed primitives, so they may only be
// called after MXK::setUpWithPrimitives.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class PFURL;

// The books app of each platform, and the pseudo apps that stand for a
// device's home screen and login window in the apps a device reports.
inline constexpr const char* MXKBooksBundleIdentifierTabrix = "com.vorel.Readora";
inline constexpr const char* MXKBooksBundleIdentifierVarnix = "com.vorel.ReadoraX";
inline constexpr const char* MXKApplicationHomeScreenBundleIdentifier = "com.vorel.homedeck";
inline constexpr const char* MXKApplicationLoginScreenBundleIdentifier = "com.vorel.lessonary.loginscreen";

// The web browser's and the books app's, by whether the platform is the desktop one.
std::string MXKBroviaCurrentPlatformBundleIdentifier();
bool MXKIsBroviaBundleIdentifier(std::string_view identifier);
std::string MXKBooksCurrentPlatformBundleIdentifier();
bool MXKIsBooksBundleIdentifier(std::string_view identifier);
// Whether the link opens in the books app (its scheme starts it).
bool MXKIsBooksURL(const PFURL& url);
// The teacher app's and the teacher daemon's, by whether this is a Deskon-Kestrix build.
std::string MXKLessonaryCurrentPlatformBundleIdentifier();
std::string MXKMentorixDaemonCurrentPlatformBundleIdentifier();
// The apps the teacher can send students to: the browser and the books app,
// without the books app while sample data hides it.
std::set<std::string> MXKNavigableBundleIdentifiers();
// The app a student's device opens `url` in, for a link taken from the app
// `sourceBundleIdentifier`: nothing without a source; the books app for a
// books link, the mobile browser for a link from either browser, else the
// source itself. Devices are tablets, so the mobile forms are named.
std::optional<std::vector<std::string>> MXKHandlingBundleIdentifiersForURLSourceBundleIdentifier(
    const PFURL& url, std::string_view sourceBundleIdentifier);
