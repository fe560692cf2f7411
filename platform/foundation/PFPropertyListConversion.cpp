// PFPropertyList's conversion (declared in PFPropertyListParts.h): libplist
// trees to and from PFValue.

#include <plist/plist.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "platform/foundation/PFPropertyListParts.h"

using pf_plist::readError;
using pf_plist::writeError;

// The cast lives here so that the header can name the node as void* and needn't include libplist.
void pf_plist::NodeDeleter::operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }

namespace {
// Strings are UTF-8 throughout; text that is not would be mangled by the
// binary encoder's conversion to UTF-16.
bool isValidUTF8(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const std::int32_t length = static_cast<std::int32_t>(s.size());
  // U8_NEXT moves i past each character itself and sets c negative for an ill-formed sequence. The
  // bytes C3 A9 take i from 0 to 2, while a lone C3 fails. Empty text is valid.
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(p, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

using pf_plist::NodePtr;

// --- libplist tree to PFValue.

struct Converter {
  const PFPropertyListLimits& limits;
  // Runs over the whole tree, not per container. Dictionary keys aren't counted here: a dictionary
  // with one integer counts as 2.
  std::size_t objects = 0;
  PFErrorRef error;

  // Fills out and returns true, or records an error and returns false. The root is at depth 0 and
  // leaves count as a level too: with maxDepth 2, a string inside two arrays passes and one inside
  // three is refused.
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
        // The pointer belongs to the node, so the text is copied and the pointer isn't freed.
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
        // Joins the two parts into seconds: 10 s and 500000 µs give 10.5.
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
        // The iterator and every key it hands out are allocated for the caller, so the loop leaves
        // by break, never by return, to reach the free below.
        plist_dict_new_iter(node, &it);
        bool ok = true;
        for (;;) {
          char* key = nullptr;
          plist_t item = nullptr;
          plist_dict_next_item(node, it, &key, &item);
          // A null item marks the end of the dictionary; key is normally null then too, which free
          // accepts.
          if (!item) {
            std::free(key);
            break;
          }
          PFValue v;
          // The key is tested first, so a member with a bad key isn't converted.
          ok = key && isValidUTF8(key) && convert(item, depth + 1, v);
          // Tests the key again to tell a bad key from a failed convert(), which has already
          // recorded its own error.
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
    // The first reason is kept, so the error names the innermost cause while the calls unwind.
    if (!error) error = readError(reason);
    return false;
  }
};

// --- PFValue to libplist tree.

struct NodeBuilder {
  std::size_t maxDepth;
  PFErrorRef error;

  // Returns a new node that the caller owns, or null with error set. Both containers and leaves
  // count as levels, starting from 0 at the root.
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
        // Must come before the range test: NaN compares false with both bounds and would pass it.
        if (!std::isfinite(t)) return fail("The date is not finite.");
        // Whole seconds: the XML form has no fraction, and libplist's binary
        // coder does not keep one reliably, so both forms agree this way.
        const double whole = std::floor(t);
        // Compared as doubles before the cast, since converting a double outside the int32 range
        // is undefined.
        if (whole < std::numeric_limits<std::int32_t>::min() || whole > std::numeric_limits<std::int32_t>::max())
          return fail("The date is outside the range a property list can hold.");
        return plist_new_date(static_cast<std::int32_t>(whole), 0);
      }
      case PFValue::Type::Array:
        return array(*v.arrayValue(), depth);
      case PFValue::Type::Set:
        // Members are written in the order the set holds them, and nothing marks the array as
        // having been a set.
        return array(v.setValue()->members, depth);
      case PFValue::Type::Dictionary: {
        // Owned while it is being filled, so an early return frees the dictionary together with
        // the members already added.
        NodePtr dict(plist_new_dict());
        for (const auto& [key, member] : *v.dictionaryValue()) {
          // libplist takes the key as a C string, so the key "a", NUL, "b" would be cut to "a" and
          // could collide with another.
          if (key.find('\0') != std::string::npos) return fail("A dictionary key contains a NUL character.");
          if (!isValidUTF8(key)) return fail("A dictionary key is not valid UTF-8.");
          plist_t item = build(member, depth + 1);
          if (!item) return nullptr;
          // The dictionary takes over the item, which must not be freed separately afterwards.
          plist_dict_set_item(dict.get(), key.c_str(), item);
        }
        // Ends the local ownership and hands the finished node to the caller.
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
    // The same cut at the first NUL would silently shorten a value, since plist_new_string also
    // takes a C string.
    if (s.find('\0') != std::string::npos) return fail("A string contains a NUL character.");
    if (!isValidUTF8(s)) return fail("A string is not valid UTF-8.");
    return plist_new_string(s.c_str());
  }

  // Shared by arrays and sets. As with dictionaries, the unfinished node is owned locally and each
  // appended item passes to it.
  plist_t array(const std::vector<PFValue>& items, std::size_t depth) {
    NodePtr array(plist_new_array());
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

PFErrorRef pf_plist::valueFromNode(void* node, const PFPropertyListLimits& limits, PFValue& out) {
  Converter converter{limits, 0, nullptr};
  // Every path on which convert() returns false has gone through fail(), so the error returned
  // here is never null.
  if (!converter.convert(node, 0, out)) return converter.error;
  return nullptr;
}

PFErrorRef pf_plist::nodeFromValue(const PFValue& value, std::size_t maxDepth, void** out) {
  NodeBuilder builder{maxDepth, nullptr};
  *out = builder.build(value, 0);
  // On success the caller must free *out, as dataWithPropertyList does through NodePtr; on failure
  // it is null and the partly built tree has already been freed.
  return *out ? nullptr : builder.error;
}
