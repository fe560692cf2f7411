/*
 * Gives access to single objects of a binary property list held in memory. open() checks the
 * header and trailer and records where the offset table lies; object() then finds an object by
 * index, checks that its payload fits before the table and describes it by marker, count and
 * payload position. The value methods turn such a description into a number or UTF-8 text, and
 * return false for a wrong kind or a value they cannot represent. They do not repeat the bounds
 * checks, so they must be given what a successful object() call filled in.
 */
#include "platform/foundation/PFBinaryPropertyListReader.h"

#include <cstring>
#include <limits>

namespace {
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

// Expects a code point up to 0x10FFFF that is no surrogate, which stringValue() ensures. U+20AC,
// for instance, takes the three-byte branch and becomes E2 82 AC.
void appendUTF8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}
}  // namespace

bool PFBinaryPropertyListReader::open(const std::uint8_t* bytes, std::size_t length, std::uint64_t maxObjects,
                                      const char** reason) {
  auto fail = [&](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (!bytes || length < kHeaderSize + kTrailerSize || std::memcmp(bytes, "bplist00", kHeaderSize) != 0)
    return fail("The data is not a binary property list.");
  // Keeps the pointer without copying, so the bytes must outlive the reader. The fields are filled
  // before the checks below, so a reader whose open() failed must not be used.
  bytes_ = bytes;
  length_ = length;
  const std::uint8_t* trailer = bytes + length - kTrailerSize;
  offsetSize_ = trailer[6];
  refSize_ = trailer[7];
  objectCount_ = bigEndian(trailer + 8, 8);
  top_ = bigEndian(trailer + 16, 8);
  tableOffset_ = bigEndian(trailer + 24, 8);
  const std::uint64_t tableEnd = length - kTrailerSize;
  // Has to come before the offset table check, which divides by the offset size.
  if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || objectCount_ == 0 || top_ >= objectCount_)
    return fail("The binary property list has a malformed trailer.");
  if (objectCount_ > maxObjects) return fail("The property list holds too many objects.");
  // Dividing the room by the entry size avoids an overflow that multiplying a hostile-looking
  // count could cause.
  if (tableOffset_ < kHeaderSize || tableOffset_ > tableEnd || objectCount_ > (tableEnd - tableOffset_) / offsetSize_)
    return fail("The binary property list has a malformed offset table.");
  return true;
}

// Looks at this one object only: child references are neither followed nor range-checked here, and
// each is checked when it is passed in as an index. On failure `out` may already hold the marker
// but not a new count or payload.
bool PFBinaryPropertyListReader::object(std::uint64_t index, Object* out) const {
  if (index >= objectCount_) return false;
  const std::uint64_t offset = bigEndian(bytes_ + tableOffset_ + index * offsetSize_, offsetSize_);
  if (offset < kHeaderSize || offset >= tableOffset_) return false;
  const std::uint8_t marker = bytes_[offset];
  const std::uint8_t low = marker & 0x0F;
  std::uint64_t cursor = offset + 1;
  std::uint64_t count = 0;
  out->marker = marker;
  switch (marker >> 4) {
    case Simple:
      if (marker != 0x00 && marker != 0x08 && marker != 0x09 && marker != 0x0F) return false;
      break;
    case Integer:
      if (low > 4) return false;
      count = std::uint64_t{1} << low;
      if (!fits(cursor, count, 1)) return false;
      break;
    case Real:
      if (low != 2 && low != 3) return false;
      count = std::uint64_t{1} << low;
      if (!fits(cursor, count, 1)) return false;
      break;
    case Date:
      if (marker != 0x33) return false;
      count = 8;
      if (!fits(cursor, count, 1)) return false;
      break;
    case UID:
      count = std::uint64_t{low} + 1;
      if (!fits(cursor, count, 1)) return false;
      break;
    case Data:
    case ASCIIString:
    case UTF16String:
    case Array:
    case Set:
    case Dictionary: {
      count = low;
      // Counts of 15 and more are stored as an integer object after the marker. For 5F 11 01 00
      // the width is 2 bytes, the count 256, and the cursor moves 3 bytes on to the first
      // character.
      if (low == 0x0F) {
        if (cursor >= tableOffset_ || (bytes_[cursor] >> 4) != Integer || (bytes_[cursor] & 0x0F) > 3) return false;
        const std::size_t n = std::size_t{1} << (bytes_[cursor] & 0x0F);
        if (!fits(cursor + 1, n, 1)) return false;
        count = bigEndian(bytes_ + cursor + 1, n);
        cursor += 1 + n;
      }
      const auto kind = static_cast<Kind>(marker >> 4);
      if (kind == Data || kind == ASCIIString) {
        if (!fits(cursor, count, 1)) return false;
      } else if (kind == UTF16String) {
        if (!fits(cursor, count, 2)) return false;
      } else {
        // Without this bound, doubling the count could wrap to a small number that seems to fit.
        if (kind == Dictionary && count > std::numeric_limits<std::uint64_t>::max() / 2) return false;
        if (!fits(cursor, kind == Dictionary ? count * 2 : count, refSize_)) return false;
      }
      break;
    }
    default: return false;
  }
  // The unit depends on the kind: bytes for numbers, dates, UIDs and data, characters or 16-bit
  // units for strings, elements for arrays and sets, and pairs for dictionaries, whose payload
  // holds twice as many references.
  out->count = count;
  out->payload = cursor;
  return true;
}

