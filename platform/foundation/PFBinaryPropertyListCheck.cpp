/*
 * Validates the structure of a binary property list without building any values. The trailer is
 * checked first, since it gives the integer sizes, object count and offset table that all later
 * reads depend on. A depth-first walk from the top object then checks each object it reaches,
 * remembering its state and height so that shared objects are walked once and cycles are found.
 * The first failure stores a reason, if the caller wants one, and ends the whole walk. Objects
 * that nothing refers to are not visited.
 */
#include "platform/foundation/PFBinaryPropertyListCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v = (v << 8) | p[i];
  return v;
}

// Writers pick the fewest bytes that hold the largest offset or reference.
bool isValidIntSize(std::size_t size) { return size >= 1 && size <= 8; }

class Checker {
 public:
  Checker(const std::uint8_t* bytes, std::size_t length, std::size_t maxDepth, std::string* reason)
      : b_(bytes), n_(length), maxDepth_(maxDepth), reason_(reason) {}

  bool run(std::size_t maxObjects) {
    if (n_ < kHeaderSize + kTrailerSize || std::memcmp(b_, "bplist00", kHeaderSize) != 0)
      return fail("not a binary property list");
    const std::uint8_t* t = b_ + n_ - kTrailerSize;
    offsetSize_ = t[6];
    refSize_ = t[7];
    count_ = readBigEndian(t + 8, 8);
    const std::uint64_t top = readBigEndian(t + 16, 8);
    tableOffset_ = readBigEndian(t + 24, 8);
    if (!isValidIntSize(offsetSize_) || !isValidIntSize(refSize_)) return fail("bad integer sizes in the trailer");
    // The limit also bounds the two per-object tables allocated below.
    if (count_ == 0 || count_ > maxObjects) return fail("bad object count");
    if (top >= count_) return fail("bad top object");
    const std::uint64_t tableEnd = n_ - kTrailerSize;
    // Divides instead of multiplying, so a huge count cannot overflow. With 100 bytes of room and
    // 2-byte offsets, up to 50 objects fit. Later reads of the table rely on this.
    if (tableOffset_ < kHeaderSize || tableOffset_ > tableEnd || (tableEnd - tableOffset_) / offsetSize_ < count_)
      return fail("bad offset table");
    state_.assign(count_, 0);
    height_.assign(count_, 0);
    std::size_t h = 0;
    return visit(top, 1, &h);
  }

 private:
  bool fail(const char* why) {
    if (reason_) *reason_ = why;
    return false;
  }

  // Bytes from `pos` to the offset table must hold `size` more bytes.
  bool fits(std::uint64_t pos, std::uint64_t size) const { return pos <= tableOffset_ && size <= tableOffset_ - pos; }

  // An object must start after the header and before the offset table. The caller ensures that
  // `index` is below the object count.
  bool offsetOf(std::uint64_t index, std::uint64_t* out) const {
    *out = readBigEndian(b_ + tableOffset_ + index * offsetSize_, offsetSize_);
    return *out >= kHeaderSize && *out < tableOffset_;
  }

  // The element count of the object at `pos`, and where its payload starts.
  bool countOf(std::uint64_t pos, std::uint64_t* count, std::uint64_t* payload) const {
    // A low nibble under 15 is the count itself; 15 means an integer object with the count
    // follows. The bytes AF 10 14 give an array of 20 elements whose payload starts three bytes
    // after `pos`.
    const std::uint8_t low = b_[pos] & 0x0F;
    if (low != 0x0F) {
      *count = low;
      *payload = pos + 1;
      return true;
    }
    if (!fits(pos + 1, 1)) return false;
    const std::uint8_t marker = b_[pos + 1];
    if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return false;
    const std::size_t size = std::size_t(1) << (marker & 0x0F);
    if (!fits(pos + 2, size)) return false;
    *count = readBigEndian(b_ + pos + 2, size);
    *payload = pos + 2 + size;
    return true;
  }

