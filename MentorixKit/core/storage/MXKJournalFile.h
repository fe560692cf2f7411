#pragma once
// The journal beside a store's snapshot file: records appended after the
// snapshot was written, each framed so that a write cut short by a crash is
// told apart from a whole record. Bytes only; what a record means is its
// writer's business.
//
// Layout: the 8-byte magic "MXKJRNL1", the 32-byte SHA-256 of the snapshot
// file the records follow, then records, each a 4-byte big-endian length, a
// 4-byte big-endian CRC-32 of the payload, and the payload. A journal whose
// digest is not the snapshot's belongs to an older snapshot (a compaction
// ended between writing the snapshot and starting the journal anew) and
// holds nothing for this one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/PFData.h"

inline constexpr std::size_t MXKJournalHeaderSize = 40;
// Above this a record is taken for damage: no catalog change comes near it.
inline constexpr std::uint32_t MXKJournalMaximumRecordSize = 64u << 20;

struct MXKJournalContents {
  // The whole records, in order.
  std::vector<PFData> records;
  // Bytes up to the end of the last whole record (0 when the header itself
  // is wrong): where the next record goes.
  std::size_t validLength = 0;
  // The header is sound and names the expected snapshot.
  bool matchesSnapshot = false;
  // Bytes after the last whole record that are no whole record.
  bool damagedTail = false;
  // Why the journal (or its tail) was not taken, for the log.
  std::string problem;
};

// The header of a journal following a snapshot with this digest.
PFData MXKJournalHeader(const PFData& snapshotDigest);
// One framed record.
PFData MXKJournalFrame(const PFData& payload);
// Reads journal bytes for the snapshot with `snapshotDigest`: the records up
// to the first frame that is cut short or fails its check.
MXKJournalContents MXKReadJournal(const std::uint8_t* bytes, std::size_t size, const PFData& snapshotDigest);
std::uint32_t MXKCRC32(const std::uint8_t* bytes, std::size_t size);
