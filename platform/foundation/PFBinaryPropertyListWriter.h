#pragma once
// Writes a binary property list ("bplist00") object by object, in the order
// of their indexes, straight into its bytes. The caller knows how many
// objects there are before it starts (that fixes the width of references)
// and writes a container's references right after its header.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/foundation/PFData.h"

class PFBinaryPropertyListWriter {
 public:
  explicit PFBinaryPropertyListWriter(std::uint64_t objectCount, std::size_t sizeHint = 0);

  // Each of these starts the next object.
  void boolean(bool value) { begin(); out_.push_back(value ? 0x09 : 0x08); }
  // The bit pattern of a signed value: values past 32 bits take 8 bytes.
  void integer(std::uint64_t value);
  void real(double value);
  void uid(std::uint64_t value);
  // UTF-8 text: ASCII is stored as it is, anything else as UTF-16.
  void string(std::string_view text);
  void data(const std::uint8_t* bytes, std::size_t length);
  // Followed by `count` references (array), or `pairs` key references then
  // `pairs` value references (dictionary).
  void array(std::uint64_t count) { begin(); markerAndCount(0xA0, count); }
  void dictionary(std::uint64_t pairs) { begin(); markerAndCount(0xD0, pairs); }
  void reference(std::uint64_t index) { appendBigEndian(index, refSize_); }

  // The whole property list with `top` as its root object.
  PFData finish(std::uint64_t top);

  // The fewest of 1, 2, 4 or 8 bytes that hold `value`.
  static int bytesFor(std::uint64_t value) {
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFull ? 4 : 8;
  }

 private:
  void begin() { offsets_.push_back(out_.size()); }
  void markerAndCount(std::uint8_t marker, std::uint64_t count);
  void appendBigEndian(std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }

  PFData out_;
  std::vector<std::uint64_t> offsets_;
  int refSize_;
};
