// Resolution of cross-platform bookmarks (device bookmark first, then the
// agenda-stored one) and the last-known name, path and folder.
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/agenda_store/MXKFileSystemPrimitivesBookmarkAccess.h"
#include "MentorixKit/agenda_store/MXKURLAgendaAssetAdditions.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKURLResources.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFURLResources.h"

namespace {
// Device bookmarks carry a security scope and never start access by themselves.
constexpr unsigned kDeviceBookmarkResolutionOptions =
    MXKBookmarkResolutionWithSecurityScope | MXKBookmarkResolutionWithoutImplicitStartAccessing;

const char* flag(bool value) { return value ? "true" : "false"; }
}  // namespace

// Passing a null isStale is fine, as URLWithIsStale checks it before writing.
PFResult<PFURL> MXKCrossPlatformBookmarkURL::urlWithIsStale(bool* isStale) const {
  PFErrorRef error;
  auto url = URLWithIsStale(isStale, &error);
  if (!url) return PFResult<PFURL>(error);
  return *url;
}

// Only a cloud bookmark tries the device bookmark; one without a cloud location goes straight to
// its stored data. Every return goes through finish, which writes isStale each time but the error
// only when there is no URL.
std::optional<PFURL> MXKCrossPlatformBookmarkURL::URLWithIsStale(bool* isStale, PFErrorRef* error) const {
  auto fileSystem = MXK::P()->fileSystem();
  const auto& log = mxk_lessonaryAssetResolver();
  bool stale = false;
  // Read before deviceBookmark() can load the cache file. Success is logged only when the result
  // is stale or nothing was held at entry, so resolving again with a held device bookmark stays
  // quiet.
  const bool heldAtEntry = cachedBookmarkData_.has_value();
  const auto firstTime = [&] { return stale || !heldAtEntry; };
  const auto finish = [&](std::optional<PFURL> url, PFErrorRef failure) -> std::optional<PFURL> {
    if (isStale) *isStale = stale;
    if (!url && error) *error = std::move(failure);
    return url;
  };

  if (ubiquityBookmark_) {
    auto device = deviceBookmark(&stale);
    PFErrorRef deviceError;
    if (device) {
      if (firstTime())
        log.info("Resolved device bookmark (stale? %{public}s):\n    %{public}s", flag(stale), device.value().path());
      if (fileSystem->isUbiquitousItemAtURL(device.value())) return finish(device.value(), nullptr);
      // Only the copy in memory is dropped. The cache file stays, so the next resolution loads it
      // and checks its location again.
      cachedBookmarkData_.reset();
      log.info("Device bookmark resolved to an invalid location:\n    %{public}s", device.value().path());
      deviceError = MXKCrossPlatformBookmarkAssetErrorMake(AssetError::invalidUbiquitousAssetLocation);
    } else {
      deviceError = device.error();
    }
    // A missing device bookmark is normal for an asset this device has not seen before, so it is
    // not logged as an error.
    if (!MXKCrossPlatformBookmarkIsAssetError(deviceError, AssetError::missingDeviceBookmark))
      log.error("Failed to resolve device bookmark: %{public}@", deviceError);
    stale = false;
  }

  PFErrorRef failure;
  bool storedStale = false;
  auto url = resolveStoredData(&storedStale, &failure);
  stale = storedStale;
  // The location check can only raise staleness, not clear it. For example, if the data resolves
  // with storedStale false but the file has moved within the cloud drive, the URL is answered with
  // stale true. A URL outside the cloud drive is discarded instead.
  if (url && ubiquityBookmark_) {
    if (!fileSystem->isUbiquitousItemAtURL(*url)) {
      log.info("Agenda-stored bookmark resolved to an invalid location:\n    %{public}s", url->path());
      failure = MXKCrossPlatformBookmarkAssetErrorMake(AssetError::invalidUbiquitousAssetLocation);
      url.reset();
    } else if (ubiquityBookmark_->isStale(*url)) {
      stale = true;
    }
  }
  if (url) {
    if (firstTime()) log.info("Resolved agenda-stored bookmark (stale? %{public}s):\n    %{public}s", flag(stale), url->path());
    return finish(url, nullptr);
  }
  if (!heldAtEntry) {
    std::string name = lastKnownDisplayName().value_or(lastKnownPath().value_or("<unknown>"));
    log.error("Locally unrecoverable agenda-stored%{public}s %{public}s bookmark \"%s\": %{public}@",
              ubiquityBookmark_ ? " ubiquitous" : "",
              basePlatform_ ? MXKCrossPlatformBookmarkPlatformRawValue(*basePlatform_) : std::string(), name, failure);
  }
  // The caller gets the error of the stored data; an earlier device bookmark error appears only in
  // the log.
  return finish(std::nullopt, failure);
}