// Eight-byte integers are two's complement, so eight FF bytes read as -1, while shorter ones are
// unsigned: a single FF is 255.
bool PFBinaryPropertyListReader::integerValue(const Object& o, std::int64_t* out) const {
  if (o.kind() != Integer) return false;
  const std::uint8_t* p = bytesOf(o);
  if (o.count == 16) {
    // Used for values above the signed 64-bit range, which no caller holds.
    const std::uint64_t high = bigEndian(p, 8), low = bigEndian(p + 8, 8);
    // The upper half must be zero and the lower half within the signed range, so a 16-byte
    // negative number is refused too.
    if (high != 0 || low > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    *out = static_cast<std::int64_t>(low);
    return true;
  }
  *out = static_cast<std::int64_t>(bigEndian(p, o.count));
  return true;
}

// A date is returned as its stored number, without conversion. The bits are copied with memcpy, as
// reading them through a cast pointer would break the aliasing rules.
bool PFBinaryPropertyListReader::realValue(const Object& o, double* out) const {
  if (o.kind() != Real && o.kind() != Date) return false;
  const std::uint8_t* p = bytesOf(o);
  if (o.count == 4) {
    const auto bits = static_cast<std::uint32_t>(bigEndian(p, 4));
    float f;
    std::memcpy(&f, &bits, 4);
    *out = f;
    return true;
  }
  const std::uint64_t bits = bigEndian(p, 8);
  std::memcpy(out, &bits, 8);
  return true;
}

// The format allows up to 16 bytes, but more than 8 would not fit the result, so those are refused
// even if the leading bytes are zero.
bool PFBinaryPropertyListReader::uidValue(const Object& o, std::uint64_t* out) const {
  if (o.kind() != UID || o.count > 8) return false;
  *out = bigEndian(bytesOf(o), o.count);
  return true;
}

// Produces UTF-8 from either string kind. Refused ASCII text leaves `out` untouched, while refused
// UTF-16 leaves what was converted up to the bad unit.
bool PFBinaryPropertyListReader::stringValue(const Object& o, std::string* out) const {
  const std::uint8_t* p = bytesOf(o);
  if (o.kind() == ASCIIString) {
    for (std::uint64_t i = 0; i < o.count; ++i)
      if (p[i] >= 0x80) return false;
    out->assign(reinterpret_cast<const char*>(p), o.count);
    return true;
  }
  if (o.kind() != UTF16String) return false;
  out->clear();
  out->reserve(o.count);
  for (std::uint64_t i = 0; i < o.count; ++i) {
    auto c = static_cast<std::uint32_t>(bigEndian(p + 2 * i, 2));
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate needs a low one after it, so one at the very end is refused before the
      // read below could pass the payload.
      if (i + 1 >= o.count) return false;
      const auto low = static_cast<std::uint32_t>(bigEndian(p + 2 * (i + 1), 2));
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Each surrogate carries 10 bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
      // and the extra increment below skips the unit already used.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    appendUTF8(*out, c);
  }
  return true;
}