  // Checks the object `index` at nesting `depth` (the top is 1) and reports
  // its own height (a scalar is 1). Heights are remembered, so shared objects
  // are checked once; recursion never goes deeper than maxDepth.
  bool visit(std::uint64_t index, std::size_t depth, std::size_t* height) {
    // An object checked before may now sit deeper, so its remembered height is measured again from
    // here. With a limit of 5, a height of 3 passes at depth 3 (3 + 3 - 1 = 5) and fails at depth
    // 4.
    if (state_[index] == 2) {
      *height = height_[index];
      return depth + *height - 1 <= maxDepth_ ? true : fail("nested too deeply");
    }
    // State 1 means the object is still open further up the recursion, so this reference leads
    // back into its own container.
    if (state_[index] == 1) return fail("reference cycle");
    if (depth > maxDepth_) return fail("nested too deeply");
    std::uint64_t pos = 0;
    if (!offsetOf(index, &pos)) return fail("object offset out of range");
    const std::uint8_t marker = b_[pos];
    const std::uint8_t low = marker & 0x0F;
    std::uint64_t count = 0, payload = 0, refs = 0;
    bool ok = true;
    switch (marker >> 4) {
      case 0x0: ok = marker == 0x00 || marker == 0x08 || marker == 0x09 || marker == 0x0F; break;
      // The low nibble is the power of two of the width: 0x12 is followed by 4 bytes, and 0x14,
      // the widest accepted, by 16.
      case 0x1: ok = low <= 4 && fits(pos + 1, std::uint64_t(1) << low); break;
      case 0x2: ok = (low == 2 || low == 3) && fits(pos + 1, std::uint64_t(1) << low); break;
      case 0x3: ok = marker == 0x33 && fits(pos + 1, 8); break;
      case 0x4:
      case 0x5: ok = countOf(pos, &count, &payload) && fits(payload, count); break;
      // Counts 16-bit units, so the payload is twice as many bytes; the bound keeps the doubling
      // from wrapping.
      case 0x6: ok = countOf(pos, &count, &payload) && count <= (UINT64_MAX / 2) && fits(payload, count * 2); break;
      case 0x8: ok = fits(pos + 1, std::uint64_t(low) + 1); break;
      case 0xA:
      case 0xC:
      case 0xD:
        ok = countOf(pos, &count, &payload);
        // A dictionary holds a key and a value reference for each entry. The doubling may wrap
        // here, but the next line refuses such counts before `refs` is relied on, and it divides
        // by the reference size before anything is multiplied.
        refs = (marker >> 4) == 0xD ? count * 2 : count;
        ok = ok && count <= UINT64_MAX / 2 && refs <= (tableOffset_ - std::min(payload, tableOffset_)) / refSize_ &&
             fits(payload, refs * refSize_);
        break;
      default: ok = false;
    }
    if (!ok) return fail("malformed object");
    std::size_t own = 1;
    // Scalars and empty containers have no children and keep height 1.
    if (refs > 0) {
      state_[index] = 1;
      for (std::uint64_t i = 0; i < refs; ++i) {
        const std::uint64_t child = readBigEndian(b_ + payload + i * refSize_, refSize_);
        // Must come before the recursion, which indexes the state and height tables with `child`.
        if (child >= count_) return fail("reference out of range");
        std::size_t h = 0;
        if (!visit(child, depth + 1, &h)) return false;
        own = std::max(own, h + 1);
      }
    }
    // Marked as checked only after every child has passed. A failure abandons the walk, so state 1
    // never has to be undone.
    state_[index] = 2;
    height_[index] = static_cast<std::uint8_t>(own);
    *height = own;
    return true;
  }

  const std::uint8_t* b_;
  std::uint64_t n_;
  std::size_t maxDepth_;
  std::string* reason_;
  std::size_t offsetSize_ = 0, refSize_ = 0;
  std::uint64_t count_ = 0, tableOffset_ = 0;
  std::vector<std::uint8_t> state_;  // 0 unseen, 1 being checked, 2 checked
  std::vector<std::uint8_t> height_;  // heights never exceed maxDepth + 1
};
}  // namespace

bool PFBinaryPropertyListIsWellFormed(const std::uint8_t* bytes, std::size_t length, std::size_t maxDepth,
                                      std::size_t maxObjects, std::string* reason) {
  if (!bytes) return false;
  // The cap of 250 bounds the recursion and keeps every height within the byte it is stored in.
  return Checker(bytes, length, std::min<std::size_t>(maxDepth, 250), reason).run(maxObjects);
}
