#include "platform/foundation/PFPropertyList.h"

#include <plist/plist.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/foundation/PFFormat.h"

namespace {

PFErrorRef readError(const std::string& reason) {
  return PFError::errorWithDomain(PFCocoaErrorDomain, PFPropertyListReadCorruptError,
                                  {{PFLocalizedDescriptionKey, "The data couldn’t be read because it isn’t in the correct format."},
                                   {PFLocalizedFailureReasonErrorKey, reason}});
}

PFErrorRef writeError(const std::string& reason) {
  return PFError::errorWithDomain(PFCocoaErrorDomain, PFPropertyListWriteInvalidError,
                                  {{PFLocalizedDescriptionKey, "The data couldn’t be written because it isn’t a property list."},
                                   {PFLocalizedFailureReasonErrorKey, reason}});
}

// Strings are UTF-8 throughout; text that is not would be mangled by the
// binary encoder's conversion to UTF-16.
bool isValidUTF8(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const std::int32_t length = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(p, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

struct PlistDeleter {
  void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

constexpr std::string_view kBinaryMagic = "bplist00";

// --- Binary documents.

std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// A binary property list is checked and decoded here rather than by
// libplist: its binary parser recurses without bound, copies shared objects
// and aborts on some crafted dictionaries. The structure is validated first
// (trailer, offsets, references, cycles, nesting, expanded size), then values
// are decoded with every length checked against the object area.
class BinaryReader {
 public:
  BinaryReader(std::string_view bytes, const PFPropertyListLimits& limits)
      : b_(reinterpret_cast<const std::uint8_t*>(bytes.data())), length_(bytes.size()), limits_(limits) {}

  PFErrorRef read(PFValue& out) {
    if (auto e = check()) return e;
    if (!decode(root_, out)) return readError(reason_);
    return nullptr;
  }

 private:
  PFErrorRef check() {
    if (length_ < kBinaryMagic.size() + 32) return readError("The binary property list is truncated.");
    const std::uint8_t* trailer = b_ + length_ - 32;
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    objectCount_ = readBigEndian(trailer + 8, 8);
    root_ = readBigEndian(trailer + 16, 8);
    tableOffset_ = readBigEndian(trailer + 24, 8);
    const std::uint64_t tableEnd = length_ - 32;
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || objectCount_ == 0 ||
        root_ >= objectCount_)
      return readError("The binary property list has a malformed trailer.");
    if (objectCount_ > limits_.maxObjects) return readError("The property list holds too many objects.");
    if (tableOffset_ < kBinaryMagic.size() || tableOffset_ > tableEnd ||
        objectCount_ > (tableEnd - tableOffset_) / offsetSize_)
      return readError("The binary property list has a malformed offset table.");

    // Depth-first from the root, with memoised depth and expanded size.
    std::vector<std::uint8_t> state(objectCount_, 0);  // 0 new, 1 on the path, 2 done
    std::vector<std::uint32_t> depth(objectCount_, 0);
    std::vector<std::uint64_t> weight(objectCount_, 0);
    struct Frame {
      std::uint64_t index, first, count, next;
    };
    std::vector<Frame> stack;
    auto push = [&](std::uint64_t index) -> PFErrorRef {
      Frame f{index, 0, 0, 0};
      const int kind = containerRefs(index, f.first, f.count);
      if (kind < 0) return readError("The binary property list has a malformed object.");
      if (kind > 0 && stack.size() >= limits_.maxDepth) return readError("The property list is nested too deeply.");
      depth[index] = kind > 0 ? 1 : 0;
      state[index] = 1;
      weight[index] = 1;
      stack.push_back(f);
      return nullptr;
    };
    if (auto e = push(root_)) return e;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next == f.count) {
        state[f.index] = 2;
        const std::uint64_t index = f.index;
        stack.pop_back();
        if (!stack.empty()) {
          Frame& parent = stack.back();
          depth[parent.index] = std::max(depth[parent.index], depth[index] + 1);
          weight[parent.index] += weight[index];
          if (weight[parent.index] > limits_.maxObjects) return readError("The property list holds too many objects.");
        }
        continue;
      }
      const std::uint64_t child = ref(f.first, f.next);
      ++f.next;
      if (child >= objectCount_) return readError("The binary property list refers to a missing object.");
      if (state[child] == 1) return readError("The binary property list refers to itself.");
      if (state[child] == 2) {
        depth[f.index] = std::max(depth[f.index], depth[child] + 1);
        weight[f.index] += weight[child];
        if (weight[f.index] > limits_.maxObjects) return readError("The property list holds too many objects.");
        if (stack.size() + depth[child] > limits_.maxDepth) return readError("The property list is nested too deeply.");
        continue;
      }
      if (auto e = push(child)) return e;
    }
    return nullptr;
  }

  std::uint64_t objectOffset(std::uint64_t index) const {
    return readBigEndian(b_ + tableOffset_ + index * offsetSize_, offsetSize_);
  }
  std::uint64_t ref(std::uint64_t first, std::uint64_t i) const { return readBigEndian(b_ + first + i * refSize_, refSize_); }

  // The object's marker and its count (the low nibble, or the integer that
  // follows it), with `cursor` left after them; false when malformed.
  bool header(std::uint64_t index, std::uint8_t& marker, std::uint64_t& count, std::uint64_t& cursor) const {
    const std::uint64_t offset = objectOffset(index);
    if (offset < kBinaryMagic.size() || offset >= tableOffset_) return false;
    marker = b_[offset];
    count = marker & 0x0F;
    cursor = offset + 1;
    if (count == 0x0F && (marker >> 4) >= 0x4 && (marker >> 4) != 0x8) {
      if (cursor >= tableOffset_ || (b_[cursor] >> 4) != 0x1 || (b_[cursor] & 0x0F) > 3) return false;
      const std::size_t intBytes = std::size_t{1} << (b_[cursor] & 0x0F);
      if (cursor + 1 + intBytes > tableOffset_) return false;
      count = readBigEndian(b_ + cursor + 1, intBytes);
      cursor += 1 + intBytes;
    }
    return true;
  }

  // -1 malformed, 0 no container, 1 container (with its references).
  int containerRefs(std::uint64_t index, std::uint64_t& first, std::uint64_t& refCount) const {
    refCount = 0;
    std::uint8_t marker;
    std::uint64_t count, cursor;
    if (!header(index, marker, count, cursor)) return -1;
    const std::uint8_t kind = marker >> 4;
    if (kind != 0xA && kind != 0xC && kind != 0xD) return 0;
    if (kind == 0xD) {
      if (count > std::numeric_limits<std::uint64_t>::max() / 2) return -1;
      count *= 2;
    }
    if (count > (tableOffset_ - cursor) / refSize_) return -1;
    first = cursor;
    refCount = count;
    return 1;
  }

  bool fail(const char* reason) {
    reason_ = reason;
    return false;
  }

  bool bytesAt(std::uint64_t cursor, std::uint64_t count, std::uint64_t unit) const {
    return count <= (tableOffset_ - cursor) / unit;
  }

  bool string(std::uint64_t index, std::string& out) {
    std::uint8_t marker;
    std::uint64_t count, cursor;
    if (!header(index, marker, count, cursor)) return fail("The binary property list has a malformed object.");
    const char* p = reinterpret_cast<const char*>(b_ + cursor);
    if ((marker >> 4) == 0x5) {
      if (!bytesAt(cursor, count, 1)) return fail("A string runs past the end of the property list.");
      out.assign(p, count);
      for (unsigned char c : out)
        if (c >= 0x80) return fail("An ASCII string holds a byte that is not ASCII.");
      return true;
    }
    if ((marker >> 4) != 0x6) return fail("A dictionary key is not a string.");
    if (!bytesAt(cursor, count, 2)) return fail("A string runs past the end of the property list.");
    out.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint32_t c = static_cast<std::uint32_t>(readBigEndian(b_ + cursor + 2 * i, 2));
      if (c >= 0xD800 && c <= 0xDBFF) {
        if (i + 1 >= count) return fail("A string holds a broken UTF-16 surrogate pair.");
        const auto low = static_cast<std::uint32_t>(readBigEndian(b_ + cursor + 2 * (i + 1), 2));
        if (low < 0xDC00 || low > 0xDFFF) return fail("A string holds a broken UTF-16 surrogate pair.");
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else if (c >= 0xDC00 && c <= 0xDFFF) {
        return fail("A string holds a broken UTF-16 surrogate pair.");
      }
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
    return true;
  }

  static double realFrom(const std::uint8_t* p, std::size_t n) {
    if (n == 4) {
      const auto bits = static_cast<std::uint32_t>(readBigEndian(p, 4));
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    const std::uint64_t bits = readBigEndian(p, 8);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }

  // Structure, depth and size were checked, so recursion here is bounded.
  bool decode(std::uint64_t index, PFValue& out) {
    std::uint8_t marker;
    std::uint64_t count, cursor;
    if (!header(index, marker, count, cursor)) return fail("The binary property list has a malformed object.");
    const std::uint8_t* p = b_ + cursor;
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08 || marker == 0x09) {
          out = PFValue(marker == 0x09);
          return true;
        }
        return fail("The property list holds a value of an unsupported kind.");
      case 0x1: {
        if (count > 4) return fail("The binary property list has a malformed integer.");
        const std::size_t n = std::size_t{1} << count;
        if (!bytesAt(cursor, n, 1)) return fail("An integer runs past the end of the property list.");
        if (n == 16) {
          // 128-bit form: used for values above the signed 64-bit range,
          // which a PFValue cannot hold.
          const std::uint64_t high = readBigEndian(p, 8), low = readBigEndian(p + 8, 8);
          if (high != 0 || low > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail("An integer is too large.");
          out = PFValue(static_cast<std::int64_t>(low));
          return true;
        }
        // Shorter forms are unsigned; the 8-byte form is two's complement.
        out = PFValue(static_cast<std::int64_t>(readBigEndian(p, n)));
        return true;
      }
      case 0x2: {
        if (count != 2 && count != 3) return fail("The binary property list has a malformed real.");
        const std::size_t n = std::size_t{1} << count;
        if (!bytesAt(cursor, n, 1)) return fail("A real runs past the end of the property list.");
        out = PFValue(realFrom(p, n));
        return true;
      }
      case 0x3: {
        if (marker != 0x33 || !bytesAt(cursor, 8, 1)) return fail("The binary property list has a malformed date.");
        const double t = realFrom(p, 8);
        if (!std::isfinite(t)) return fail("The binary property list has a malformed date.");
        out = PFValue(PFDate(t));
        return true;
      }
      case 0x4:
        if (!bytesAt(cursor, count, 1)) return fail("Data runs past the end of the property list.");
        out = PFValue(PFData(p, p + count));
        return true;
      case 0x5:
      case 0x6: {
        std::string s;
        if (!string(index, s)) return false;
        out = PFValue(std::move(s));
        return true;
      }
      case 0xA:
      case 0xC: {
        PFValue::Array items;
        items.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
          PFValue item;
          if (!decode(ref(cursor, i), item)) return false;
          items.push_back(std::move(item));
        }
        out = PFValue(std::move(items));
        return true;
      }
      case 0xD: {
        PFValue::Dictionary members;
        for (std::uint64_t i = 0; i < count; ++i) {
          std::string key;
          PFValue item;
          if (!string(ref(cursor, i), key) || !decode(ref(cursor, count + i), item)) return false;
          members.insert_or_assign(std::move(key), std::move(item));
        }
        out = PFValue(std::move(members));
        return true;
      }
      default:
        return fail("The property list holds a value of an unsupported kind.");
    }
  }

  const std::uint8_t* b_;
  std::size_t length_;
  const PFPropertyListLimits& limits_;
  std::size_t offsetSize_ = 0, refSize_ = 0;
  std::uint64_t objectCount_ = 0, root_ = 0, tableOffset_ = 0;
  const char* reason_ = "The binary property list is malformed.";
};

bool startsWith(std::string_view s, std::size_t at, std::string_view prefix) {
  return s.size() - at >= prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
}

// libplist's XML parser and its tree destruction recurse, so nesting is
// measured before it sees the text.
PFErrorRef checkXML(std::string_view text, const PFPropertyListLimits& limits) {
  // Entity declarations are never needed in a property list; refusing them
  // shuts out expansion attacks whatever the parser does with them.
  if (text.find("<!ENTITY") != std::string_view::npos) return readError("The property list declares entities.");
  if (text.find('\0') != std::string_view::npos) return readError("The property list contains a NUL character.");
  std::size_t depth = 0;
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    if (startsWith(text, i, "<!--")) {
      i = text.find("-->", i);
      if (i == std::string_view::npos) break;
      continue;
    }
    if (startsWith(text, i, "<![CDATA[")) {
      i = text.find("]]>", i);
      if (i == std::string_view::npos) break;
      continue;
    }
    const bool closing = startsWith(text, i, "</");
    const std::size_t nameAt = i + (closing ? 2 : 1);
    std::size_t nameLength = 0;
    if (startsWith(text, nameAt, "array")) nameLength = 5;
    else if (startsWith(text, nameAt, "dict")) nameLength = 4;
    else continue;
    const std::size_t end = text.find('>', nameAt);
    if (end == std::string_view::npos) break;
    if (closing) {
      if (depth > 0) --depth;
    } else if (text[end - 1] != '/' && (end == nameAt + nameLength || std::isspace(static_cast<unsigned char>(text[nameAt + nameLength])))) {
      if (++depth > limits.maxDepth) return readError("The property list is nested too deeply.");
    }
  }
  return nullptr;
}

