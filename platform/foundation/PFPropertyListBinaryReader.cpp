// PFPropertyList's binary part (declared in PFPropertyListParts.h): a
// binary property list read into a PFValue by our own strict reader, the
// structure checked whole before anything is decoded.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/foundation/PFBinaryPropertyListReader.h"
#include "platform/foundation/PFPropertyListParts.h"

using pf_plist::readError;

namespace {
using Reader = PFBinaryPropertyListReader;
using Object = Reader::Object;

// A binary property list is checked and decoded here rather than by
// libplist: its binary parser recurses without bound, copies shared objects
// and aborts on some crafted dictionaries. The structure is validated first
// (references, cycles, nesting, expanded size), then values are decoded;
// every object's extent is checked as it is reached.
class BinaryDecoder {
 public:
  BinaryDecoder(std::string_view bytes, const PFPropertyListLimits& limits) : bytes_(bytes), limits_(limits) {}

  // The order matters: open() sets up the reader, check() proves that the references form a
  // bounded graph without cycles, and only then may decode() recurse through them. Null means
  // success.
  PFErrorRef read(PFValue& out) {
    const char* reason = "";
    if (!reader_.open(reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size(), limits_.maxObjects,
                      &reason))
      return readError(reason);
    if (auto e = check()) return e;
    if (!decode(reader_.topObject(), out)) return readError(reason_);
    return nullptr;
  }

 private:
  // Depth-first from the root, with memoised depth and expanded size, so
  // that decoding (which recurses) stays within the limits.
  PFErrorRef check() {
    // The three tables below are indexed by object number, so a child index must be compared with
    // count before it is used in them.
    const std::uint64_t count = reader_.objectCount();
    // An object met again in state 1 is its own ancestor, which is a cycle. One in state 2 is
    // merely shared, and its stored depth and weight are reused. Each object is thus pushed at
    // most once, however often it is referred to.
    std::vector<std::uint8_t> state(count, 0);  // 0 new, 1 on the path, 2 done
    // The number of nested containers from this object down, itself included: a string has 0, an
    // array of strings 1, an array holding that array 2.
    std::vector<std::uint32_t> depth(count, 0);
    // The number of values the object becomes once shared references are expanded, dictionary keys
    // included. An array of ten strings weighs 11; an array referring to it ten times weighs 1 +
    // 10 * 11 = 111, though few objects are stored.
    std::vector<std::uint64_t> weight(count, 0);
    struct Frame {
      std::uint64_t index;
      Object object;
      std::uint64_t count, next;
    };
    // An explicit stack instead of recursion, so that hostile nesting can't exhaust the call stack
    // before the limit is applied.
    std::vector<Frame> stack;
    auto push = [&](std::uint64_t index) -> PFErrorRef {
      Frame f{index, {}, 0, 0};
      if (!reader_.object(index, &f.object)) return readError("The binary property list has a malformed object.");
      f.count = Reader::referenceCount(f.object);
      const bool container = f.object.kind() == Reader::Array || f.object.kind() == Reader::Set ||
                             f.object.kind() == Reader::Dictionary;
      // Only containers count as levels. With maxDepth 2, an array inside an array may still hold
      // strings, but a third array is refused.
      if (container && stack.size() >= limits_.maxDepth) return readError("The property list is nested too deeply.");
      depth[index] = container ? 1 : 0;
      state[index] = 1;
      weight[index] = 1;
      stack.push_back(f);
      return nullptr;
    };
    if (auto e = push(reader_.topObject())) return e;
    while (!stack.empty()) {
      Frame& f = stack.back();
      // All references are followed, so depth and weight are final and can be added to the parent.
      // An object without references gets here on its first turn.
      if (f.next == f.count) {
        state[f.index] = 2;
        // Copied because f refers to the element that pop_back destroys.
        const std::uint64_t index = f.index;
        stack.pop_back();
        if (!stack.empty()) {
          Frame& parent = stack.back();
          depth[parent.index] = std::max(depth[parent.index], depth[index] + 1);
          weight[parent.index] += weight[index];
          // Checked after every addition, so the sum stops growing as soon as it passes the limit.
          if (weight[parent.index] > limits_.maxObjects) return readError("The property list holds too many objects.");
        }
        continue;
      }
      const std::uint64_t child = reader_.reference(f.object, f.next);
      // Must advance before push(child): growing the stack may move its frames and leave f
      // dangling.
      ++f.next;
      if (child >= count) return readError("The binary property list refers to a missing object.");
      if (state[child] == 1) return readError("The binary property list refers to itself.");
      if (state[child] == 2) {
        depth[f.index] = std::max(depth[f.index], depth[child] + 1);
        weight[f.index] += weight[child];
        if (weight[f.index] > limits_.maxObjects) return readError("The property list holds too many objects.");
        // The child's subtree was measured on another path and may lie deeper here. With three
        // containers on the stack and a child of depth 2, the nesting is 5, which a limit of 4
        // refuses.
        if (stack.size() + depth[child] > limits_.maxDepth) return readError("The property list is nested too deeply.");
        continue;
      }
      if (auto e = push(child)) return e;
    }
    return nullptr;
  }

