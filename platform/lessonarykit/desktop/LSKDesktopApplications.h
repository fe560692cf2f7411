#pragma once
// This computer's installed desktop applications, read through GIO's
// application registry (the desktop entries of the XDG data folders), and
// the answers the local student daemon gives about them: the installed-app
// infos (device property "installedApplicationInfo") and app records with
// the icon as PNG. An app's bundle identifier is its desktop-entry
// identifier without ".desktop". Main thread.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/values/LSKApplication.h"

class LSKLearnerdStandIn;
class KXTTaskOperation;

struct LSKDesktopApplication {
  std::string bundleIdentifier;
  std::string displayName;
  // The version a desktop entry may carry ("X-AppVersion"); usually none.
  std::optional<std::string> shortVersionString;
  // A PNG file of the app's icon, when one is found.
  std::optional<std::string> iconPath;
};

class LSKDesktopApplications {
 public:
  // Icons above this size are left out.
  static constexpr std::size_t kMaximumIconBytes = 1u << 20;

  // The apps shown to the user, ordered by bundle identifier.
  static std::vector<LSKDesktopApplication> installedApplications();
  // The folders whose changes can change that list.
  static std::vector<std::string> applicationFolders();
  // The app a desktop entry file describes, as the installed list would
  // show it (its bundle identifier from the file's name), or nothing for a
  // path that is no readable desktop entry.
  static std::optional<LSKDesktopApplication> applicationOfDesktopEntryAtPath(const std::string& path);
  // The name a desktop entry file shows (its localized "Name"), or nothing
  // for a path that is no readable desktop entry.
  static std::optional<std::string> displayNameOfDesktopEntryAtPath(const std::string& path);

  // The PNG of the icon the desktop shows for the file at `path` (its
  // content type's themed icon), or nothing when there is no such file or
  // icon.
  static std::optional<PFData> iconPNGForFileAtPath(const std::string& path);

  // The info dictionaries of `applications`.
  static PFValue::Array applicationInfoDictionaries(const std::vector<LSKDesktopApplication>& applications);
  // The record of one app (its icon read now), or nothing.
  static std::shared_ptr<LSKApplication> applicationRecord(const LSKDesktopApplication& application);

  // Answers the property fetch, the property subscription and the app
  // fetch in `standIn` from `source` (the installed apps by default), and
  // tells subscribers when the application folders change. The returned
  // function reads the source again now and tells subscribers of a change.
  using Source = std::function<std::vector<LSKDesktopApplication>()>;
  static std::function<void()> installInLearnerdStandIn(LSKLearnerdStandIn& standIn, Source source = nullptr);
};
