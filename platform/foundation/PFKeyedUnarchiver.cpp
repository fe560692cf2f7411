#include "platform/foundation/PFKeyedUnarchiver.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/foundation/PFBinaryPropertyListCheck.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFKeyedArchiveFormat.h"

using namespace pf_archive;

namespace {
// The property-list nesting of a well-formed archive: top dictionary, object
// table, object, member list, reference. Anything deeper is not ours.
constexpr std::size_t kMaximumPropertyListDepth = 6;

struct PlistFree {
  void operator()(void* p) const { plist_free(p); }
};
using PlistOwner = std::unique_ptr<void, PlistFree>;

PFErrorRef corruptError(const std::string& description) {
  return PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError,
                                  {{PFLocalizedDescriptionKey, description}});
}

bool isString(plist_t node) { return node && plist_get_node_type(node) == PLIST_STRING; }

std::string_view stringOf(plist_t node) {
  std::uint64_t length = 0;
  const char* p = plist_get_string_ptr(node, &length);
  return p ? std::string_view(p, length) : std::string_view();
}

// Calls `body` with each item of an array node until it answers false.
bool forEachItem(plist_t array, const std::function<bool(plist_t)>& body) {
  plist_array_iter iter = nullptr;
  plist_array_new_iter(array, &iter);
  bool ok = true;
  for (;;) {
    plist_t item = nullptr;
    plist_array_next_item(array, iter, &item);
    if (!item) break;
    if (!body(item)) {
      ok = false;
      break;
    }
  }
  std::free(iter);
  return ok;
}

bool isBuiltinClass(std::string_view name) {
  return name == PFStringClassName || name == PFDateClassName || name == PFUUIDClassName || name == PFURLClassName ||
         name == PFArrayClassName || name == PFSetClassName || name == PFDictionaryClassName;
}

bool allowListNames(const PFAllowedClasses& allowed, std::string_view name) {
  return std::find(allowed.begin(), allowed.end(), name) != allowed.end();
}

class Decoder final : public PFCoder {
 public:
  explicit Decoder(const PFKeyedUnarchiver::Limits& limits) : limits_(limits) {}

  bool isDecoding() const override { return true; }

