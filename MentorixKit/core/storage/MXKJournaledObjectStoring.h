#pragma once
// What a store offers an owner that saves large values by their changes: the
// value's archive (the snapshot) written from bytes the owner made, records
// appended after it in a journal, and a way back when one write of several
// fails. The store keeps the records as bytes and hands them back in order;
// applying them is the owner's part. Writing the snapshot (or removing the
// value) empties the journal. Calls for one key are made one at a time, from
// any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"

class MXKJournaledObjectStoring {
 public:
  virtual ~MXKJournaledObjectStoring() = default;

  // `data` is the value's archive, as MXKArchivedDataForStoredValue makes it.
  [[nodiscard]] virtual bool setArchivedDataForKey(const PFData& data, const std::string& key, PFErrorRef* error) = 0;
  // The records appended since the snapshot that the last read of the key
  // found (or, before any read, the one on disk). A damaged tail is left out
  // and logged; a journal of an older snapshot gives none.
  virtual std::vector<PFData> journalRecordsForKey(const std::string& key) = 0;
  // The snapshot's bytes as they are on disk; nothing (no error) without one.
  [[nodiscard]] virtual std::optional<PFData> archivedDataForKey(const std::string& key, PFErrorRef* error) = 0;
  // On disk (flushed) when it answers true. Refused when the snapshot file
  // is no longer the one the journal follows (replaced or gone behind the
  // store's back): the records would then be lost or applied to another.
  [[nodiscard]] virtual bool appendJournalRecordForKey(const PFData& record, const std::string& key,
                                                       PFErrorRef* error) = 0;
  // Bytes of the journal (0 without one).
  virtual std::uint64_t journalSizeForKey(const std::string& key) = 0;

  // A write of the key that may have to be taken back: begin before the
  // write, then either undo (the key's files as they were at begin) or end.
  struct UndoPoint {
    std::string key;
    bool wholeWrite = false;
    bool hadSnapshot = false;
    bool hadJournal = false;
    std::uint64_t journalLength = 0;
  };
  [[nodiscard]] virtual std::optional<UndoPoint> beginUndoableWriteForKey(const std::string& key, bool wholeWrite,
                                                                          PFErrorRef* error) = 0;
  [[nodiscard]] virtual bool undoWrite(const UndoPoint& point, PFErrorRef* error) = 0;
  virtual void endUndoableWrite(const UndoPoint& point) = 0;
};
