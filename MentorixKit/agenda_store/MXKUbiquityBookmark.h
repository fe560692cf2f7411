#pragma once
// The cloud-relative location of an item in the cloud drive: the name of its
// container folder (directly inside the cloud root, the `mobileDocuments`
// folder), its path inside that container and its creation date. Every
// device can turn it back into a local path, so a cross-platform bookmark
// keeps it beside its bookmark data. Also here: the platform folders of this
// device, the platform a bookmark was made on, and the errors of asset
// locations (domain "MentorixKit.MXKCrossPlatformBookmarkURL.AssetError").
//
// A location read from a document is outside input: its container name must
// be one path component and its path relative, without "." or ".."
// components, so no location can name an item outside its container.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFURL.h"

// The platform a bookmark's data was made on, coded as its raw value.
enum class MXKCrossPlatformBookmarkPlatform { Tabrix, Varnix };
std::string MXKCrossPlatformBookmarkPlatformRawValue(MXKCrossPlatformBookmarkPlatform platform);
std::optional<MXKCrossPlatformBookmarkPlatform> MXKCrossPlatformBookmarkPlatformFromRawValue(std::string_view raw);
// The platform this process runs on.
MXKCrossPlatformBookmarkPlatform MXKCrossPlatformBookmarkCurrentPlatform();

inline constexpr const char* MXKCrossPlatformBookmarkAssetErrorDomain =
    "MentorixKit.MXKCrossPlatformBookmarkURL.AssetError";
enum class MXKCrossPlatformBookmarkAssetError : long {
  invalidUbiquitousAssetLocation = 0,
  localAssetUnavailable = 1,
  missingDeviceBookmark = 2,
  ubiquitousAssetUnavailable = 3,
};
PFErrorRef MXKCrossPlatformBookmarkAssetErrorMake(MXKCrossPlatformBookmarkAssetError code);
bool MXKCrossPlatformBookmarkIsAssetError(const PFErrorRef& error, MXKCrossPlatformBookmarkAssetError code);

struct MXKUbiquityBookmark {
  // Folders of this device, by raw value equal to the case name.
  enum class Directory { desktop, documents, nimbraDrive, library, mobileDocuments, home };

  std::string path;           // inside the container, "/"-joined, no leading "/"
  std::string containerName;  // one folder directly inside the cloud root
  PFDate creationDate;

  bool operator==(const MXKUbiquityBookmark& other) const {
    return path == other.path && containerName == other.containerName &&
           creationDate.timeIntervalSinceReferenceDate() == other.creationDate.timeIntervalSinceReferenceDate();
  }
  std::size_t hash() const;

  // The location of the file at `url`; fails with an asset error when the
  // file is not in a container of the cloud root or has no creation date.
  static PFResult<MXKUbiquityBookmark> initWithURL(const PFURL& url);

  const std::string& relativePath() const { return path; }
  // The container folder on this device, when the cloud root is known.
  std::optional<PFURL> containerURL() const;
  // For logs: "<container seconds, path>".
  std::string description() const;

  // Whether the item at `url` has this creation date (within a second).
  bool validate(const PFURL& url) const;
  // Whether `url` (resolved for this location) no longer answers it: another
  // place, another creation date, or not a cloud item.
  bool isStale(const PFURL& url) const;

  // JSON object {"path", "containerName", "creationDate" (seconds since 2001)}.
  [[nodiscard]] std::optional<PFData> JSONData(PFErrorRef* error) const;
  // Nothing for bytes that are not such an object, or whose container name
  // or path could leave the container.
  static std::optional<MXKUbiquityBookmark> fromJSONData(const PFData& data);
  static bool isSafeContainerName(std::string_view name);
  static bool isSafeRelativePath(std::string_view path);
};

std::string MXKUbiquityBookmarkDirectoryRawValue(MXKUbiquityBookmark::Directory directory);
std::optional<MXKUbiquityBookmark::Directory> MXKUbiquityBookmarkDirectoryFromRawValue(std::string_view raw);
// The name appended for a folder.
std::string MXKUbiquityBookmarkDirectoryFolderName(MXKUbiquityBookmark::Directory directory);

// The URL of a platform folder on this device, or nothing.
std::optional<PFURL> mxk_platformDirectory(MXKUbiquityBookmark::Directory directory);
// `url` with the folder names of `directories` appended, as one directory path.
PFURL mxk_appendingDirectories(const PFURL& url, const std::vector<MXKUbiquityBookmark::Directory>& directories);
