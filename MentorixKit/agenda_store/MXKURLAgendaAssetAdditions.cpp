/*
 * Reads and writes extended attributes on agenda files and makes display names and file URLs from
 * URLs and paths. The identifier getter and setter add the attribute name and UUID text to a
 * coordinated read and write, which hold a bookmark access token while they touch the file.
 * Failures end in the log, so the writers return nothing a caller could test.
 */
#include "MentorixKit/agenda_store/MXKURLAgendaAssetAdditions.h"

#include <cerrno>

#include "MentorixKit/agenda_store/MXKFileSystemPrimitivesBookmarkAccess.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"

namespace {
// Coordination option of metadata changes that leave the contents alone.
constexpr unsigned kWritingContentIndependentMetadataOnly = 16;

std::string assetErrorDescription(const PFErrorRef& error) {
  return error ? error->localizedDescription() : std::string("unknown error");
}

// An empty value passes, so a caller that needs text has to test for emptiness itself.
bool isASCII(const PFData& data) {
  for (auto byte : data)
    if (byte > 0x7f) return false;
  return true;
}
}  // namespace

void mxk_setExtendedAttributeValue(const PFURL& url, const std::optional<PFData>& value, const std::string& name) {
  // Cleared first, so the number logged below cannot be left over from an earlier call.
  errno = 0;
  if (!MXK::P()->fileSystem()->setExtendedAttributeForURLNameValue(url, name, value.value_or(PFData{})))
    mxk_lessonaryAssetResolver().error("Failed to write xattr: %{public}d", errno);
}

void mxk_setExtendedAttributeValueUUID(const PFURL& url, const std::optional<PFUUID>& uuid, const std::string& name) {
  auto fileSystem = MXK::P()->fileSystem();
  // The token is taken before coordination starts and cancelled after it ends, whether or not the
  // write succeeded.
  auto token = mxk_bookmarkAccessToken(fileSystem, url);
  PFErrorRef error;
  fileSystem->coordinateWritingItemAtURLOptionsErrorByAccessor(
      url, kWritingContentIndependentMetadataOnly, &error, [&](const PFURL& coordinated) {
        std::optional<PFData> bytes;
        if (uuid) bytes = PFDataFromString(uuid->UUIDString());
        mxk_setExtendedAttributeValue(coordinated, bytes, name);
      });
  if (error)
    mxk_lessonaryAssetResolver().error("Failed to coordinate writing UUID to '%{public}s' xattr: %{public}s", name,
                                       assetErrorDescription(error));
  if (token) token.value()->cancel();
}

std::optional<PFData> mxk_dataForExtendedAttribute(const PFURL& url, const std::string& name) {
  auto fileSystem = MXK::P()->fileSystem();
  std::optional<PFData> value;
  PFErrorRef error;
  // The accessor fills `value` by reference, so this relies on it having run before the
  // coordinating call returns.
  fileSystem->coordinateReadingItemAtURLOptionsErrorByAccessor(
      url, MXKFileCoordinatorReadingWithoutChanges, &error, [&](const PFURL& coordinated) {
        auto token = mxk_bookmarkAccessToken(fileSystem, coordinated);
        value = fileSystem->getExtendedAttributeForURLName(coordinated, name);
        if (token) token.value()->cancel();
      });
  if (error) {
    mxk_lessonaryAssetResolver().error("Failed to coordinate reading '%{public}s' xattr: %{public}s", name,
                                       assetErrorDescription(error));
    return std::nullopt;
  }
  return value;
}

std::optional<PFUUID> mxk_agendaAssetIdentifier(const PFURL& url) {
  auto bytes = mxk_dataForExtendedAttribute(url, MXKAgendaAssetIdentifierExtendedAttribute);
  // Bytes that are not plain ASCII are refused before they are decoded as a string; a cleared
  // identifier is an empty value and counts as none.
  if (!bytes || bytes->empty() || !isASCII(*bytes)) return std::nullopt;
  return PFUUID::fromString(PFStringFromData(*bytes));
}

void mxk_setAgendaAssetIdentifier(const PFURL& url, const std::optional<PFUUID>& identifier) {
  mxk_setExtendedAttributeValueUUID(url, identifier, MXKAgendaAssetIdentifierExtendedAttribute);
}

// Tests presence alone, without coordination or a token. True does not promise that
// mxk_agendaAssetIdentifier finds a valid UUID in the bytes.
bool mxk_hasAgendaAssetIdentifier(const PFURL& url) {
  return MXK::P()->fileSystem()->hasExtendedAttributeForURLName(url, MXKAgendaAssetIdentifierExtendedAttribute);
}

std::string mxk_displayName(const PFURL& url) {
  std::string name = MXK::P()->fileSystem()->displayNameAtURL(url);
  // Equal lengths are taken to mean that the platform answered with the whole path instead of a
  // name.
  if (name.size() == url.path().size()) return url.URLByDeletingPathExtension().lastPathComponent();
  return name;
}

// An absolute path ignores `base`. With base "/a/b", the path "c/" is trimmed to "c" and appended
// as a folder, giving "/a/b/c/"; the path "c" gives the file "/a/b/c".
PFURL mxk_inferTypeFromFilePath(const std::string& path, const std::optional<PFURL>& base) {
  const bool isDirectory = !path.empty() && path.back() == '/';
  if (base && (path.empty() || path.front() != '/')) {
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    // The base is made a directory URL first, so that the path is appended below it.
    PFURL folder = base->hasDirectoryPath() ? *base : PFURL::fileURLWithPath(base->path(), true);
    return folder.URLByAppendingPathComponent(trimmed, isDirectory);
  }
  return PFURL::fileURLWithPath(path, isDirectory);
}
