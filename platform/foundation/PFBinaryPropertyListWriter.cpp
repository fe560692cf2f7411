#include "platform/foundation/PFBinaryPropertyListWriter.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

int bytesFor(std::uint64_t value) {
  if (value <= 0xFF) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFFFFull) return 4;
  return 8;
}

void appendBigEndian(PFData& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// UTF-16 code units of valid UTF-8 text (the writers only pass valid text).
std::u16string utf16From(const char* s, std::size_t n) {
  std::u16string out;
  out.reserve(n);
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  const auto* end = p + n;
  while (p < end) {
    std::uint32_t cp = *p;
    int extra = cp < 0x80 ? 0 : (cp & 0xE0) == 0xC0 ? 1 : (cp & 0xF0) == 0xE0 ? 2 : 3;
    cp &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
    for (int i = 1; i <= extra && p + i < end; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    p += extra + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

class Writer {
 public:
  PFData write(plist_t root) {
    const std::uint64_t top = index(root);
    const int refSize = bytesFor(records_.size() ? records_.size() - 1 : 0);
    PFData out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    out.reserve(records_.size() * 12 + children_.size() * refSize);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(records_.size());
    for (const Record& record : records_) {
      offsets.push_back(out.size());
      writeRecord(out, record, refSize);
    }
    const std::uint64_t tableOffset = out.size();
    const int offsetSize = bytesFor(tableOffset);
    for (std::uint64_t offset : offsets) appendBigEndian(out, offset, offsetSize);
    out.insert(out.end(), 6, 0);
    out.push_back(static_cast<std::uint8_t>(offsetSize));
    out.push_back(static_cast<std::uint8_t>(refSize));
    appendBigEndian(out, records_.size(), 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
  }

 private:
  // Arrays list their members, dictionaries their keys then their values,
  // as a range of `children_`. A dictionary key has no node of its own: it
  // is written from `keys_`.
  struct Record {
    plist_t node = nullptr;
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t key = 0;
  };

  void setChildren(std::uint64_t self, const std::vector<std::uint64_t>& children) {
    records_[self].first = children_.size();
    records_[self].count = children.size();
    children_.insert(children_.end(), children.begin(), children.end());
  }

  std::uint64_t add(Record record) {
    records_.push_back(std::move(record));
    return records_.size() - 1;
  }

  // Scalars and strings are shared by their value.
  std::uint64_t shared(std::string identity, Record record) {
    auto [it, inserted] = shared_.try_emplace(std::move(identity), records_.size());
    if (inserted) add(std::move(record));
    return it->second;
  }

  std::uint64_t keyString(const char* key) {
    std::string identity(1, static_cast<char>('a' + PLIST_STRING));
    identity += key;
    auto [it, inserted] = shared_.try_emplace(std::move(identity), records_.size());
    if (inserted) {
      keys_.emplace_back(key);
      add(Record{nullptr, 0, 0, keys_.size() - 1});
    }
    return it->second;
  }

  std::uint64_t index(plist_t node) {
    switch (plist_get_node_type(node)) {
      case PLIST_ARRAY: {
        const std::uint64_t self = add(Record{node});
        std::vector<std::uint64_t> children;
        children.reserve(plist_array_get_size(node));
        // Walked with an iterator: indexed access is not constant-time for
        // every array libplist keeps.
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        for (;;) {
          plist_t item = nullptr;
          plist_array_next_item(node, it, &item);
          if (!item) break;
          children.push_back(index(item));
        }
        std::free(it);
        setChildren(self, children);
        return self;
      }
      case PLIST_DICT: {
        const std::uint64_t self = add(Record{node});
        std::vector<std::uint64_t> keys, values;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
          char* key = nullptr;
          plist_t value = nullptr;
          plist_dict_next_item(node, it, &key, &value);
          if (!value) {
            std::free(key);
            break;
          }
          keys.push_back(keyString(key));
          std::free(key);
          values.push_back(index(value));
        }
        std::free(it);
        keys.insert(keys.end(), values.begin(), values.end());
        setChildren(self, keys);
        return self;
      }
      default: {
        std::string identity(1, static_cast<char>('a' + plist_get_node_type(node)));
        std::uint64_t length = 0;
        if (plist_get_node_type(node) == PLIST_STRING) {
          const char* s = plist_get_string_ptr(node, &length);
          identity.append(s, length);
        } else if (plist_get_node_type(node) == PLIST_DATA) {
          const char* d = plist_get_data_ptr(node, &length);
          identity.append(d, length);
        } else {
          std::uint64_t bits = scalarBits(node);
          identity.append(reinterpret_cast<const char*>(&bits), sizeof bits);
        }
        return shared(std::move(identity), Record{node});
      }
    }
  }

  static std::uint64_t scalarBits(plist_t node) {
    std::uint64_t bits = 0;
    switch (plist_get_node_type(node)) {
      case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        bits = b ? 1 : 0;
        break;
      }
      case PLIST_UINT: plist_get_uint_val(node, &bits); break;
      case PLIST_UID: plist_get_uid_val(node, &bits); break;
      case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        std::memcpy(&bits, &d, sizeof bits);
        break;
      }
      case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        double d = sec + usec / 1000000.0;
        std::memcpy(&bits, &d, sizeof bits);
        break;
      }
      default: break;
    }
    return bits;
  }

  static void writeMarkerAndCount(PFData& out, std::uint8_t marker, std::uint64_t count) {
    if (count < 15) {
      out.push_back(static_cast<std::uint8_t>(marker | count));
      return;
    }
    out.push_back(static_cast<std::uint8_t>(marker | 0x0F));
    writeInteger(out, count);
  }

  static void writeInteger(PFData& out, std::uint64_t value) {
    // Values past 32 bits take 8 bytes, as libplist writes them: the bit
    // pattern, which readers of signed 64-bit entries cast back.
    const int bytes = bytesFor(value);
    out.push_back(static_cast<std::uint8_t>(0x10 | (bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3)));
    appendBigEndian(out, value, bytes);
  }

  static void writeString(PFData& out, const char* s, std::size_t n) {
    bool ascii = true;
    for (std::size_t i = 0; i < n && ascii; ++i) ascii = static_cast<unsigned char>(s[i]) < 0x80;
    if (ascii) {
      writeMarkerAndCount(out, 0x50, n);
      out.insert(out.end(), s, s + n);
      return;
    }
    std::u16string units = utf16From(s, n);
    writeMarkerAndCount(out, 0x60, units.size());
    for (char16_t unit : units) appendBigEndian(out, unit, 2);
  }

  void writeRecord(PFData& out, const Record& record, int refSize) const {
    if (!record.node) return writeString(out, keys_[record.key].data(), keys_[record.key].size());
    const std::uint64_t* children = children_.data() + record.first;
    switch (plist_get_node_type(record.node)) {
      case PLIST_ARRAY:
        writeMarkerAndCount(out, 0xA0, record.count);
        for (std::size_t i = 0; i < record.count; ++i) appendBigEndian(out, children[i], refSize);
        return;
      case PLIST_DICT:
        writeMarkerAndCount(out, 0xD0, record.count / 2);
        for (std::size_t i = 0; i < record.count; ++i) appendBigEndian(out, children[i], refSize);
        return;
      case PLIST_BOOLEAN: out.push_back(scalarBits(record.node) ? 0x09 : 0x08); return;
      case PLIST_UINT: writeInteger(out, scalarBits(record.node)); return;
      case PLIST_REAL:
      case PLIST_DATE: {
        out.push_back(plist_get_node_type(record.node) == PLIST_REAL ? 0x23 : 0x33);
        appendBigEndian(out, scalarBits(record.node), 8);
        return;
      }
      case PLIST_UID: {
        const std::uint64_t uid = scalarBits(record.node);
        const int bytes = bytesFor(uid);
        out.push_back(static_cast<std::uint8_t>(0x80 | (bytes - 1)));
        appendBigEndian(out, uid, bytes);
        return;
      }
      case PLIST_STRING: {
        std::uint64_t n = 0;
        const char* s = plist_get_string_ptr(record.node, &n);
        return writeString(out, s, n);
      }
      case PLIST_DATA: {
        std::uint64_t n = 0;
        const char* d = plist_get_data_ptr(record.node, &n);
        writeMarkerAndCount(out, 0x40, n);
        out.insert(out.end(), d, d + n);
        return;
      }
      default: out.push_back(0x00); return;
    }
  }

  std::vector<Record> records_;
  std::vector<std::uint64_t> children_;
  std::vector<std::string> keys_;
  std::unordered_map<std::string, std::uint64_t> shared_;
};

}  // namespace

PFData PFBinaryPropertyListDataFromPlistNode(const void* root) {
  return Writer().write(const_cast<plist_t>(root));
}
