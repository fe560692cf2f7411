/*
 * Builds the library's folder URLs by appending names to a few roots: the user's library,
 * documents and caches folders, and the shared container. A root that cannot be found passes down
 * as nothing through each folder derived from it. The temporary folder and the stashed copy both
 * go through makeUniqueCachesFolder, and so depend on the shared container being there. Locking an
 * item spans its permission bits and an extended attribute, which have to be changed in a set
 * order.
 */
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFExtendedAttributes.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/LSKProcessInfoAdditions.h"

#ifndef LESSONARY_DEVELOPER_TEAM_PREFIX
#define LESSONARY_DEVELOPER_TEAM_PREFIX "VOREL00000"
#endif

namespace {

// Name of the attribute that holds the old mode as decimal text. Items locked under one name would
// look unlocked if it changed.
constexpr const char* kImmutableMarker = "com.vorel.lessonary.immutable";

// Logs the given message when the path is empty, so the folders derived from these roots need no
// logging of their own.
std::optional<PFURL> directoryURL(const std::string& path, const char* failure) {
  if (path.empty()) {
    mxk_lessonaryGeneral().error("%@", failure);
    return std::nullopt;
  }
  return PFURL::fileURLWithPath(path, true);
}

// Passes a missing parent straight through, which lets the lookups below be chained without checks
// between them.
std::optional<PFURL> appending(const std::optional<PFURL>& parent, const char* component, bool isDirectory = false) {
  if (!parent) return std::nullopt;
  return parent->URLByAppendingPathComponent(component, isDirectory);
}

// The result can be null, and both callers test it before use.
std::shared_ptr<MXKPlatformPrimitives> platform() { return MXK::P()->platform(); }

// A fresh folder named by a new UUID inside the shared container's caches.
std::optional<PFURL> makeUniqueCachesFolder(PFErrorRef* error, std::optional<PFURL>* attempted) {
  auto caches = mxk_lessonarySharedContainerCachesURL();
  if (!caches) {
    // No system call has failed at this point, so an ENOENT is made up to give the caller
    // something to report.
    PFSetError(error, PFError::posixError(ENOENT));
    return std::nullopt;
  }
  auto folder = caches->URLByAppendingPathComponent(PFUUID::UUID().UUIDString(), true);
  // Set before the folder is created, so the caller can name the path in its log even when
  // creation fails.
  if (attempted) *attempted = folder;
  // Mode 0700 gives access to the owner alone.
  if (!PFFileManager::defaultManager().createDirectoryAtPath(folder.path(), true, 0700, error)) return std::nullopt;
  return folder;
}

}  // namespace

std::optional<PFURL> mxk_userLibraryURL() {
  return directoryURL(PFFileManager::defaultManager().libraryDirectory(), "Failed to user library directory");
}

std::optional<PFURL> mxk_userDocumentsURL() {
  return directoryURL(PFFileManager::defaultManager().documentsDirectory(), "Failed to user documents directury");
}

std::optional<PFURL> mxk_cacheDirectoryURL() {
  return directoryURL(PFFileManager::defaultManager().cachesDirectory(), "Failed to user caches directory");
}

std::optional<PFURL> mxk_mentorixdLibraryURL() { return appending(mxk_userLibraryURL(), "mentorixd"); }

std::optional<PFURL> mxk_courseCatalogDirectoryURL() { return appending(mxk_mentorixdLibraryURL(), "CourseCatalog"); }

std::optional<PFURL> mxk_eventLogDatabaseDirectoryURL() { return appending(mxk_userLibraryURL(), "EventLogs", true); }

std::optional<PFURL> mxk_faceholeImageCacheURL() { return appending(mxk_cacheDirectoryURL(), "FaceHoleImages"); }

// The identifier is what the container lookup is keyed on, so the prefix has to match the kind of
// build that is running.
std::string mxk_applicationGroupIdentifier() {
  const std::string identifier = "group.com.vorel.lessonary";
  auto primitives = platform();
  if (primitives && primitives->isDeskonKestrix()) return PFFormat("%@.%@", LESSONARY_DEVELOPER_TEAM_PREFIX, identifier);
  return identifier;
}

// Without platform primitives only the test check decides.
bool mxk_processIsIneligibleForSharedContainer() {
  auto primitives = platform();
  return (primitives && primitives->isTabrixSimulator()) || lsk_isBeingTested();
}

std::optional<PFURL> mxk_lessonarySharedContainerURL() {
  // The substitute sits in the user's own library folder, so for such a process the caches end up
  // in Library/mentorixd/FauxSharedContainer/Library/Caches.
  if (mxk_processIsIneligibleForSharedContainer())
    return appending(mxk_mentorixdLibraryURL(), "FauxSharedContainer", true);
  auto path = PFFileManager::defaultManager().containerDirectoryForSecurityApplicationGroupIdentifier(
      mxk_applicationGroupIdentifier());
  if (path.empty()) return std::nullopt;
  return PFURL::fileURLWithPath(path, true);
}

std::optional<PFURL> mxk_lessonarySharedContainerLibraryURL() {
  return appending(mxk_lessonarySharedContainerURL(), "Library", true);
}

std::optional<PFURL> mxk_lessonarySharedContainerCachesURL() {
  return appending(mxk_lessonarySharedContainerLibraryURL(), "Caches", true);
}