  std::optional<PFValue> run(const PFAllowedClasses& allowed, const PFData& data) {
    if (data.empty()) return fail("The archive is empty.");
    if (data.size() > limits_.maxInputSize || data.size() > std::numeric_limits<std::uint32_t>::max())
      return fail(PFFormat("The archive is larger than %lu bytes.", static_cast<unsigned long>(limits_.maxInputSize)));
    std::string reason;
    if (!PFBinaryPropertyListIsWellFormed(data.data(), data.size(), kMaximumPropertyListDepth,
                                          std::numeric_limits<std::size_t>::max(), &reason))
      return fail("The data is not a keyed archive (" + reason + ").");
    plist_t parsed = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(data.data()), static_cast<std::uint32_t>(data.size()), &parsed);
    PlistOwner owner(parsed);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT) return fail("The data is not a keyed archive.");

    plist_t archiver = plist_dict_get_item(parsed, kArchiverKey);
    plist_t version = plist_dict_get_item(parsed, kVersionKey);
    plist_t top = plist_dict_get_item(parsed, kTopKey);
    plist_t objects = plist_dict_get_item(parsed, kObjectsKey);
    std::uint64_t versionValue = 0;
    if (version && plist_get_node_type(version) == PLIST_UINT) plist_get_uint_val(version, &versionValue);
    if (!isString(archiver) || stringOf(archiver) != kArchiverName || versionValue != kVersion)
      return fail("The archive was written by an unknown archiver.");
    if (!top || plist_get_node_type(top) != PLIST_DICT || !objects || plist_get_node_type(objects) != PLIST_ARRAY)
      return fail("The archive has no object table or no top.");
    plist_t root = plist_dict_get_item(top, kRootKey);
    if (!root || plist_get_node_type(root) != PLIST_UID) return fail("The archive has no root.");

    const std::size_t count = plist_array_get_size(objects);
    if (count == 0 || count > limits_.maxObjectCount) return fail("The archive's object table has a bad size.");
    objects_.reserve(count);
    forEachItem(objects, [&](plist_t item) {
      objects_.push_back(item);
      return true;
    });
    if (objects_.size() != count || !isString(objects_[0]) || stringOf(objects_[0]) != kNull)
      return fail("The archive's object table is malformed.");
    slots_.resize(count);

    std::uint64_t rootUID = 0;
    plist_get_uid_val(root, &rootUID);
    auto value = reference(rootUID, allowed, Disallowed::Fail, kRootKey);
    if (error()) return std::nullopt;
    return value ? std::move(*value) : PFValue();
  }

  // --- PFCoder ---
  bool containsValueForKey(std::string_view key) const override { return lookup(key) != nullptr; }

  PFValue decodeValueOfClasses(const PFAllowedClasses& allowed, std::string_view key, Disallowed disallowed) override {
    if (error()) return PFValue();
    plist_t node = lookup(key);
    if (!node) return PFValue();
    if (plist_get_node_type(node) != PLIST_UID) {
      wrongEntry(key, "an object");
      return PFValue();
    }
    std::uint64_t uid = 0;
    plist_get_uid_val(node, &uid);
    auto value = reference(uid, allowed, disallowed, key);
    return value && !error() ? std::move(*value) : PFValue();
  }

  bool decodeBoolForKey(std::string_view key) override {
    plist_t node = nativeEntry(key, PLIST_BOOLEAN, "a boolean");
    std::uint8_t v = 0;
    if (node) plist_get_bool_val(node, &v);
    return v != 0;
  }

  std::int64_t decodeInt64ForKey(std::string_view key) override {
    plist_t node = nativeEntry(key, PLIST_UINT, "an integer");
    std::uint64_t v = 0;
    if (node) plist_get_uint_val(node, &v);
    return static_cast<std::int64_t>(v);
  }

  double decodeDoubleForKey(std::string_view key) override {
    if (error()) return 0;
    plist_t node = lookup(key);
    if (node && plist_get_node_type(node) == PLIST_UINT) return static_cast<double>(decodeInt64ForKey(key));
    node = nativeEntry(key, PLIST_REAL, "a real number");
    double v = 0;
    if (node) plist_get_real_val(node, &v);
    return v;
  }

 private:
  enum class SlotState : std::uint8_t { Unseen, Decoding, Done };
  struct Slot {
    SlotState state = SlotState::Unseen;
    std::shared_ptr<PFObject> object;
  };

  std::nullopt_t fail(const std::string& description) {
    failWithError(corruptError(description));
    return std::nullopt;
  }

  bool failed(const std::string& description) {
    fail(description);
    return false;
  }

  void wrongEntry(std::string_view key, const char* expected) {
    fail(PFFormat("The entry for key \u201c%@\u201d is not %@.", std::string(key), expected));
  }

  plist_t lookup(std::string_view key) const {
    if (!current_) return nullptr;
    // Entry keys are C strings; short keys are built on the stack.
    char buffer[128];
    std::string heap;
    const bool escape = !key.empty() && key.front() == '$';
    const char* k;
    if (key.size() + 2 <= sizeof buffer) {
      char* p = buffer;
      if (escape) *p++ = '$';
      std::memcpy(p, key.data(), key.size());
      p[key.size()] = '\0';
      k = buffer;
    } else {
      heap = (escape ? "$" : "") + std::string(key);
      k = heap.c_str();
    }
    return plist_dict_get_item(current_, k);
  }

  plist_t nativeEntry(std::string_view key, plist_type type, const char* expected) {
    if (error()) return nullptr;
    plist_t node = lookup(key);
    if (!node) return nullptr;
    if (plist_get_node_type(node) != type) {
      wrongEntry(key, expected);
      return nullptr;
    }
    return node;
  }

  bool charge(std::size_t bytes) {
    decodedBytes_ += bytes;
    if (decodedBytes_ <= limits_.maxDecodedBytes) return true;
    fail("The archive decodes to too much data.");
    return false;
  }

  std::optional<PFValue> disallowed(Disallowed mode, std::string_view className, std::string_view key) {
    if (mode == Disallowed::Drop) return std::nullopt;
    return fail(PFFormat("The value for key \u201c%@\u201d is of class %@, which is not allowed.", std::string(key),
                         std::string(className)));
  }

  // The class name of a dictionary entry in the object table.
  bool classNameOf(plist_t node, std::string_view* name) const {
    plist_t ref = plist_dict_get_item(node, kClassKey);
    if (!ref || plist_get_node_type(ref) != PLIST_UID) return false;
    std::uint64_t uid = 0;
    plist_get_uid_val(ref, &uid);
    if (uid == 0 || uid >= objects_.size()) return false;
    plist_t classDict = objects_[uid];
    if (plist_get_node_type(classDict) != PLIST_DICT) return false;
    plist_t className = plist_dict_get_item(classDict, kClassNameKey);
    if (!isString(className)) return false;
    *name = stringOf(className);
    return !name->empty();
  }

  struct DepthGuard {
    std::size_t& depth;
    explicit DepthGuard(std::size_t& d) : depth(++d) {}
    ~DepthGuard() { --depth; }
  };

  // The value that reference `uid` stands for, checked against `allowed`.
  // Nothing when it failed (error() is set) or was dropped.
  std::optional<PFValue> reference(std::uint64_t uid, const PFAllowedClasses& allowed, Disallowed mode,
                                   std::string_view key) {
    if (error()) return std::nullopt;
    if (++references_ > limits_.maxObjectCount) return fail("The archive holds too many objects.");
    if (uid == 0) return PFValue();
    if (uid >= objects_.size()) return fail("The archive refers to a missing object.");
    // Every value counts one level, as the writer counts it.
    DepthGuard guard(depth_);
    if (depth_ > limits_.maxDepth) return fail("The archive is nested too deeply.");
    plist_t node = objects_[uid];
    switch (plist_get_node_type(node)) {
      case PLIST_STRING: {
        if (!allowListNames(allowed, PFStringClassName)) return disallowed(mode, PFStringClassName, key);
        const std::string_view s = stringOf(node);
        if (!charge(s.size())) return std::nullopt;
        return PFValue(std::string(s));
      }
      case PLIST_BOOLEAN: {
        if (!allowListNames(allowed, PFNumberClassName)) return disallowed(mode, PFNumberClassName, key);
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PFValue(b != 0);
      }
      case PLIST_UINT: {
        if (!allowListNames(allowed, PFNumberClassName)) return disallowed(mode, PFNumberClassName, key);
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return PFValue(static_cast<std::int64_t>(v));
      }
      case PLIST_REAL: {
        if (!allowListNames(allowed, PFNumberClassName)) return disallowed(mode, PFNumberClassName, key);
        double v = 0;
        plist_get_real_val(node, &v);
        return PFValue(v);
      }
      case PLIST_DATA: {
        if (!allowListNames(allowed, PFDataClassName)) return disallowed(mode, PFDataClassName, key);
        std::uint64_t length = 0;
        const char* p = plist_get_data_ptr(node, &length);
        if (!charge(length)) return std::nullopt;
        return PFValue(p ? PFData(p, p + length) : PFData());
      }
      case PLIST_DICT: return classed(uid, node, allowed, mode, key);
      default: return fail("The archive's object table holds an entry of an unknown kind.");
    }
  }

  std::optional<PFValue> classed(std::uint64_t uid, plist_t node, const PFAllowedClasses& allowed, Disallowed mode,
                                 std::string_view key) {
    std::string_view name;
    if (!classNameOf(node, &name)) return fail("The archive holds an object without a class.");
    if (isBuiltinClass(name)) {
      if (!allowListNames(allowed, name)) return disallowed(mode, name, key);
      return builtin(name, node, allowed, mode, key);
    }

    auto& registry = PFClassRegistry::shared();
    const std::string className(name);
    const auto* entry = registry.entryForName(className);
    const bool admitted = entry && entry->factory &&
                          std::any_of(allowed.begin(), allowed.end(),
                                      [&](const std::string& a) { return registry.isSubclass(className, a); });
    if (!admitted) return disallowed(mode, name, key);

    Slot& slot = slots_[uid];
    if (slot.state == SlotState::Done) return PFValue(slot.object);
    if (slot.state == SlotState::Decoding) return fail("The archive has a reference cycle.");
    slot.state = SlotState::Decoding;
    plist_t outer = current_;
    current_ = node;
    std::shared_ptr<PFObject> object = entry->factory(*this);
    current_ = outer;
    if (error()) return std::nullopt;
    if (!object) return fail(PFFormat("An object of class %@ could not be decoded.", className));
    // slots_ never grows while decoding, so the reference is still good.
    slot.state = SlotState::Done;
    slot.object = object;
    return PFValue(std::move(object));
  }

  // A string stored by reference, for dictionary keys and URLs.
  std::optional<std::string> stringAt(plist_t ref) {
    if (plist_get_node_type(ref) != PLIST_UID) return fail("The archive holds a malformed string reference.");
    std::uint64_t uid = 0;
    plist_get_uid_val(ref, &uid);
    static const PFAllowedClasses kString{PFStringClassName};
    auto value = reference(uid, kString, Disallowed::Fail, kKeysKey);
    if (!value || error()) return std::nullopt;
    if (auto* s = value->stringValue()) return std::move(*s);
    return fail("The archive holds a malformed string reference.");
  }

  bool members(plist_t node, const char* field, const PFAllowedClasses& allowed, Disallowed mode,
               std::string_view key, std::vector<PFValue>* out) {
    plist_t list = plist_dict_get_item(node, field);
    if (!list || plist_get_node_type(list) != PLIST_ARRAY) return failed("The archive holds a malformed collection.");
    out->reserve(plist_array_get_size(list));
    return forEachItem(list, [&](plist_t item) {
      if (plist_get_node_type(item) != PLIST_UID) return failed("The archive holds a malformed collection.");
      std::uint64_t uid = 0;
      plist_get_uid_val(item, &uid);
      auto value = reference(uid, allowed, mode, key);
      if (error()) return false;
      if (value) out->push_back(std::move(*value));
      return true;
    });
  }

  std::optional<PFValue> builtin(std::string_view name, plist_t node, const PFAllowedClasses& allowed,
                                 Disallowed mode, std::string_view key) {
    if (name == PFArrayClassName) {
      PFValue::Array items;
      if (!members(node, kMembersKey, allowed, mode, key, &items)) return std::nullopt;
      return PFValue(std::move(items));
    }
    if (name == PFSetClassName) {
      PFValue::Array items;
      if (!members(node, kMembersKey, allowed, mode, key, &items)) return std::nullopt;
      return PFValue::makeSet(std::move(items));
    }
    if (name == PFDictionaryClassName) return dictionary(node, allowed, mode);
    if (name == PFDateClassName) {
      plist_t time = plist_dict_get_item(node, kTimeKey);
      double t = 0;
      if (time && plist_get_node_type(time) == PLIST_REAL) plist_get_real_val(time, &t);
      if (!time || plist_get_node_type(time) != PLIST_REAL || !std::isfinite(t))
        return fail("The archive holds a malformed date.");
      return PFValue(PFDate(t));
    }
    if (name == PFUUIDClassName) {
      plist_t bytes = plist_dict_get_item(node, kUUIDBytesKey);
      std::uint64_t length = 0;
      const char* p = bytes && plist_get_node_type(bytes) == PLIST_DATA ? plist_get_data_ptr(bytes, &length) : nullptr;
      PFUUID::Bytes b{};
      if (!p || length != b.size()) return fail("The archive holds a malformed UUID.");
      std::memcpy(b.data(), p, b.size());
      return PFValue(PFUUID(b));
    }
    if (name == PFURLClassName) {
      plist_t ref = plist_dict_get_item(node, kURLStringKey);
      if (!ref) return fail("The archive holds a malformed URL.");
      auto text = stringAt(ref);
      if (!text) return std::nullopt;
      auto url = PFURL::URLWithString(*text);
      if (!url) return fail("The archive holds a malformed URL.");
      return PFValue(std::move(*url));
    }
    // A string that isn't plain UTF-8 text, kept as its bytes.
    plist_t bytes = plist_dict_get_item(node, kStringBytesKey);
    std::uint64_t length = 0;
    const char* p = bytes && plist_get_node_type(bytes) == PLIST_DATA ? plist_get_data_ptr(bytes, &length) : nullptr;
    if (!p && !(bytes && plist_get_node_type(bytes) == PLIST_DATA)) return fail("The archive holds a malformed string.");
    if (!charge(length)) return std::nullopt;
    return PFValue(p ? std::string(p, length) : std::string());
  }

  std::optional<PFValue> dictionary(plist_t node, const PFAllowedClasses& allowed, Disallowed mode) {
    plist_t keys = plist_dict_get_item(node, kKeysKey);
    plist_t values = plist_dict_get_item(node, kMembersKey);
    if (!keys || !values || plist_get_node_type(keys) != PLIST_ARRAY || plist_get_node_type(values) != PLIST_ARRAY ||
        plist_array_get_size(keys) != plist_array_get_size(values))
      return fail("The archive holds a malformed dictionary.");
    std::vector<std::string> names;
    bool ok = forEachItem(keys, [&](plist_t item) {
      auto s = stringAt(item);
      if (s) names.push_back(std::move(*s));
      return s.has_value();
    });
    if (!ok) return std::nullopt;
    PFValue::Dictionary result;
    std::size_t i = 0;
    ok = forEachItem(values, [&](plist_t item) {
      if (plist_get_node_type(item) != PLIST_UID) return failed("The archive holds a malformed dictionary.");
      std::uint64_t uid = 0;
      plist_get_uid_val(item, &uid);
      auto value = reference(uid, allowed, mode, names[i]);
      if (error()) return false;
      if (value) result.insert_or_assign(names[i], std::move(*value));
      ++i;
      return true;
    });
    if (!ok) return std::nullopt;
    return PFValue(std::move(result));
  }

  PFKeyedUnarchiver::Limits limits_;
  std::vector<plist_t> objects_;
  std::vector<Slot> slots_;
  plist_t current_ = nullptr;
  std::size_t depth_ = 0;
  std::size_t references_ = 0;
  std::size_t decodedBytes_ = 0;
};
}  // namespace

