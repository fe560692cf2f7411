/*
 * Translates between local file URLs and locations relative to a cloud container. initWithURL
 * splits an item's path into container name, inner path and creation date, while containerURL,
 * validate and isStale compare such a location with what is on this device. Both directions rest
 * on mxk_platformDirectory, which derives the cloud root and the home folder from whichever of the
 * two base URLs the file system can supply. The JSON functions store a location and refuse one
 * whose names could lead outside its container.
 */
#include "MentorixKit/agenda_store/MXKUbiquityBookmark.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <system_error>

#include "MentorixKit/agenda_store/MXKFileSystemPrimitivesBookmarkAccess.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKURLResources.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFURLResources.h"

namespace {

constexpr const char* kPath = "path";
constexpr const char* kContainerName = "containerName";
constexpr const char* kCreationDate = "creationDate";
constexpr const char* kNimbraDriveFolder = "com~vorel~Skyfold";

// Without platform primitives both platform checks answer false, so the code falls to its general
// branches.
bool isTabrix() {
  auto platform = MXK::P()->platform();
  return platform && platform->isTabrix();
}

bool isDeskonKestrix() {
  auto platform = MXK::P()->platform();
  return platform && platform->isDeskonKestrix();
}

// Splits at "/" and drops empty parts, so "/a//b/" and "a/b" both give "a", "b". Counts of
// components are therefore not disturbed by leading, doubled or trailing slashes.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The weak form also accepts a path whose last parts do not exist. If resolving fails, the path is
// used as given.
std::string resolvingLinks(const std::string& path) {
  std::error_code error;
  auto resolved = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
  return error ? path : resolved.string();
}

// A lone "/" is kept, so the root does not become an empty path.
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Gives the shortest text that reads back as the same double, which fits well within the 64 bytes,
// so the result's error code is not looked at.
std::string seconds(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Nothing means either that the resource values could not be read or that they hold no creation
// date.
std::optional<PFDate> creationDateOfItem(const PFURL& url) {
  auto resources = MXK::P()->fileSystem()->promisedResourceValuesForKeysFromURL({PFURLCreationDateKey}, url);
  if (!resources) return std::nullopt;
  return resources->creationDate();
}

}  // namespace

std::string MXKCrossPlatformBookmarkPlatformRawValue(MXKCrossPlatformBookmarkPlatform platform) {
  return platform == MXKCrossPlatformBookmarkPlatform::Tabrix ? "Tabrix" : "Varnix";
}

std::optional<MXKCrossPlatformBookmarkPlatform> MXKCrossPlatformBookmarkPlatformFromRawValue(std::string_view raw) {
  if (raw == "Tabrix") return MXKCrossPlatformBookmarkPlatform::Tabrix;
  if (raw == "Varnix") return MXKCrossPlatformBookmarkPlatform::Varnix;
  return std::nullopt;
}

// Tabrix is the answer for everything that is not Deskon Kestrix, including a process without
// platform primitives.
MXKCrossPlatformBookmarkPlatform MXKCrossPlatformBookmarkCurrentPlatform() {
  return isDeskonKestrix() ? MXKCrossPlatformBookmarkPlatform::Varnix : MXKCrossPlatformBookmarkPlatform::Tabrix;
}

PFErrorRef MXKCrossPlatformBookmarkAssetErrorMake(MXKCrossPlatformBookmarkAssetError code) {
  return std::make_shared<PFError>(MXKCrossPlatformBookmarkAssetErrorDomain, static_cast<long>(code));
}

// The domain is compared as well as the code, because other domains may use the same small
// numbers. A null error matches no code.
bool MXKCrossPlatformBookmarkIsAssetError(const PFErrorRef& error, MXKCrossPlatformBookmarkAssetError code) {
  return error && error->domain() == MXKCrossPlatformBookmarkAssetErrorDomain &&
         error->code() == static_cast<long>(code);
}

std::string MXKUbiquityBookmarkDirectoryRawValue(MXKUbiquityBookmark::Directory directory) {
  switch (directory) {
    case MXKUbiquityBookmark::Directory::desktop:
      return "desktop";
    case MXKUbiquityBookmark::Directory::documents:
      return "documents";
    case MXKUbiquityBookmark::Directory::nimbraDrive:
      return "nimbraDrive";
    case MXKUbiquityBookmark::Directory::library:
      return "library";
    case MXKUbiquityBookmark::Directory::mobileDocuments:
      return "mobileDocuments";
    case MXKUbiquityBookmark::Directory::home:
      return "home";
  }
  return "";
}

std::optional<MXKUbiquityBookmark::Directory> MXKUbiquityBookmarkDirectoryFromRawValue(std::string_view raw) {
  using D = MXKUbiquityBookmark::Directory;
  // A new case must be added to this list as well as to the switch above, or its raw value will
  // not be read back.
  for (D directory : {D::desktop, D::documents, D::nimbraDrive, D::library, D::mobileDocuments, D::home})
    if (MXKUbiquityBookmarkDirectoryRawValue(directory) == raw) return directory;
  return std::nullopt;
}

std::string MXKUbiquityBookmarkDirectoryFolderName(MXKUbiquityBookmark::Directory directory) {
  switch (directory) {
    case MXKUbiquityBookmark::Directory::desktop:
      return "Desktop";
    case MXKUbiquityBookmark::Directory::documents:
      return "Documents";
    case MXKUbiquityBookmark::Directory::nimbraDrive:
      return kNimbraDriveFolder;
    case MXKUbiquityBookmark::Directory::library:
      return "Library";
    case MXKUbiquityBookmark::Directory::mobileDocuments:
      return "Mobile Documents";
    case MXKUbiquityBookmark::Directory::home:
      return "~";
  }
  return "";
}

// The names are joined first and appended in one step: library and mobileDocuments become
// "Library/Mobile Documents". The order of the list is the order of nesting.
PFURL mxk_appendingDirectories(const PFURL& url, const std::vector<MXKUbiquityBookmark::Directory>& directories) {
  std::string relative;
  for (auto directory : directories) {
    if (!relative.empty()) relative += "/";
    relative += MXKUbiquityBookmarkDirectoryFolderName(directory);
  }
  return url.URLByAppendingPathComponent(relative, true);
}

// Calls itself for folders that lie inside others. The chain ends because mobileDocuments asks
// only the file system and never asks for home, even though home may lead to nimbraDrive and from
// there to mobileDocuments.
std::optional<PFURL> mxk_platformDirectory(MXKUbiquityBookmark::Directory directory) {
  using D = MXKUbiquityBookmark::Directory;
  auto fileSystem = MXK::P()->fileSystem();
  switch (directory) {
    case D::desktop:
    case D::documents: {
      // On Tabrix, home is the cloud drive folder, so Desktop and Documents are then looked for
      // inside the drive.
      auto home = mxk_platformDirectory(D::home);
      if (!home) return std::nullopt;
      return mxk_appendingDirectories(*home, {directory});
    }
    case D::nimbraDrive: {
      auto root = mxk_platformDirectory(D::mobileDocuments);
      if (!root) return std::nullopt;
      return mxk_appendingDirectories(*root, {D::nimbraDrive});
    }
    // Has no answer of its own; in this function the case serves as a folder name below home.
    case D::library:
      return std::nullopt;
    case D::mobileDocuments: {
      if (auto container = fileSystem->ubiquityContainerURL()) {
        // The cloud root is the parent of the container: "/h/Library/Mobile Documents/a~b/" gives
        // "/h/Library/Mobile Documents/". The slash is removed first so that the last component is
        // the container folder itself.
        auto parent = PFURL::fileURLWithPath(withoutTrailingSlash(container->path()), false);
        return PFURL::fileURLWithPath(parent.URLByDeletingLastPathComponent().path(), true);
      }
      if (auto home = fileSystem->noncontainerizedHomeDirectoryURL())
        return mxk_appendingDirectories(*home, {D::library, D::mobileDocuments});
      return std::nullopt;
    }
    case D::home: {
      if (isTabrix()) return mxk_platformDirectory(D::nimbraDrive);
      if (auto home = fileSystem->noncontainerizedHomeDirectoryURL()) return home;
      if (auto container = fileSystem->ubiquityContainerURL()) {
        // Without a home URL, home is worked out by dropping the container and the two folders
        // above it: "/Users/u/Library/Mobile Documents/a~b/" has five parts, and the two that
        // remain give "/Users/u/". Fewer than three parts cannot be cut this way.
        auto parts = components(container->path());
        if (parts.size() < 3) return std::nullopt;
        parts.resize(parts.size() - 3);
        std::string path = "/";
        for (const auto& part : parts) path += part + "/";
        return PFURL::fileURLWithPath(path, true);
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Mixes the same three fields that operator== compares, so equal locations have equal hashes. A
// field added to one must be added to the other.
std::size_t MXKUbiquityBookmark::hash() const {
  std::size_t hash = std::hash<std::string>()(path);
  hash = hash * 31 + std::hash<std::string>()(containerName);
  return hash * 31 + std::hash<double>()(creationDate.timeIntervalSinceReferenceDate());
}

PFResult<MXKUbiquityBookmark> MXKUbiquityBookmark::initWithURL(const PFURL& url) {
  using D = Directory;
  const auto unavailable = [](MXKCrossPlatformBookmarkAssetError code) {
    return PFResult<MXKUbiquityBookmark>(MXKCrossPlatformBookmarkAssetErrorMake(code));
  };
  auto root = mxk_platformDirectory(D::mobileDocuments);
  if (!root) return unavailable(MXKCrossPlatformBookmarkAssetError::ubiquitousAssetUnavailable);
  // Links are resolved on both sides, so that the root and the item are spelled alike before their
  // components are counted.
  auto rootComponents = components(resolvingLinks(root->path()));
  auto itemComponents = components(resolvingLinks(url.path()));

  if (isDeskonKestrix()) {
    // The desktop keeps Desktop and Documents in the cloud drive: an item
    // there has the location of its twin inside the drive.
    auto fileSystem = MXK::P()->fileSystem();
    for (D directory : {D::desktop, D::documents}) {
      auto folder = mxk_platformDirectory(directory);
      if (!folder || !fileSystem->directoryAtURLContainsItemAtURL(*folder, url)) continue;
      // With root "/h/Library/Mobile Documents", the item "/h/Desktop/a.txt" has n = 2 for
      // "/h/Desktop". The root's parts, the drive folder, "Desktop" and "a.txt" are put together,
      // so the location ends up with the path "Desktop/a.txt" in the drive's container.
      const std::size_t n = components(folder->path()).size();
      std::vector<std::string> logical = rootComponents;
      logical.push_back(kNimbraDriveFolder);
      logical.push_back(MXKUbiquityBookmarkDirectoryFolderName(directory));
      for (std::size_t i = n; i < itemComponents.size(); ++i) logical.push_back(itemComponents[i]);
      itemComponents = std::move(logical);
      break;
    }
  }

  // Must come before the range below, whose start would otherwise lie past its end.
  if (itemComponents.size() < rootComponents.size())
    return unavailable(MXKCrossPlatformBookmarkAssetError::localAssetUnavailable);
  std::vector<std::string> remaining(itemComponents.begin() + static_cast<std::ptrdiff_t>(rootComponents.size()),
                                     itemComponents.end());
  // A container name and at least one component inside it are needed, so a container folder itself
  // has no location.
  if (remaining.size() < 2) {
    mxk_lessonaryAssetResolver().error("Invalid asset location: %{public}s", url.path());
    return unavailable(MXKCrossPlatformBookmarkAssetError::localAssetUnavailable);
  }
  // The first component under the root has to look like a container name, which here means that it
  // contains "~".
  if (remaining.front().find('~') == std::string::npos) {
    mxk_lessonaryAssetResolver().error("Invalid container name %{public}s\n    %{public}s", remaining.front(),
                                       url.path());
    return unavailable(MXKCrossPlatformBookmarkAssetError::ubiquitousAssetUnavailable);
  }
  MXKUbiquityBookmark location;
  location.containerName = remaining.front();
  for (std::size_t i = 1; i < remaining.size(); ++i) location.path += (i > 1 ? "/" : "") + remaining[i];
  // The date is read through the URL as given; the path inside the drive worked out above only
  // supplies names.
  auto created = creationDateOfItem(url);
  if (!created) return unavailable(MXKCrossPlatformBookmarkAssetError::ubiquitousAssetUnavailable);
  location.creationDate = *created;
  return location;
}

std::optional<PFURL> MXKUbiquityBookmark::containerURL() const {
  auto root = mxk_platformDirectory(Directory::mobileDocuments);
  if (!root) return std::nullopt;
  return root->URLByAppendingPathComponent(containerName, true);
}

std::string MXKUbiquityBookmark::description() const {
  return "<" + containerName + " " + seconds(creationDate.timeIntervalSinceReferenceDate()) + ", " + path + ">";
}

// Reads the item's creation date while an access token is held, and cancels the token on both ways
// out. Unreadable resource values count as a mismatch.
bool MXKUbiquityBookmark::validate(const PFURL& url) const {
  auto token = mxk_bookmarkAccessToken(MXK::P()->fileSystem(), url);
  auto resources = MXK::P()->fileSystem()->promisedResourceValuesForKeysFromURL({PFURLCreationDateKey}, url);
  if (!resources) {
    if (token) token.value()->cancel();
    return false;
  }
  // A missing date becomes 0, so it can match only a stored date less than a second from the
  // reference date.
  const double item = resources->creationDate().value_or(PFDate(0)).timeIntervalSinceReferenceDate();
  const double expected = creationDate.timeIntervalSinceReferenceDate();
  const double difference = std::fabs(item - expected);
  if (difference > 1.0)
    mxk_lessonaryAssetResolver().info("Invalid asset %{public}f (%{public}f):\n    %{public}s\"", item, expected,
                                      url.path());
  if (token) token.value()->cancel();
  // The limit itself is excluded: stored 100.0 and found 100.4 agree, while 100.0 and 101.0 do
  // not.
  return difference < 1.0;
}

// Checks the place first, then the creation date, then that the item is in the cloud. The later
// checks touch the file system and are skipped once an earlier one has failed.
bool MXKUbiquityBookmark::isStale(const PFURL& url) const {
  const std::string itemPath = withoutTrailingSlash(url.path());
  const std::string suffix = "/" + path;
  bool matches = false;
  // The suffix starts with "/", so the path "b.txt" does not match an item "/x/ab.txt". The strict
  // size test leaves a prefix of at least one character.
  bool hasSuffix = itemPath.size() > suffix.size() &&
                   itemPath.compare(itemPath.size() - suffix.size(), suffix.size(), suffix) == 0;
  if (hasSuffix) {
    const std::string prefix = itemPath.substr(0, itemPath.size() - suffix.size());
    if (auto container = containerURL()) matches = prefix == withoutTrailingSlash(container->path());
    // On the desktop an item may also lie under home: for the path "Desktop/a.txt", the item
    // "/h/Desktop/a.txt" leaves the prefix "/h", which matches home. This mirrors the mapping made
    // in initWithURL.
    if (!matches && isDeskonKestrix()) {
      if (auto home = mxk_platformDirectory(Directory::home)) matches = prefix == withoutTrailingSlash(home->path());
    }
  }
  bool stale = matches ? !validate(url) : true;
  if (!stale && !MXK::P()->fileSystem()->isUbiquitousItemAtURL(url)) stale = true;
  if (stale) mxk_lessonaryAssetResolver().info("Stale ubiquity bookmark %{public}s for %{public}s", description(), url.path());
  return stale;
}

std::optional<PFData> MXKUbiquityBookmark::JSONData(PFErrorRef* error) const {
  PFValue object = PFValue::dictionary({{kPath, path},
                                        {kContainerName, containerName},
                                        {kCreationDate, creationDate.timeIntervalSinceReferenceDate()}});
  return PFJSON::serializeData(object, 0, error);
}

// Refuses whatever would make the name more or less than one folder below the root. A null byte is
// refused too, since C file functions would end the name there.
bool MXKUbiquityBookmark::isSafeContainerName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool MXKUbiquityBookmark::isSafeRelativePath(std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  // The bound includes the size itself, so that a trailing slash yields one last empty component:
  // "a/" is refused, and so are "a//b" and "a/../b".
  while (start <= relative.size()) {
    auto end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    auto component = relative.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

// Checks kinds before reading values, since the string pointers may be null and the number is
// dereferenced. Unknown extra keys are ignored.
std::optional<MXKUbiquityBookmark> MXKUbiquityBookmark::fromJSONData(const PFData& data) {
  auto value = PFJSON::parse(data, 0, nullptr);
  if (!value || !value->isDictionary()) return std::nullopt;
  auto* locationPath = (*value)[kPath].stringValue();
  auto* container = (*value)[kContainerName].stringValue();
  const PFValue& created = (*value)[kCreationDate];
  if (!locationPath || !container || !created.isNumber()) return std::nullopt;
  const double createdSeconds = *created.realValue();
  // A NaN date would not equal itself, so the location would differ from its own copy, and
  // validate could never accept an item for it.
  if (!std::isfinite(createdSeconds)) return std::nullopt;
  // Both checks run before a location is built, so containerURL can append a name read from JSON
  // without testing it again.
  if (!isSafeContainerName(*container) || !isSafeRelativePath(*locationPath)) return std::nullopt;
  return MXKUbiquityBookmark{*locationPath, *container, PFDate(createdSeconds)};
}