// --- libplist tree to PFValue.

struct Converter {
  const PFPropertyListLimits& limits;
  std::size_t objects = 0;
  PFErrorRef error;

  bool convert(plist_t node, std::size_t depth, PFValue& out) {
    if (++objects > limits.maxObjects) return fail("The property list holds too many objects.");
    if (depth > limits.maxDepth) return fail("The property list is nested too deeply.");
    switch (plist_get_node_type(node)) {
      case PLIST_BOOLEAN: {
        std::uint8_t v = 0;
        plist_get_bool_val(node, &v);
        out = PFValue(v != 0);
        return true;
      }
      case PLIST_UINT: {
        // Values above the signed range come back wrapped; this system
        // never writes them.
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        out = PFValue(static_cast<std::int64_t>(v));
        return true;
      }
      case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        out = PFValue(v);
        return true;
      }
      case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        std::string text = s ? std::string(s, length) : std::string();
        if (!isValidUTF8(text)) return fail("A string is not valid UTF-8.");
        out = PFValue(std::move(text));
        return true;
      }
      case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* d = plist_get_data_ptr(node, &length);
        out = PFValue(d ? PFData(d, d + length) : PFData());
        return true;
      }
      case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        out = PFValue(PFDate(static_cast<double>(sec) + static_cast<double>(usec) / 1e6));
        return true;
      }
      case PLIST_ARRAY: {
        PFValue::Array items;
        const std::uint32_t n = plist_array_get_size(node);
        items.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
          plist_t item = plist_array_get_item(node, i);
          if (!item) return fail("The property list has a missing array member.");
          PFValue v;
          if (!convert(item, depth + 1, v)) return false;
          items.push_back(std::move(v));
        }
        out = PFValue(std::move(items));
        return true;
      }
      case PLIST_DICT: {
        PFValue::Dictionary members;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = true;
        for (;;) {
          char* key = nullptr;
          plist_t item = nullptr;
          plist_dict_next_item(node, it, &key, &item);
          if (!item) {
            std::free(key);
            break;
          }
          PFValue v;
          ok = key && isValidUTF8(key) && convert(item, depth + 1, v);
          if (!key || !isValidUTF8(key)) fail("The property list has a dictionary key that is not UTF-8 text.");
          if (ok) members.insert_or_assign(std::string(key), std::move(v));
          std::free(key);
          if (!ok) break;
        }
        std::free(it);
        if (!ok) return false;
        out = PFValue(std::move(members));
        return true;
      }
      default:
        return fail("The property list holds a value of an unsupported kind.");
    }
  }

  bool fail(const char* reason) {
    if (!error) error = readError(reason);
    return false;
  }
};

