/*
 * Builds and checks journal bytes in memory; no file is touched here. The writing side makes a
 * header from a snapshot digest and wraps payloads in frames. The reading side rebuilds the
 * expected header with the same function, compares it byte for byte, then walks the frames until
 * one does not hold. Both sides share the checksum, and the big-endian helpers mirror each other,
 * so a change of layout has to be made on both.
 */
#include "MentorixKit/core/storage/MXKJournalFile.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr char kMagic[8] = {'M', 'X', 'K', 'J', 'R', 'N', 'L', '1'};

std::uint32_t readBigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

void appendBigEndian32(PFData& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Byte-wise table for the reflected CRC-32 polynomial, built on the first call. Initialization of
// a function-local static is thread-safe, so simultaneous first calls see one finished table.
const std::array<std::uint32_t, 256>& crcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

}  // namespace

// Starting from all ones makes leading zero bytes count. Empty input skips the loop and gives 0.
std::uint32_t MXKCRC32(const std::uint8_t* bytes, std::size_t size) {
  const auto& table = crcTable();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = table[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

PFData MXKJournalHeader(const PFData& snapshotDigest) {
  // Filled in place: GCC's -O2 bounds check misreads an insert into a
  // vector that starts out as the magic.
  PFData header(MXKJournalHeaderSize, 0);
  std::memcpy(header.data(), kMagic, sizeof kMagic);
  // At most 40 - 8 = 32 digest bytes fit; a shorter digest leaves zeros behind it.
  const std::size_t digestBytes = std::min(snapshotDigest.size(), MXKJournalHeaderSize - sizeof kMagic);
  for (std::size_t i = 0; i < digestBytes; ++i) header[sizeof kMagic + i] = snapshotDigest[i];
  return header;
}

PFData MXKJournalFrame(const PFData& payload) {
  PFData frame;
  frame.reserve(payload.size() + 8);
  appendBigEndian32(frame, static_cast<std::uint32_t>(payload.size()));
  appendBigEndian32(frame, MXKCRC32(payload.data(), payload.size()));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

MXKJournalContents MXKReadJournal(const std::uint8_t* bytes, std::size_t size, const PFData& snapshotDigest) {
  MXKJournalContents contents;
  // The size test comes first because both comparisons read up to 40 bytes. Either early return
  // leaves validLength at 0.
  if (size < MXKJournalHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    contents.problem = "the journal has no valid header";
    return contents;
  }
  const PFData expected = MXKJournalHeader(snapshotDigest);
  if (std::memcmp(bytes, expected.data(), MXKJournalHeaderSize) != 0) {
    contents.problem = "the journal follows another snapshot";
    return contents;
  }
  contents.matchesSnapshot = true;
  std::size_t offset = MXKJournalHeaderSize;
  while (offset < size) {
    if (size - offset < 8) {
      contents.problem = "a record header is cut short";
      break;
    }
    const std::uint32_t length = readBigEndian32(bytes + offset);
    const std::uint32_t crc = readBigEndian32(bytes + offset + 4);
    // The check above guarantees eight bytes here, so the subtraction cannot wrap. With size 60
    // and offset 40, 12 payload bytes remain and a length of 13 stops the walk.
    if (length > MXKJournalMaximumRecordSize || length > size - offset - 8) {
      contents.problem = "a record is cut short";
      break;
    }
    const std::uint8_t* payload = bytes + offset + 8;
    if (MXKCRC32(payload, length) != crc) {
      contents.problem = "a record fails its check";
      break;
    }
    contents.records.emplace_back(payload, payload + length);
    offset += 8 + std::size_t{length};
  }
  // The offset moves only past whole records, so after a break it still marks the start of the bad
  // frame.
  contents.validLength = offset;
  contents.damagedTail = offset < size;
  return contents;
}