// No identifier, no readable cache file or an archive without data all count as a missing device
// bookmark. An archive that cannot be decoded answers its own error, which the caller logs.
PFResult<PFURL> MXKCrossPlatformBookmarkURL::deviceBookmark(bool* isStale) const {
  auto fileSystem = MXK::P()->fileSystem();
  const auto missing = [] {
    return PFResult<PFURL>(MXKCrossPlatformBookmarkAssetErrorMake(AssetError::missingDeviceBookmark));
  };
  // Set only when this call read the bytes from disk, and decides whether a failure deletes the
  // file. If bytes held in memory fail, the file is kept; the next call loads it, and removes it
  // if those bytes fail too.
  std::optional<PFURL> loadedFrom;
  if (!cachedBookmarkData_) {
    auto cacheFile = cacheFileURL();
    if (!cacheFile) return missing();
    auto archive = fileSystem->dataWithContentsOfURL(*cacheFile);
    if (!archive) return missing();
    PFErrorRef error;
    auto root = PFKeyedUnarchiver::unarchiveValueOfClasses({PFDataClassName}, *archive, &error);
    if (!root) return PFResult<PFURL>(error);
    auto* bytes = root->dataValue();
    if (!bytes) return missing();
    cachedBookmarkData_ = *bytes;
    loadedFrom = cacheFile;
  }

  PFErrorRef error;
  auto url = fileSystem->URLFromBookmarkDataOptionsIsStale(*cachedBookmarkData_, kDeviceBookmarkResolutionOptions,
                                                           isStale, &error);
  if (url) {
    // Resolution does not start access by itself, so the token covers the location check. It is
    // cancelled before returning, and the URL is answered without access held by this method.
    auto token = mxk_bookmarkAccessToken(fileSystem, *url);
    if (ubiquityBookmark_ && ubiquityBookmark_->isStale(*url) && isStale) *isStale = true;
    if (token) token.value()->cancel();
    return *url;
  }
  // Without this, later calls would keep failing on the same bytes and never go back to the cache
  // file.
  cachedBookmarkData_.reset();
  if (loadedFrom) {
    mxk_lessonaryAssetResolver().info("Removing stale device bookmark: %{public}s", loadedFrom->lastPathComponent());
    fileSystem->removeCoordinatedItemsAtURLsCompletion({*loadedFrom}, [](PFErrorRef) {});
  }
  return PFResult<PFURL>(error);
}

// Uses the device bookmark only if it is already in memory and does not load the cache file. Empty
// data, as in a new empty bookmark, gives nothing.
std::optional<PFValue::Dictionary> MXKCrossPlatformBookmarkURL::storedResourceValues(const char* key) const {
  const PFData& bytes = cachedBookmarkData_ ? *cachedBookmarkData_ : data();
  if (bytes.empty()) return std::nullopt;
  auto resources = MXK::P()->fileSystem()->resourceValuesForKeysFromBookmarkData({key}, bytes);
  if (!resources) return std::nullopt;
  return resources->resources();
}

// For a cloud bookmark the path is rebuilt under this device's cloud root: container "C" and path
// "a/b" give root/C/a/b. Without a cloud root it falls back to the path stored in the bookmark
// bytes.
std::optional<std::string> MXKCrossPlatformBookmarkURL::lastKnownPath() const {
  if (ubiquityBookmark_) {
    if (auto root = mxk_platformDirectory(UbiquityBookmark::Directory::mobileDocuments))
      return root->URLByAppendingPathComponent(ubiquityBookmark_->containerName, true)
          .URLByAppendingPathComponent(ubiquityBookmark_->path)
          .path();
  }
  auto values = storedResourceValues(PFURLPathKey);
  if (!values) return std::nullopt;
  return MXKURLResources(std::move(*values)).path();
}

std::optional<std::string> MXKCrossPlatformBookmarkURL::lastKnownDisplayName() const {
  if (auto values = storedResourceValues(PFURLLocalizedNameKey)) {
    if (auto name = MXKURLResources(std::move(*values)).localizedName()) return name;
  }
  // Reached both when no values are stored and when they hold no name; the name is then derived
  // from the path.
  auto path = lastKnownPath();
  if (!path) return std::nullopt;
  return mxk_displayName(mxk_inferTypeFromFilePath(*path, std::nullopt));
}

// Follows lastKnownPath(), so a cloud bookmark gives the folder of its recorded cloud location
// when this device has a cloud root.
std::optional<PFURL> MXKCrossPlatformBookmarkURL::lastKnownContainingDirectoryURL() const {
  auto path = lastKnownPath();
  if (!path) return std::nullopt;
  return mxk_inferTypeFromFilePath(*path, std::nullopt).URLByDeletingLastPathComponent();
}