// --- PFValue to libplist tree.

struct Builder {
  std::size_t maxDepth;
  PFErrorRef error;

  plist_t build(const PFValue& v, std::size_t depth) {
    if (depth > maxDepth) return fail("The value is nested too deeply.");
    switch (v.type()) {
      case PFValue::Type::Bool:
        return plist_new_bool(*v.boolValue() ? 1 : 0);
      case PFValue::Type::Integer:
        return plist_new_uint(static_cast<std::uint64_t>(*v.integerValue()));
      case PFValue::Type::Real:
        return plist_new_real(*v.realValue());
      case PFValue::Type::String:
        return string(*v.stringValue());
      case PFValue::Type::UUID:
        return string(v.uuidValue()->UUIDString());
      case PFValue::Type::URL:
        return string(v.urlValue()->absoluteString());
      case PFValue::Type::Data: {
        const PFData& d = *v.dataValue();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
      }
      case PFValue::Type::Date: {
        const double t = v.dateValue()->timeIntervalSinceReferenceDate();
        if (!std::isfinite(t)) return fail("The date is not finite.");
        // Whole seconds: the XML form has no fraction, and libplist's binary
        // coder does not keep one reliably, so both forms agree this way.
        const double whole = std::floor(t);
        if (whole < std::numeric_limits<std::int32_t>::min() || whole > std::numeric_limits<std::int32_t>::max())
          return fail("The date is outside the range a property list can hold.");
        return plist_new_date(static_cast<std::int32_t>(whole), 0);
      }
      case PFValue::Type::Array:
        return array(*v.arrayValue(), depth);
      case PFValue::Type::Set:
        return array(v.setValue()->members, depth);
      case PFValue::Type::Dictionary: {
        PlistPtr dict(plist_new_dict());
        for (const auto& [key, member] : *v.dictionaryValue()) {
          if (key.find('\0') != std::string::npos) return fail("A dictionary key contains a NUL character.");
          if (!isValidUTF8(key)) return fail("A dictionary key is not valid UTF-8.");
          plist_t item = build(member, depth + 1);
          if (!item) return nullptr;
          plist_dict_set_item(dict.get(), key.c_str(), item);
        }
        return dict.release();
      }
      case PFValue::Type::Null:
        return fail("Null has no property-list form.");
      case PFValue::Type::Object:
        return fail("An object has no property-list form.");
    }
    return fail("The value has no property-list form.");
  }

