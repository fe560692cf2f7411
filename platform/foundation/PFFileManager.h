#pragma once
// Files under LESSONARY_HOME: the well-known folders, directory creation,
// removal, moves and copies that never replace an existing item, listing,
// attributes, atomic writes and bounded reads.
//
// Every failure is a PFError of PFPOSIXErrorDomain whose code is the errno
// value, with the path concerned under PFFilePathErrorKey.
//
// Copies are not fsynced (atomic writes are); a folder move or copy on a file
// system without RENAME_NOREPLACE falls back to check-then-rename.
// Extended-attribute sidecars don't follow their file when it is moved or
// removed. Asking for a well-known folder creates nothing.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFError.h"

struct PFFileAttributes {
  enum class Type { Regular, Directory, SymbolicLink, Other };
  Type type = Type::Other;
  std::uint64_t size = 0;
  PFDate modificationDate;
  std::optional<PFDate> creationDate;  // birth time, when the file system records one
  PFDate statusChangeDate;             // last change of contents or metadata (extended attributes too)
  std::uint64_t inode = 0;
  std::uint64_t device = 0;            // makedev(major, minor)
  std::uint32_t permissions = 0;       // mode & 07777
  bool isDirectory() const { return type == Type::Directory; }
};

// The error value for `err` (an errno value) about `path`.
PFErrorRef PFFileError(int err, std::string_view path);

class PFFileManager {
 public:
  static PFFileManager& defaultManager();

  // Well-known folders, computed from PFHomeDirectory() on every call; none
  // is created by asking.
  std::string homeDirectory() const;
  std::string libraryDirectory() const;             // Library
  std::string applicationSupportDirectory() const;  // Library/Application Support
  std::string cachesDirectory() const;              // Library/Caches
  std::string preferencesDirectory() const;         // Library/Preferences
  std::string documentsDirectory() const;           // Documents
  // tmp: inside the home so that a staged item can be renamed into place.
  std::string temporaryDirectory() const;
  // Group Containers/<identifier>, the identifier sanitised to one component.
  std::string containerDirectoryForSecurityApplicationGroupIdentifier(std::string_view identifier) const;
  std::string ubiquityContainerDirectory() const;   // Nimbra

  // Creates the folder (and missing parents when asked) with `mode`. With
  // intermediates an existing folder is success; without, it is EEXIST.
  [[nodiscard]] bool createDirectoryAtPath(std::string_view path, bool withIntermediateDirectories, mode_t mode = 0700,
                             PFErrorRef* error = nullptr) const;
  // Removes a file, a symbolic link (not its target) or a folder with its contents.
  [[nodiscard]] bool removeItemAtPath(std::string_view path, PFErrorRef* error = nullptr) const;
  // Moves an item; an existing destination is EEXIST and stays untouched.
  // Across file systems the item is copied (same rule) and the source removed.
  [[nodiscard]] bool moveItemAtPath(std::string_view source, std::string_view destination, PFErrorRef* error = nullptr) const;
  // Copies a file, a symbolic link or a folder tree into a temporary item
  // beside the destination, then puts it in place without replacing anything:
  // an existing destination is EEXIST and stays untouched, and a failed copy
  // leaves no partial destination.
  [[nodiscard]] bool copyItemAtPath(std::string_view source, std::string_view destination, PFErrorRef* error = nullptr) const;

  // Whether an item exists (a dangling symbolic link does not); stores
  // whether it is a folder, following links.
  bool fileExistsAtPath(std::string_view path, bool* isDirectory = nullptr) const;
  // The names in a folder, sorted bytewise; "." and ".." never, names
  // starting with "." only when asked.
  std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(std::string_view path, bool includeHidden = false,
                                                                    PFErrorRef* error = nullptr) const;
  // The item's attributes; a symbolic link is described itself unless
  // `followSymlinks`.
  std::optional<PFFileAttributes> attributesOfItemAtPath(std::string_view path, bool followSymlinks = false,
                                                         PFErrorRef* error = nullptr) const;

  // Writes through a temporary file in the same folder (fsync, rename, fsync
  // of the folder): readers see the old content or the new, never a part.
  // Without `syncToDisk` the write waits for no disk: it stays whole across
  // a killed process, not across a lost machine.
  [[nodiscard]] bool writeDataAtomically(const PFData& data, std::string_view path, mode_t mode = 0644,
                                         PFErrorRef* error = nullptr, bool syncToDisk = true) const;
  // Several files, each written as writeDataAtomically writes one, sharing
  // the waits for the disk: every file's bytes are synced at once (the file
  // system commits concurrent syncs together), then each file is renamed
  // into place and each folder synced once. On an error nothing of the
  // batch is in place unless the error came while renaming (then the files
  // before the one that failed are).
  [[nodiscard]] bool writeDatasAtomically(const std::vector<std::pair<std::string, PFData>>& files, mode_t mode = 0644,
                                          PFErrorRef* error = nullptr, bool syncToDisk = true) const;
  // Removes the staging items (".<name>.tmp-<hex>", ".<name>.copy-<hex>")
  // that a write or copy killed midway left in `folder`, when they were last
  // changed at least `minimumAge` seconds ago (a younger one may be another
  // process's write in progress). Returns how many were removed; a missing
  // folder has none.
  std::size_t removeStaleStagingItemsInDirectory(std::string_view folder, double minimumAge = 60) const;

  // The whole file; EFBIG when it is larger than `maxBytes`.
  std::optional<PFData> contentsAtPath(std::string_view path, std::size_t maxBytes = 64u << 20,
                                       PFErrorRef* error = nullptr) const;

 private:
  PFFileManager() = default;
};

// An atomic write in steps, for content produced piece by piece: the bytes go
// to a hidden temporary file beside `path`; commit() puts them in place. A
// writer destroyed without commit() removes its temporary file and leaves
// `path` as it was.
class PFAtomicFileWriter {
 public:
  PFAtomicFileWriter() = default;
  ~PFAtomicFileWriter();
  PFAtomicFileWriter(const PFAtomicFileWriter&) = delete;
  PFAtomicFileWriter& operator=(const PFAtomicFileWriter&) = delete;

  [[nodiscard]] bool open(std::string_view path, mode_t mode = 0644, PFErrorRef* error = nullptr);
  [[nodiscard]] bool write(const void* bytes, std::size_t length, PFErrorRef* error = nullptr);
  // Syncs the bytes written so far: 0, or the error number. Writers of
  // different files may sync on different threads at once.
  int syncContents();
  // Puts the file in place (its bytes synced first unless syncContents
  // did), then syncs its folder unless told not to.
  [[nodiscard]] bool commit(PFErrorRef* error = nullptr, bool syncFolder = true);
  // Puts the file in place with no wait for the disk: whole across a killed
  // process, not across a lost machine.
  [[nodiscard]] bool commitUnsynced(PFErrorRef* error = nullptr);
  const std::string& temporaryPath() const { return temporaryPath_; }

 private:
  void discard();
  bool place(PFErrorRef* error, bool syncContents, bool syncFolder);
  bool synced_ = false;
  int fd_ = -1;
  std::string path_;
  std::string temporaryPath_;
};