  // Returns false so that a caller can record the reason and leave in one statement; read() turns
  // the reason into the error.
  bool fail(const char* reason) {
    reason_ = reason;
    return false;
  }

  // Serves both string values and dictionary keys. The isString() test matters for keys, since
  // check() follows key references without looking at their kind.
  bool string(std::uint64_t index, std::string& out) {
    Object o;
    if (!reader_.object(index, &o)) return fail("The binary property list has a malformed object.");
    if (!o.isString()) return fail("A dictionary key is not a string.");
    if (!reader_.stringValue(o, &out)) return fail("A string is not valid ASCII or UTF-16 text.");
    return true;
  }

  // Structure, depth and size were checked, so recursion here is bounded.
  bool decode(std::uint64_t index, PFValue& out) {
    Object o;
    if (!reader_.object(index, &o)) return fail("The binary property list has a malformed object.");
    switch (o.kind()) {
      case Reader::Simple:
        // 0x08 is false and 0x09 is true; any other marker of this kind is refused.
        if (o.marker == 0x08 || o.marker == 0x09) {
          out = PFValue(o.marker == 0x09);
          return true;
        }
        return fail("The property list holds a value of an unsupported kind.");
      case Reader::Integer: {
        std::int64_t v = 0;
        if (!reader_.integerValue(o, &v)) return fail("An integer is too large.");
        out = PFValue(v);
        return true;
      }
      case Reader::Real: {
        double v = 0;
        reader_.realValue(o, &v);
        out = PFValue(v);
        return true;
      }
      case Reader::Date: {
        double t = 0;
        reader_.realValue(o, &t);
        // The stored eight bytes could spell NaN or infinity, which is no point in time.
        if (!std::isfinite(t)) return fail("The binary property list has a malformed date.");
        out = PFValue(PFDate(t));
        return true;
      }
      case Reader::Data: {
        const std::uint8_t* p = reader_.bytesOf(o);
        // The unit of count depends on the kind: bytes here, members for an array or set, key and
        // value pairs for a dictionary.
        out = PFValue(PFData(p, p + o.count));
        return true;
      }
      case Reader::ASCIIString:
      case Reader::UTF16String: {
        std::string s;
        if (!string(index, s)) return false;
        out = PFValue(std::move(s));
        return true;
      }
      case Reader::Array:
      case Reader::Set: {
        PFValue::Array items;
        // The count comes from the input, but check() added at least 1 to the weight for each
        // reference, so it can't exceed maxObjects here.
        items.reserve(o.count);
        for (std::uint64_t i = 0; i < o.count; ++i) {
          PFValue item;
          if (!decode(reader_.reference(o, i), item)) return false;
          items.push_back(std::move(item));
        }
        out = PFValue(std::move(items));
        return true;
      }
      case Reader::Dictionary: {
        PFValue::Dictionary members;
        for (std::uint64_t i = 0; i < o.count; ++i) {
          std::string key;
          PFValue item;
          // All key references come first, then all values: with three pairs, key 1 is reference 1
          // and its value is reference 4.
          if (!string(reader_.reference(o, i), key) || !decode(reader_.reference(o, o.count + i), item)) return false;
          // When a key occurs twice, the later value replaces the earlier one.
          members.insert_or_assign(std::move(key), std::move(item));
        }
        out = PFValue(std::move(members));
        return true;
      }
      case Reader::UID: {
        std::uint64_t v = 0;
        if (!limits_.readsUIDsAsDictionaries) return fail("The property list holds a value of an unsupported kind.");
        // PFValue integers are signed, so a UID above the int64 maximum is refused rather than
        // turned negative.
        if (!reader_.uidValue(o, &v) || v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          return fail("The binary property list has a malformed UID.");
        out = PFValue(PFValue::Dictionary{{"CF$UID", PFValue(static_cast<std::int64_t>(v))}});
        return true;
      }
      default:
        return fail("The property list holds a value of an unsupported kind.");
    }
  }

  std::string_view bytes_;
  // Held by reference, as bytes_ is a view: both must outlive the decoder, which readBinary
  // ensures by using it within a single expression.
  const PFPropertyListLimits& limits_;
  Reader reader_;
  const char* reason_ = "The binary property list is malformed.";
};
}  // namespace

PFErrorRef pf_plist::readBinary(std::string_view bytes, const PFPropertyListLimits& limits, PFValue& out) {
  return BinaryDecoder(bytes, limits).read(out);
}