  plist_t string(const std::string& s) {
    if (s.find('\0') != std::string::npos) return fail("A string contains a NUL character.");
    if (!isValidUTF8(s)) return fail("A string is not valid UTF-8.");
    return plist_new_string(s.c_str());
  }

  plist_t array(const std::vector<PFValue>& items, std::size_t depth) {
    PlistPtr array(plist_new_array());
    for (const PFValue& member : items) {
      plist_t item = build(member, depth + 1);
      if (!item) return nullptr;
      plist_array_append_item(array.get(), item);
    }
    return array.release();
  }

  plist_t fail(const char* reason) {
    if (!error) error = writeError(reason);
    return nullptr;
  }
};

}  // namespace

PFResult<PFValue> PFPropertyList::propertyListWithData(std::string_view bytes, PFPropertyListFormat* format,
                                                       const PFPropertyListLimits& limits) {
  if (bytes.empty()) return readError("The property list is empty.");
  if (bytes.size() > limits.maxBytes || bytes.size() > std::numeric_limits<std::uint32_t>::max())
    return readError("The property list is too large.");
  if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic) {
    PFValue value;
    if (auto e = BinaryReader(bytes, limits).read(value)) return e;
    if (format) *format = PFPropertyListFormat::Binary;
    return value;
  }
  if (auto e = checkXML(bytes, limits)) return e;
  plist_t raw = nullptr;
  plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
  PlistPtr root(raw);
  if (!root) return readError("The XML property list is malformed.");

  Converter converter{limits, 0, nullptr};
  PFValue value;
  if (!converter.convert(root.get(), 0, value)) return converter.error;
  if (format) *format = PFPropertyListFormat::XML;
  return value;
}

PFResult<PFValue> PFPropertyList::propertyListWithData(const PFData& bytes, PFPropertyListFormat* format,
                                                       const PFPropertyListLimits& limits) {
  return propertyListWithData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), format,
                              limits);
}

PFResult<PFData> PFPropertyList::dataWithPropertyList(const PFValue& value, PFPropertyListFormat format) {
  Builder builder{PFPropertyListLimits{}.maxDepth, nullptr};
  PlistPtr root(builder.build(value, 0));
  if (!root) return builder.error;
  char* out = nullptr;
  std::uint32_t length = 0;
  if (format == PFPropertyListFormat::XML) plist_to_xml(root.get(), &out, &length);
  else plist_to_bin(root.get(), &out, &length);
  if (!out) return writeError("The property list could not be encoded.");
  PFData data(out, out + length);
  if (format == PFPropertyListFormat::XML) plist_to_xml_free(out);
  else plist_to_bin_free(out);
  return data;
}
