#pragma once
// An object store with one file per key in a folder; the file holds exactly
// the value's archive and is written atomically. The folder is made by the
// first write. A key is one file name: ".", "..", names starting with "."
// (hidden files, which are never listed as keys) and keys holding "/" or NUL
// are refused with an error. The empty key holds nothing: reading it gives
// nothing, removing it succeeds, and writing under it is a programming error.
//
// The store's data is its owner's only: files 0600 in a folder 0700 (an
// existing folder is tightened on the next write). Staging files of a write
// killed midway are removed when the store is made. A file that cannot be
// read back (cut short, damaged, of a class not allowed, a folder in its
// place, over the size bound) is never written over: the read moves it aside
// next to itself ("<key>.unreadable-<date>", see PFUnreadableFile.h), reports
// the reason and the key starts empty. When it cannot even be moved, writes
// and removals of that key fail until a read succeeds. Moved-aside names are
// neither listed nor accepted as keys.
//
// A key may also have a journal (".<key>.journal", MXKJournalFile.h) of
// records appended after its snapshot; reading the value gives the snapshot
// alone, and writing or removing the value empties the journal.

#include <array>
#include <map>
#include <mutex>

#include "MentorixKit/core/storage/MXKJournaledObjectStoring.h"
#include "MentorixKit/core/storage/MXKObjectStoring.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class MXKFileBackedObjectStore : public PFObject, public MXKObjectStoring, public MXKJournaledObjectStoring {
 public:
  // A store in a fresh folder named by a new UUID in the temporary directory.
  MXKFileBackedObjectStore();
  // The folder need not exist; it must be a file URL.
  explicit MXKFileBackedObjectStore(PFURL directoryURL);

  const PFURL& directoryURL() const { return directoryURL_; }
  static bool isValidKey(std::string_view key);

  PFValue storedValueForKeyOfClasses(const std::string& key, const PFAllowedClasses& classes,
                                     PFErrorRef* error) override;
  [[nodiscard]] bool setStoredValueForKey(const PFValue& value, const std::string& key, PFErrorRef* error) override;
  // A missing file is no error.
  [[nodiscard]] bool removeStoredValueForKey(const std::string& key, PFErrorRef* error) override;
  // The visible file names; a missing folder gives the empty set.
  [[nodiscard]] std::optional<std::set<std::string>> allKeys(PFErrorRef* error) override;

  // MXKJournaledObjectStoring
  [[nodiscard]] bool setArchivedDataForKey(const PFData& data, const std::string& key, PFErrorRef* error) override;
  std::vector<PFData> journalRecordsForKey(const std::string& key) override;
  [[nodiscard]] std::optional<PFData> archivedDataForKey(const std::string& key, PFErrorRef* error) override;
  [[nodiscard]] bool appendJournalRecordForKey(const PFData& record, const std::string& key,
                                               PFErrorRef* error) override;
  std::uint64_t journalSizeForKey(const std::string& key) override;
  [[nodiscard]] std::optional<UndoPoint> beginUndoableWriteForKey(const std::string& key, bool wholeWrite,
                                                                  PFErrorRef* error) override;
  [[nodiscard]] bool undoWrite(const UndoPoint& point, PFErrorRef* error) override;
  void endUndoableWrite(const UndoPoint& point) override;

 private:
  // What is known of a key's journal: the digest of the snapshot it
  // follows (empty: no snapshot) and where the next record goes (0: the
  // journal is to be started anew).
  struct JournalState {
    PFData snapshotDigest;
    bool lengthKnown = false;
    std::uint64_t validLength = 0;
    // The snapshot file as last seen (device, inode, size, change time):
    // records are added only while it is still the one they follow.
    std::array<std::uint64_t, 4> snapshotIdentity{};
  };
  static std::optional<std::array<std::uint64_t, 4>> identityOfFile(const std::string& path);
  [[nodiscard]] bool checkSnapshotIsFollowed(const std::string& key, JournalState& state, PFErrorRef* error);
  std::string journalPathForKey(const std::string& key) const;
  void noteSnapshot(const std::string& key, const PFData& data);
  // Fills in the digest and length of the key's journal from disk.
  JournalState& journalState(const std::string& key, std::vector<PFData>* records);
  std::mutex journalMutex_;
  std::map<std::string, JournalState> journals_;

  std::string pathForKey(const std::string& key) const;
  // Moves the file of `key` aside after a failed read, or holds the key.
  void setAsideUnreadableFile(const std::string& key, const PFErrorRef& reason, PFErrorRef* error);
  [[nodiscard]] bool refuseHeldKey(const std::string& key, PFErrorRef* error);
  PFURL directoryURL_;
  std::mutex heldMutex_;
  // Keys whose unreadable file could not be moved aside, with the read error.
  std::map<std::string, PFErrorRef> heldKeys_;
};
