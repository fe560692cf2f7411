// The folders the file-system primitives hand out.
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKNimbraDrive.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFFileManager.h"

namespace {

// An empty path is how the file manager reports a folder it cannot find, and it becomes nothing
// here; any other path becomes a URL marked as a directory.
std::optional<PFURL> directoryURL(const std::string& path) {
  if (path.empty()) return std::nullopt;
  return PFURL::fileURLWithPath(path, true);
}

}  // namespace

// MARK: Folders

std::optional<PFURL> MXKConcreteFileSystemPrimitives::noncontainerizedHomeDirectoryURL() {
  // Only a successful lookup is kept; after a failure the next call asks the database again.
  if (homeDirectoryURL_) return homeDirectoryURL_;
  struct passwd entry {};
  struct passwd* found = nullptr;
  // getpwuid_r stores the strings of the entry in this buffer, so found->pw_dir points into it and
  // is valid only while the buffer lives.
  std::vector<char> buffer(16384);
  // A user without an entry gives a result of 0 with found left null, so both are tested. Checking
  // the first character for a slash turns away an empty home as well as a relative one.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      found->pw_dir[0] != '/')
    return std::nullopt;
  homeDirectoryURL_ = PFURL::fileURLWithPath(found->pw_dir, true);
  return homeDirectoryURL_;
}

std::optional<PFURL> MXKConcreteFileSystemPrimitives::temporaryDirectoryURL() {
  return directoryURL(fileManager_->temporaryDirectory());
}

std::optional<PFURL> MXKConcreteFileSystemPrimitives::userLibraryDirectoryURL() {
  auto url = directoryURL(fileManager_->libraryDirectory());
  if (!url) mxk_lessonaryGeneral().error("Failed to user library directory");
  return url;
}

std::optional<PFURL> MXKConcreteFileSystemPrimitives::userDocumentsDirectoryURL() {
  auto url = directoryURL(fileManager_->documentsDirectory());
  if (!url) mxk_lessonaryGeneral().error("Failed to user documents directury");
  return url;
}

std::optional<PFURL> MXKConcreteFileSystemPrimitives::userCachesDirectoryURL() {
  auto url = directoryURL(fileManager_->cachesDirectory());
  if (!url) mxk_lessonaryGeneral().error("Failed to user caches directory");
  return url;
}

// A missing library folder was already logged by userLibraryDirectoryURL, so nothing more is
// logged here.
std::optional<PFURL> MXKConcreteFileSystemPrimitives::mentorixdLibraryURL() {
  auto library = userLibraryDirectoryURL();
  if (!library) return std::nullopt;
  return library->URLByAppendingPathComponent("mentorixd", true);
}

// Answers nothing in two cases: the drive is not available, which is logged, or its folder path is
// empty, which is not.
std::optional<PFURL> MXKConcreteFileSystemPrimitives::ubiquityContainerURL() {
  if (!isCloudAvailable()) {
    // No Nimbra drive is the usual case on this computer, not a failure.
    mxk_lessonaryGeneral().info("Failed to find Lessonary Nimbra directory because Nimbra drive is not available.");
    return std::nullopt;
  }
  return directoryURL(MXKNimbraDrive::folder());
}

std::optional<PFURL> MXKConcreteFileSystemPrimitives::nimbraAgendasDirectoryURL() {
  auto container = ubiquityContainerURL();
  if (!container) return std::nullopt;
  return container->URLByAppendingPathComponent("Documents", true);
}

std::optional<PFURL> MXKConcreteFileSystemPrimitives::localAgendasDirectoryURL() {
  auto documents = userDocumentsDirectoryURL();
  if (!documents) return std::nullopt;
  return documents->URLByAppendingPathComponent("Lessonary", true);
}

std::optional<PFURL> MXKConcreteFileSystemPrimitives::agendaCloudMigrationMarkerURL() {
  auto library = mentorixdLibraryURL();
  if (!library) return std::nullopt;
  // The marker is a plain file, hence false for the directory argument, unlike the folders around
  // it.
  return library->URLByAppendingPathComponent(".agendaCloudMigration", false);
}

std::optional<PFURL> MXKConcreteFileSystemPrimitives::agendaAssetBookmarkDirectoryURL() {
  auto library = mentorixdLibraryURL();
  if (!library) return std::nullopt;
  return library->URLByAppendingPathComponent("AgendaAssetBookmarks", true);
}
