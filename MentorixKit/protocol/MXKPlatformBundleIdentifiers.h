#pragma once
// Bundle identifiers of the apps the library names, in the form of the
// running platform. They read the installed primitives, so they may only be
// called after MXK::setUpWithPrimitives.

#include <set>
#include <string>
#include <string_view>

// The web browser's and the books app's, by whether the platform is the desktop one.
std::string MXKBroviaCurrentPlatformBundleIdentifier();
bool MXKIsBroviaBundleIdentifier(std::string_view identifier);
std::string MXKBooksCurrentPlatformBundleIdentifier();
bool MXKIsBooksBundleIdentifier(std::string_view identifier);
// The teacher app's and the teacher daemon's, by whether this is a Deskon-Kestrix build.
std::string MXKLessonaryCurrentPlatformBundleIdentifier();
std::string MXKMentorixDaemonCurrentPlatformBundleIdentifier();
// The apps the teacher can send students to: the browser and the books app,
// without the books app while sample data hides it.
std::set<std::string> MXKNavigableBundleIdentifiers();