std::optional<PFValue> PFKeyedUnarchiver::unarchiveValueOfClasses(const PFAllowedClasses& allowed, const PFData& data,
                                                                  PFErrorRef* error, const Limits& limits) {
  try {
    Decoder decoder(limits);
    auto value = decoder.run(allowed, data);
    if (decoder.error()) {
      PFSetError(error, decoder.error());
      return std::nullopt;
    }
    return value;
  } catch (const std::exception& e) {
    PFSetError(error, corruptError(PFFormat("The archive could not be decoded (%@).", std::string(e.what()))));
    return std::nullopt;
  } catch (...) {
    PFSetError(error, corruptError("The archive could not be decoded."));
    return std::nullopt;
  }
}

std::shared_ptr<PFObject> PFKeyedUnarchiver::unarchiveObjectOfClasses(const PFAllowedClasses& allowed,
                                                                      const PFData& data, PFErrorRef* error,
                                                                      const Limits& limits) {
  auto value = unarchiveValueOfClasses(allowed, data, error, limits);
  if (!value || value->isNull()) return nullptr;
  if (auto* object = value->objectValue()) return *object;
  rejectRootClass("a plain value", error);
  return nullptr;
}

void PFKeyedUnarchiver::rejectRootClass(const std::string& className, PFErrorRef* error) {
  PFSetError(error, corruptError(PFFormat("The archive's root is of class %@, which is not allowed.", className)));
}
