// The file store's journals: records appended beside a key's snapshot file,
// flushed before an append answers, and the undo of one key's write when a
// later write of the same save fails.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/core/storage/MXKJournalFile.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFPath.h"

namespace {

// Answers false, so a caller can return it directly or write "ok || fail(...)". Where close()
// comes in between, callers save errno first, because close() may change it.
bool fail(PFErrorRef* error, int err, const std::string& path) { return PFSetError(error, PFFileError(err, path)); }

// Renames and unlinks change the folder's entries, not the file's contents, so the folder itself
// must be flushed for them to survive a power loss.
bool fsyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// pwrite may take fewer bytes than asked, so the loop goes on from where it stopped: of 100 bytes
// for offset 500, a first write of 60 leaves 40 for offset 560. On failure errno is still set and
// part of the bytes may already be in the file.
bool writeAllAt(int fd, const std::uint8_t* bytes, std::size_t length, off_t offset) {
  while (length > 0) {
    ssize_t written = ::pwrite(fd, bytes, length, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

// For "/d/a" this gives "/d/.a.undo", and for its journal "/d/.a.journal" it gives
// "/d/..a.journal.undo". Staying in the same folder lets link and rename work within one file
// system, and the leading dot keeps the name from being a valid key.
std::string undoPath(const std::string& path) {
  return PFPathByAppendingComponent(PFPathByDeletingLastPathComponent(path), "." + PFLastPathComponent(path) + ".undo");
}

}  // namespace

std::string MXKFileBackedObjectStore::journalPathForKey(const std::string& key) const {
  return PFPathByAppendingComponent(directoryURL_.path(), "." + key + ".journal");
}

// lstat looks at the entry itself, so a symbolic link put in the file's place does not pass for
// its target. The change time becomes one count of nanoseconds: 3 s and 5 ns give 3000000005.
std::optional<std::array<std::uint64_t, 4>> MXKFileBackedObjectStore::identityOfFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return std::array<std::uint64_t, 4>{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                      static_cast<std::uint64_t>(st.st_size),
                                      static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1000000000u +
                                          static_cast<std::uint64_t>(st.st_ctim.tv_nsec)};
}

void MXKFileBackedObjectStore::noteSnapshot(const std::string& key, const PFData& data) {
  PFData digest = PFSHA256(data);
  auto identity = identityOfFile(pathForKey(key));
  std::lock_guard lock(journalMutex_);
  auto& state = journals_[key];
  // The same bytes keep the state, and with it a journal length already worked out. Other bytes
  // reset it with the length unknown, so the next journalState call reads the journal against the
  // new digest.
  if (state.snapshotDigest != digest) state = JournalState{std::move(digest), false, 0, {}};
  state.snapshotIdentity = identity.value_or(std::array<std::uint64_t, 4>{});
}

// Costs one lstat while the file is unchanged, and a full read with a digest otherwise. A changed
// identity need not mean changed bytes: making a hard link to the file, for example, moves its
// change time.
bool MXKFileBackedObjectStore::checkSnapshotIsFollowed(const std::string& key, JournalState& state, PFErrorRef* error) {
  const std::string path = pathForKey(key);
  auto identity = identityOfFile(path);
  if (identity && *identity == state.snapshotIdentity) return true;
  // Changed since it was seen: only the same bytes may take more records.
  auto snapshot = PFFileManager::defaultManager().contentsAtPath(path, 64u << 20, error);
  if (!snapshot) return false;
  if (PFSHA256(*snapshot) != state.snapshotDigest) {
    return PFSetError(error, PFError::posixError(
                                 ESTALE, {{PFFilePathErrorKey, path},
                                          {PFLocalizedFailureReasonErrorKey,
                                           "The file was replaced since it was read; changes are not added to it."}}));
  }
  // This identity was taken before the read above, so a replacement during the read shows up as a
  // mismatch at the next append. Storing it makes that append cheap again if nothing changed.
  state.snapshotIdentity = identity.value_or(std::array<std::uint64_t, 4>{});
  return true;
}

// A plain read: unlike storedValueForKeyOfClasses it neither moves a bad file aside nor changes
// holds or journal state. A missing file gives nothing and sets no error, so a caller tells
// absence from failure by the error.
std::optional<PFData> MXKFileBackedObjectStore::archivedDataForKey(const std::string& key, PFErrorRef* error) {
  if (!isValidKey(key)) return std::nullopt;
  PFErrorRef readError;
  auto data = PFFileManager::defaultManager().contentsAtPath(pathForKey(key), 64u << 20, &readError);
  if (!data && readError && !readError->isErrorWithDomainCode(PFPOSIXErrorDomain, ENOENT)) PFSetError(error, readError);
  return data;
}

// The caller must hold journalMutex_ for the call and for as long as it uses the returned
// reference. The reference stays valid when other keys are added, because std::map does not move
// its entries.
MXKFileBackedObjectStore::JournalState& MXKFileBackedObjectStore::journalState(const std::string& key,
                                                                               std::vector<PFData>* records) {
  auto& state = journals_[key];
  // Only the length is kept in memory, so a caller that wants the records always has the journal
  // read again.
  if (state.lengthKnown && !records) return state;
  const auto& files = PFFileManager::defaultManager();
  if (state.snapshotDigest.empty()) {
    auto identity = identityOfFile(pathForKey(key));
    auto snapshot = files.contentsAtPath(pathForKey(key), 64u << 20, nullptr);
    // Any read failure counts as no snapshot here, and no error is passed on.
    // appendJournalRecordForKey repeats the read with its own error, so the reason is reported
    // there.
    if (!snapshot) {
      state = JournalState{PFData(), true, 0, {}};
      return state;
    }
    state.snapshotDigest = PFSHA256(*snapshot);
    state.snapshotIdentity = identity.value_or(std::array<std::uint64_t, 4>{});
  }
  PFErrorRef readError;
  auto journal = files.contentsAtPath(journalPathForKey(key), 2 * std::size_t{MXKJournalMaximumRecordSize}, &readError);
  // Set before the journal is judged, so each early return below leaves a known length of 0, which
  // tells the next append to write a new journal over whatever is there.
  state.lengthKnown = true;
  state.validLength = 0;
  if (!journal) {
    if (readError && !readError->isErrorWithDomainCode(PFPOSIXErrorDomain, ENOENT))
      mxk_lessonaryGeneral().error("The journal of %{public}@ cannot be read and is started anew: %{public}@", key,
                                   readError->verboseDescription());
    return state;
  }
  // The digest ties the journal to one snapshot. Records written after other bytes do not match
  // and are not handed out.
  MXKJournalContents contents = MXKReadJournal(journal->data(), journal->size(), state.snapshotDigest);
  if (!contents.matchesSnapshot) {
    mxk_lessonaryGeneral().info("The journal of %{public}@ is not taken: %{public}@", key, contents.problem);
    return state;
  }
  if (contents.damagedTail)
    mxk_lessonaryGeneral().error("The journal of %{public}@ ends in %{public}@ bytes that are no whole record (%{public}@): "
                                 "they are left out",
                                 key, std::to_string(journal->size() - contents.validLength), contents.problem);
  // The length ends after the last whole record. If 940 of 1000 bytes are whole, 60 are logged as
  // left out, and the next append cuts them off before it writes at 940.
  state.validLength = contents.validLength;
  if (records) *records = std::move(contents.records);
  return state;
}

// The snapshot is replaced before the journal is removed. In the other order, a failure in between
// would lose the records while the old snapshot still needed them.
bool MXKFileBackedObjectStore::setArchivedDataForKey(const PFData& data, const std::string& key, PFErrorRef* error) {
  PF_ASSERT(!key.empty(), "key \"%@\" is invalid", key);
  if (!isValidKey(key)) return PFSetError(error, MXKError(MXKErrorCodeUnexpectedValue));
  if (refuseHeldKey(key, error)) return false;
  const auto& files = PFFileManager::defaultManager();
  if (!files.createDirectoryAtPath(directoryURL_.path(), true, 0700, error)) return false;
  // A folder made by an older version was readable by everyone.
  ::chmod(directoryURL_.path().c_str(), 0700);
  if (!files.writeDataAtomically(data, pathForKey(key), 0600, error)) return false;
  // Once the snapshot is in place the old journal follows another snapshot
  // and is never applied to this one; removing it only saves its space.
  ::unlink(journalPathForKey(key).c_str());
  PFData digest = PFSHA256(data);
  auto identity = identityOfFile(pathForKey(key));
  std::lock_guard lock(journalMutex_);
  // A known length of 0 lets the next append start a journal for this digest without reading the
  // disk first.
  journals_[key] = JournalState{std::move(digest), true, 0, identity.value_or(std::array<std::uint64_t, 4>{})};
  return true;
}

std::vector<PFData> MXKFileBackedObjectStore::journalRecordsForKey(const std::string& key) {
  if (!isValidKey(key)) return {};
  std::vector<PFData> records;
  std::lock_guard lock(journalMutex_);
  journalState(key, &records);
  return records;
}

std::uint64_t MXKFileBackedObjectStore::journalSizeForKey(const std::string& key) {
  if (!isValidKey(key)) return 0;
  std::lock_guard lock(journalMutex_);
  // Counts the journal's header and whole records but no damaged tail; 0 means that the next
  // append starts a new journal.
  return journalState(key, nullptr).validLength;
}

// Adds one record after the last whole one and answers true only once the write has succeeded. The
// mutex is held from the length lookup to the update, so two appends through this store cannot
// choose the same offset.
bool MXKFileBackedObjectStore::appendJournalRecordForKey(const PFData& record, const std::string& key,
                                                         PFErrorRef* error) {
  PF_ASSERT(!key.empty(), "key \"%@\" is invalid", key);
  if (!isValidKey(key)) return PFSetError(error, MXKError(MXKErrorCodeUnexpectedValue));
  if (refuseHeldKey(key, error)) return false;
  if (record.size() > MXKJournalMaximumRecordSize) return fail(error, EFBIG, journalPathForKey(key));
  std::lock_guard lock(journalMutex_);
  auto& state = journalState(key, nullptr);
  const std::string path = journalPathForKey(key);
  // Records follow a snapshot: without one there is nothing to add to.
  if (state.snapshotDigest.empty()) {
    auto identity = identityOfFile(pathForKey(key));
    auto snapshot = PFFileManager::defaultManager().contentsAtPath(pathForKey(key), 64u << 20, error);
    if (!snapshot) return false;
    // A snapshot has appeared since the empty state was noted. With the length marked unknown, the
    // call below reads any journal beside it; state refers to the same map entry and so sees the
    // result.
    state = JournalState{PFSHA256(*snapshot), false, 0, identity.value_or(std::array<std::uint64_t, 4>{})};
    journalState(key, nullptr);
  }
  if (!checkSnapshotIsFollowed(key, state, error)) return false;
  const PFData frame = MXKJournalFrame(record);
  // Header and first record go out in one atomic write, so a crash cannot leave a new journal that
  // holds only its header.
  if (state.validLength == 0) {
    PFData fresh = MXKJournalHeader(state.snapshotDigest);
    fresh.insert(fresh.end(), frame.begin(), frame.end());
    if (!PFFileManager::defaultManager().writeDataAtomically(fresh, path, 0600, error)) return false;
    state.validLength = fresh.size();
    return true;
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    int err = errno;
    // Makes the next call look at the disk again. If the journal was deleted from outside, this
    // append fails, but the next finds no file, gets length 0 and starts a new one.
    state.lengthKnown = false;
    return fail(error, err, path);
  }
  // A tail that is no whole record (a write a crash cut short) is dropped
  // first, so the new record follows the last whole one.
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && static_cast<std::uint64_t>(st.st_size) != state.validLength)
    ok = ::ftruncate(fd, static_cast<off_t>(state.validLength)) == 0;
  // The chain stops at the first failure, so the errno saved below belongs to that step. The flush
  // is part of success: without it a record reported as added could be lost in a crash.
  ok = ok && writeAllAt(fd, frame.data(), frame.size(), static_cast<off_t>(state.validLength)) && ::fdatasync(fd) == 0;
  int err = errno;
  ::close(fd);
  if (!ok) {
    // What was written may be part of a record: the next append cuts it off.
    return fail(error, err, path);
  }
  // Moves on only after the flush. With 940 valid bytes and a frame of 60, the record fills
  // offsets 940 to 999 and the next one goes to 1000.
  state.validLength += frame.size();
  return true;
}

// Must be called before the write it covers. The point goes to undoWrite if the save fails and to
// endUndoableWrite when it is over. A journal write notes only the journal's presence and size,
// while a whole write keeps second links to both files.
std::optional<MXKJournaledObjectStoring::UndoPoint> MXKFileBackedObjectStore::beginUndoableWriteForKey(
    const std::string& key, bool wholeWrite, PFErrorRef* error) {
  if (!isValidKey(key)) {
    PFSetError(error, MXKError(MXKErrorCodeUnexpectedValue));
    return std::nullopt;
  }
  UndoPoint point;
  point.key = key;
  point.wholeWrite = wholeWrite;
  const std::string path = pathForKey(key), journal = journalPathForKey(key);
  if (!wholeWrite) {
    // The journal file as it is, whatever the store thinks of it: an undo
    // puts back exactly these bytes.
    struct stat st {};
    if (::lstat(journal.c_str(), &st) == 0) {
      point.hadJournal = true;
      point.journalLength = static_cast<std::uint64_t>(st.st_size);
    } else if (errno != ENOENT) {
      fail(error, errno, journal);
      return std::nullopt;
    }
    return point;
  }
  // The files as they are stay reachable under a second name (a hard link,
  // no copy) until the save is over.
  for (const auto& [from, had] : {std::pair{path, &point.hadSnapshot}, std::pair{journal, &point.hadJournal}}) {
    // A link left by an interrupted save would make link() fail because the name exists, so it is
    // removed first.
    const std::string aside = undoPath(from);
    ::unlink(aside.c_str());
    // Only files are kept: anything else in a file's place makes the write
    // fail and is left as it is.
    struct stat st {};
    if (::lstat(from.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) continue;
    // The link keeps the old contents reachable because an atomic write puts a new file under the
    // name instead of changing the old one. With no file to link, the flag stays false and an undo
    // removes whatever the save created.
    if (::link(from.c_str(), aside.c_str()) == 0) {
      *had = true;
    } else if (errno != ENOENT) {
      // Saved before the clean-up, whose unlink calls may change errno. The clean-up drops the
      // snapshot's link when the journal's could not be made.
      int err = errno;
      endUndoableWrite(point);
      fail(error, err, aside);
      return std::nullopt;
    }
  }
  return point;
}

bool MXKFileBackedObjectStore::undoWrite(const UndoPoint& point, PFErrorRef* error) {
  const std::string path = pathForKey(point.key), journal = journalPathForKey(point.key);
  std::lock_guard lock(journalMutex_);
  // A whole write may have changed the snapshot, so all that is known of the key is forgotten.
  // After a journal write the digest still holds and only the length must be read again.
  if (point.wholeWrite) journals_.erase(point.key);
  else journals_[point.key].lengthKnown = false;
  if (!point.wholeWrite) {
    // A journal that did not exist before is removed; one that is already gone counts as success
    // too.
    if (!point.hadJournal) return ::unlink(journal.c_str()) == 0 || errno == ENOENT || fail(error, errno, journal);
    int fd = ::open(journal.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return fail(error, errno, journal);
    bool ok = ::ftruncate(fd, static_cast<off_t>(point.journalLength)) == 0 && ::fdatasync(fd) == 0;
    int err = errno;
    ::close(fd);
    return ok || fail(error, err, journal);
  }
  bool ok = true;
  for (const auto& [to, had] : {std::pair{path, point.hadSnapshot}, std::pair{journal, point.hadJournal}}) {
    const std::string aside = undoPath(to);
    struct stat st {};
    if (!had && ::lstat(to.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) continue;
    // rename puts the old file back in one step, with no moment without a file. If the save never
    // replaced it, both names are the same file and rename succeeds without doing anything, so the
    // link stays until endUndoableWrite or the next begin removes it.
    int result = had ? ::rename(aside.c_str(), to.c_str()) : ::unlink(to.c_str());
    // Both files are tried even if the first fails, and the first error is the one reported. A
    // missing file is fine only where there was none before.
    if (result != 0 && !(errno == ENOENT && !had)) ok = ok && fail(error, errno, to);
  }
  // The folder is flushed first in this expression, so it happens even when a step above failed.
  return fsyncFolder(directoryURL_.path()) && ok;
}

void MXKFileBackedObjectStore::endUndoableWrite(const UndoPoint& point) {
  // A journal write made no links, so there is nothing to drop.
  if (!point.wholeWrite) return;
  ::unlink(undoPath(pathForKey(point.key)).c_str());
  ::unlink(undoPath(journalPathForKey(point.key)).c_str());
}
