#pragma once
// Bounds-checked access to the objects of a binary property list
// ("bplist00") held in memory, without building a tree: a reader asks for an
// object by its index and gets its kind, its count and where its bytes are,
// with every extent checked against the object area. Nothing is followed on
// its own, so the caller decides (and bounds) how far references are walked.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class PFBinaryPropertyListReader {
 public:
  // Object kinds, the high nibble of an object's marker.
  enum Kind : std::uint8_t {
    Simple = 0x0,  // null, false, true, fill
    Integer = 0x1,
    Real = 0x2,
    Date = 0x3,
    Data = 0x4,
    ASCIIString = 0x5,
    UTF16String = 0x6,
    UID = 0x8,
    Array = 0xA,
    Set = 0xC,
    Dictionary = 0xD,
  };

  struct Object {
    std::uint8_t marker = 0;
    // Bytes (data, ASCII), UTF-16 units, members (array, set) or pairs
    // (dictionary); the byte width for integers, reals, dates and UIDs.
    std::uint64_t count = 0;
    std::uint64_t payload = 0;  // offset of the first byte after the marker and count
    Kind kind() const { return static_cast<Kind>(marker >> 4); }
    bool isString() const { return kind() == ASCIIString || kind() == UTF16String; }
  };

  // Checks the header, the trailer and the offset table's extent. False,
  // with a reason, when they are malformed or hold more than `maxObjects`.
  bool open(const std::uint8_t* bytes, std::size_t length, std::uint64_t maxObjects, const char** reason);

  std::uint64_t objectCount() const { return objectCount_; }
  std::uint64_t topObject() const { return top_; }

  // The object at `index`, false when the index, its offset, its marker or
  // its extent is out of bounds.
  bool object(std::uint64_t index, Object* out) const;

  // Reference `i` of a container: members of an array or set; keys (first
  // `count`) then values of a dictionary. Not checked against objectCount().
  std::uint64_t reference(const Object& container, std::uint64_t i) const {
    return bigEndian(bytes_ + container.payload + i * refSize_, refSize_);
  }
  // Number of references a container holds (0 for other kinds).
  static std::uint64_t referenceCount(const Object& o) {
    return o.kind() == Dictionary ? o.count * 2 : (o.kind() == Array || o.kind() == Set) ? o.count : 0;
  }

  const std::uint8_t* bytesOf(const Object& o) const { return bytes_ + o.payload; }

  // Values of scalar objects; false when the object is of another kind or
  // malformed. Integers of 1, 2 and 4 bytes are unsigned, of 8 bytes two's
  // complement; the 16-byte form holds only values of the signed range.
  bool integerValue(const Object& o, std::int64_t* out) const;
  // 4- or 8-byte reals, and dates (seconds since the reference date).
  bool realValue(const Object& o, double* out) const;
  bool uidValue(const Object& o, std::uint64_t* out) const;
  // Text of a string object as UTF-8; an ASCII string must be ASCII and a
  // UTF-16 string must pair its surrogates.
  bool stringValue(const Object& o, std::string* out) const;
  // The bytes of an ASCII string, without a copy; nothing for other kinds.
  std::string_view asciiBytes(const Object& o) const {
    return o.kind() == ASCIIString ? std::string_view(reinterpret_cast<const char*>(bytes_ + o.payload), o.count)
                                   : std::string_view();
  }

  static std::uint64_t bigEndian(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
  }

 private:
  bool fits(std::uint64_t at, std::uint64_t count, std::uint64_t unit) const {
    return at <= tableOffset_ && count <= (tableOffset_ - at) / unit;
  }

  const std::uint8_t* bytes_ = nullptr;
  std::size_t length_ = 0;
  std::size_t offsetSize_ = 0, refSize_ = 0;
  std::uint64_t objectCount_ = 0, top_ = 0, tableOffset_ = 0;
};
