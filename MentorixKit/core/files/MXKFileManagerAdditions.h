#pragma once
// Every folder the library keeps on disk, and three file operations. No
// folder is created by asking for it; its owner creates it when it first
// writes. Lookups are made afresh on each call and may answer nothing, which
// makes every folder below nothing too.

#include <optional>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFURL.h"

class PFFileManager;

std::optional<PFURL> mxk_userLibraryURL();
std::optional<PFURL> mxk_userDocumentsURL();
std::optional<PFURL> mxk_cacheDirectoryURL();

std::optional<PFURL> mxk_mentorixdLibraryURL();           // Library/mentorixd
std::optional<PFURL> mxk_courseCatalogDirectoryURL();     // Library/mentorixd/CourseCatalog
std::optional<PFURL> mxk_eventLogDatabaseDirectoryURL();  // Library/EventLogs/
std::optional<PFURL> mxk_faceholeImageCacheURL();         // Caches/FaceHoleImages

// "group.com.vorel.lessonary", prefixed with the developer team on a
// Deskon-Kestrix build (the prefix is the build setting
// LESSONARY_DEVELOPER_TEAM_PREFIX).
std::string mxk_applicationGroupIdentifier();
// The tablet simulator and processes under test use a substitute container.
bool mxk_processIsIneligibleForSharedContainer();
// The app group's container; for an ineligible process the folder
// "FauxSharedContainer" of the daemon's library folder.
std::optional<PFURL> mxk_lessonarySharedContainerURL();
std::optional<PFURL> mxk_lessonarySharedContainerLibraryURL();  // <container>/Library/
std::optional<PFURL> mxk_lessonarySharedContainerCachesURL();   // <container>/Library/Caches/
std::optional<PFURL> mxk_groupImageCacheURL();
std::optional<PFURL> mxk_installedApplicationsCacheURL();
std::optional<PFURL> mxk_sharedLinksDirectoryURL();
std::optional<PFURL> mxk_sharedLinksManifestDirectoryURL();
std::optional<PFURL> mxk_sharedLinksResourcesDirectoryURL();

// Removes the item; an item that does not exist counts as removed.
[[nodiscard]] bool mxk_safeRemoveItemAtURL(const PFFileManager& manager, const PFURL& url, PFErrorRef* error);
// A fresh, existing folder in the shared container's caches; nothing (logged) on failure.
std::optional<PFURL> mxk_uniqueTempDirectory();
// Copies a file into a fresh folder of the shared container's caches and
// answers the copy; nothing (logged) on failure.
std::optional<PFURL> mxk_stashFileURL(const PFURL& url);
// Locks (or unlocks) the item against changes. Setting the real immutable
// flag needs privileges here, so a lock removes every write permission and
// leaves a marker holding the old mode, which unlocking restores. Any URL
// other than a file URL is a programming error.
[[nodiscard]] bool mxk_makeFileAtURLImmutable(const PFFileManager& manager, const PFURL& url, bool immutable,
                                              PFErrorRef* error);
// Whether the item carries the lock marker.
bool mxk_isFileAtURLImmutable(const PFURL& url);
