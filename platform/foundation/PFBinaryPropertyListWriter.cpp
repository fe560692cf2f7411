/*
 * Objects go straight into one byte buffer that opens with the eight-byte magic, and begin() notes
 * where each one starts, so an object's index is the order in which it was begun. finish() appends
 * those offsets as a table and then the 32-byte trailer from which a reader finds everything else.
 * References have one width, fixed in the constructor, so the announced count has to cover each
 * index given to reference(). finish() moves the buffer out, which makes it the last call on a
 * writer.
 */
#include "platform/foundation/PFBinaryPropertyListWriter.h"

#include <cstring>

namespace {
// Decodes one code point of UTF-8 (the writers pass valid text; anything
// else is taken apart the same lenient way every time).
std::uint32_t nextCodePoint(const unsigned char*& p, const unsigned char* end) {
  std::uint32_t cp = *p;
  const int extra = cp < 0x80 ? 0 : (cp & 0xE0) == 0xC0 ? 1 : (cp & 0xF0) == 0xE0 ? 2 : 3;
  cp &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
  for (int i = 1; i <= extra && p + i < end; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  p += extra + 1;
  return cp;
}
}  // namespace

// The width comes from the largest index, not the count: 256 objects still fit one-byte
// references, 257 need two. The test for zero keeps the subtraction from wrapping round to an
// eight-byte width.
PFBinaryPropertyListWriter::PFBinaryPropertyListWriter(std::uint64_t objectCount, std::size_t sizeHint)
    : out_{'b', 'p', 'l', 'i', 's', 't', '0', '0'}, refSize_(bytesFor(objectCount ? objectCount - 1 : 0)) {
  out_.reserve(sizeHint);
  offsets_.reserve(objectCount);
}

void PFBinaryPropertyListWriter::markerAndCount(std::uint8_t marker, std::uint64_t count) {
  if (count < 15) {
    out_.push_back(static_cast<std::uint8_t>(marker | count));
    return;
  }
  // A low nibble of 15 means the count follows as an integer with its own marker, 0x10 plus the
  // power of two of its width. A string of 300 ASCII bytes starts 5F 11 01 2C.
  out_.push_back(static_cast<std::uint8_t>(marker | 0x0F));
  const int bytes = bytesFor(count);
  out_.push_back(static_cast<std::uint8_t>(0x10 | (bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3)));
  appendBigEndian(count, bytes);
}

void PFBinaryPropertyListWriter::integer(std::uint64_t value) {
  begin();
  const int bytes = bytesFor(value);
  out_.push_back(static_cast<std::uint8_t>(0x10 | (bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3)));
  appendBigEndian(value, bytes);
}

void PFBinaryPropertyListWriter::real(double value) {
  begin();
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  out_.push_back(0x23);
  appendBigEndian(bits, 8);
}

void PFBinaryPropertyListWriter::uid(std::uint64_t value) {
  begin();
  const int bytes = bytesFor(value);
  // Unlike an integer's marker, this nibble holds the width minus one, so four bytes give 0x83.
  out_.push_back(static_cast<std::uint8_t>(0x80 | (bytes - 1)));
  appendBigEndian(value, bytes);
}

void PFBinaryPropertyListWriter::string(std::string_view text) {
  begin();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  bool ascii = true;
  for (const auto* q = p; q < end && ascii; ++q) ascii = *q < 0x80;
  if (ascii) {
    markerAndCount(0x50, text.size());
    out_.insert(out_.end(), p, end);
    return;
  }
  // The count is written before the text, so a first pass adds up the UTF-16 units. U+1F600 counts
  // as two and is written as D83D DE00.
  std::uint64_t units = 0;
  for (const auto* q = p; q < end;) units += nextCodePoint(q, end) >= 0x10000 ? 2 : 1;
  markerAndCount(0x60, units);
  while (p < end) {
    std::uint32_t cp = nextCodePoint(p, end);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      appendBigEndian(0xD800 + (cp >> 10), 2);
      appendBigEndian(0xDC00 + (cp & 0x3FF), 2);
    } else {
      appendBigEndian(cp & 0xFFFF, 2);
    }
  }
}

void PFBinaryPropertyListWriter::data(const std::uint8_t* bytes, std::size_t length) {
  begin();
  markerAndCount(0x40, length);
  out_.insert(out_.end(), bytes, bytes + length);
}

PFData PFBinaryPropertyListWriter::finish(std::uint64_t top) {
  const std::uint64_t tableOffset = out_.size();
  // Every object starts before the table, so a width that holds the table's own offset holds each
  // entry as well.
  const int offsetSize = bytesFor(tableOffset);
  out_.reserve(out_.size() + offsets_.size() * offsetSize + 32);
  for (std::uint64_t offset : offsets_) appendBigEndian(offset, offsetSize);
  out_.insert(out_.end(), 6, 0);
  out_.push_back(static_cast<std::uint8_t>(offsetSize));
  out_.push_back(static_cast<std::uint8_t>(refSize_));
  appendBigEndian(offsets_.size(), 8);
  appendBigEndian(top, 8);
  appendBigEndian(tableOffset, 8);
  return std::move(out_);
}