std::optional<PFURL> mxk_groupImageCacheURL() {
  return appending(mxk_lessonarySharedContainerCachesURL(), "GroupImages");
}

std::optional<PFURL> mxk_installedApplicationsCacheURL() {
  return appending(mxk_lessonarySharedContainerCachesURL(), "InstalledApplications");
}

std::optional<PFURL> mxk_sharedLinksDirectoryURL() { return appending(mxk_lessonarySharedContainerURL(), "SharedLinks"); }

std::optional<PFURL> mxk_sharedLinksManifestDirectoryURL() {
  return appending(mxk_sharedLinksDirectoryURL(), "Manifest");
}

std::optional<PFURL> mxk_sharedLinksResourcesDirectoryURL() {
  return appending(mxk_sharedLinksDirectoryURL(), "Resources");
}

bool mxk_safeRemoveItemAtURL(const PFFileManager& manager, const PFURL& url, PFErrorRef* error) {
  // Kept apart from the caller's error so that an ENOENT, which counts as success, never shows up
  // there.
  PFErrorRef removeError;
  // Removing first and looking at the error afterwards, instead of testing for existence, also
  // covers an item that disappears in between.
  if (manager.removeItemAtPath(url.path(), &removeError)) return true;
  if (removeError && removeError->isErrorWithDomainCode(PFPOSIXErrorDomain, ENOENT)) return true;
  return PFSetError(error, removeError);
}

std::optional<PFURL> mxk_uniqueTempDirectory() {
  PFErrorRef error;
  std::optional<PFURL> attempted;
  auto folder = makeUniqueCachesFolder(&error, &attempted);
  // The attempted URL is still empty when the shared container itself was missing, and the log
  // then shows an empty path.
  if (!folder)
    mxk_lessonaryGeneral().error("Error creating unique directory in temp directory (%@): %@",
                                 attempted ? attempted->absoluteString() : std::string(), error);
  return folder;
}

std::optional<PFURL> mxk_stashFileURL(const PFURL& url) {
  PFErrorRef error;
  auto folder = makeUniqueCachesFolder(&error, nullptr);
  if (!folder) {
    mxk_lessonaryGeneral().error("Error creating unique directory in temp directory for shared file: %{public}@",
                                 error);
    return std::nullopt;
  }
  // The folder is new and has a unique name, so the file can keep its own name without clashing
  // with an earlier stash.
  auto destination = folder->URLByAppendingPathComponent(url.lastPathComponent());
  mxk_lessonaryGeneral().info("Attempting to copy shared file from: %{public}@ to %{public}@", url.absoluteString(),
                              destination.absoluteString());
  if (!PFFileManager::defaultManager().copyItemAtPath(url.path(), destination.path(), &error)) {
    mxk_lessonaryGeneral().error("Error copying shared file to temp directory: %{public}@", error);
    return std::nullopt;
  }
  return destination;
}

// Locking writes the marker before it takes the write bits away, so the old mode is on record
// before it is lost. Unlocking restores the mode before it removes the marker, so a failed chmod
// leaves the marker in place for another try. As an example, mode 0644 is stored as the text 420
// and the item becomes 0444; unlocking reads 420 back as 0644.
bool mxk_makeFileAtURLImmutable(const PFFileManager& manager, const PFURL& url, bool immutable, PFErrorRef* error) {
  PF_ASSERT(url.isFileURL(), "not a file URL");
  const std::string path = url.path();
  // Needed for the current mode when locking; it also makes a missing item fail in both
  // directions.
  auto attributes = manager.attributesOfItemAtPath(path, true, error);
  if (!attributes) return false;
  mode_t mode = attributes->permissions;
  if (immutable) {
    // An item that is already locked keeps its first marker. Writing a new one would record the
    // reduced mode, say 0444, and unlocking could no longer bring back 0644.
    if (!mxk_isFileAtURLImmutable(url) &&
        !PFSetExtendedAttribute(path, kImmutableMarker, PFDataFromString(std::to_string(mode)), error))
      return false;
    // Clears the write bits of owner, group and others and leaves the read and execute bits alone:
    // 0755 becomes 0555.
    mode &= ~static_cast<mode_t>(0222);
  } else {
    auto marker = PFGetExtendedAttribute(path, kImmutableMarker);
    if (!marker) return true;  // never locked
    // Exactly the mode the item had when it was locked: a read-only file
    // stays read-only.
    mode = static_cast<mode_t>(std::strtoul(PFStringFromData(*marker).c_str(), nullptr, 10) & 07777);
  }
  if (::chmod(path.c_str(), mode) != 0) return PFSetError(error, PFFileError(errno, path));
  // If this fails the mode is already restored, but the item still counts as locked because its
  // marker remains.
  if (!immutable && !PFRemoveExtendedAttribute(path, kImmutableMarker, error)) return false;
  return true;
}

// Goes by the marker and not by the permission bits, so a file that merely happens to be read-only
// is not reported as locked. A failed lookup answers false, and its error is dropped.
bool mxk_isFileAtURLImmutable(const PFURL& url) {
  PFErrorRef ignored;
  return PFGetExtendedAttribute(url.path(), kImmutableMarker, &ignored).has_value();
}
