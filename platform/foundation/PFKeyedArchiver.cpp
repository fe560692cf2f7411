#include "platform/foundation/PFKeyedArchiver.h"

#include "platform/foundation/PFBinaryPropertyListWriter.h"

#include <plist/plist.h>

#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFKeyedArchiveFormat.h"

using namespace pf_archive;

namespace {
// True for UTF-8 text without NUL bytes, which a property-list string holds
// losslessly; anything else is stored as bytes.
bool isPlainText(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c == 0) return false;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07;
    else return false;
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

std::string storedKey(std::string_view key) {
  std::string k;
  if (!key.empty() && key.front() == '$') k += '$';
  k += key;
  return k;
}

class Encoder final : public PFCoder {
 public:
  Encoder() : objects_(plist_new_array()) { plist_array_append_item(objects_, plist_new_string(kNull)); }
  ~Encoder() override {
    if (objects_) plist_free(objects_);
  }

  bool isDecoding() const override { return false; }

  void encodeValue(const PFValue& value, std::string_view key) override {
    if (error()) return;
    const std::uint64_t uid = add(value);
    if (!error()) set(key, plist_new_uid(uid));
  }
  void encodeBool(bool value, std::string_view key) override { set(key, plist_new_bool(value)); }
  void encodeInt64(std::int64_t value, std::string_view key) override {
    // Property lists keep 64-bit integers as their bit pattern; the reader casts back.
    set(key, plist_new_uint(static_cast<std::uint64_t>(value)));
  }
  void encodeDouble(double value, std::string_view key) override { set(key, plist_new_real(value)); }

  std::optional<PFData> finish(const PFValue& root) {
    const std::uint64_t rootUID = add(root);
    if (error()) return std::nullopt;
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, kArchiverKey, plist_new_string(kArchiverName));
    plist_dict_set_item(archive, kVersionKey, plist_new_uint(kVersion));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, kRootKey, plist_new_uid(rootUID));
    plist_dict_set_item(archive, kTopKey, top);
    plist_dict_set_item(archive, kObjectsKey, objects_);
    objects_ = nullptr;
    PFData data = PFBinaryPropertyListDataFromPlistNode(archive);
    plist_free(archive);
    return data;
  }

 private:
  void fail(const std::string& description) {
    failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderInvalidValueError,
                                           {{PFLocalizedDescriptionKey, description}}));
  }

  void set(std::string_view key, plist_t item) {
    if (error() || !current_) {
      // Outside an object (a root that is a plain value) there is no place for an entry.
      if (!current_ && !error()) fail("An entry was encoded outside of an object.");
      plist_free(item);
      return;
    }
    plist_dict_set_item(current_, storedKey(key).c_str(), item);
  }

  std::uint64_t append(plist_t item) {
    plist_array_append_item(objects_, item);
    return count_++;
  }

  // A dictionary entry of class `className`, added to the table.
  std::uint64_t appendClassed(const std::string& className, plist_t* dict) {
    *dict = plist_new_dict();
    plist_dict_set_item(*dict, kClassKey, plist_new_uid(classUID(className)));
    return append(*dict);
  }

  std::uint64_t classUID(const std::string& name) {
    auto it = classes_.find(name);
    if (it != classes_.end()) return it->second;
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, kClassNameKey, plist_new_string(name.c_str()));
    plist_t chain = plist_new_array();
    for (const auto& c : PFClassRegistry::shared().classChain(name)) plist_array_append_item(chain, plist_new_string(c.c_str()));
    plist_dict_set_item(dict, kClassesKey, chain);
    const std::uint64_t uid = append(dict);
    classes_.emplace(name, uid);
    return uid;
  }

  std::uint64_t addString(const std::string& s) {
    if (isPlainText(s)) return append(plist_new_string(s.c_str()));
    plist_t dict = nullptr;
    const std::uint64_t uid = appendClassed(PFStringClassName, &dict);
    plist_dict_set_item(dict, kStringBytesKey, plist_new_data(s.data(), s.size()));
    return uid;
  }

  plist_t addMembers(const std::vector<PFValue>& members) {
    plist_t array = plist_new_array();
    for (const auto& m : members) {
      const std::uint64_t uid = add(m);
      if (error()) break;
      plist_array_append_item(array, plist_new_uid(uid));
    }
    return array;
  }

  std::uint64_t add(const PFValue& v) {
    // Null takes no entry and no level, as the reader sees it.
    if (error() || v.isNull() || (v.isObject() && !*v.objectValue())) return 0;
    struct DepthGuard {
      std::size_t& depth;
      explicit DepthGuard(std::size_t& d) : depth(++d) {}
      ~DepthGuard() { --depth; }
    } guard(depth_);
    if (depth_ > PFKeyedArchiver::kMaximumDepth) {
      fail("The value is nested too deeply to be archived.");
      return 0;
    }
    plist_t dict = nullptr;
    std::uint64_t uid = 0;
    switch (v.type()) {
      case PFValue::Type::Null: break;
      case PFValue::Type::Bool: return append(plist_new_bool(*v.boolValue()));
      case PFValue::Type::Integer: return append(plist_new_uint(static_cast<std::uint64_t>(*v.integerValue())));
      case PFValue::Type::Real: return append(plist_new_real(*v.realValue()));
      case PFValue::Type::String: return addString(*v.stringValue());
      case PFValue::Type::Data: {
        const PFData& d = *v.dataValue();
        return append(plist_new_data(reinterpret_cast<const char*>(d.data()), d.size()));
      }
      case PFValue::Type::Date:
        uid = appendClassed(PFDateClassName, &dict);
        plist_dict_set_item(dict, kTimeKey, plist_new_real(v.dateValue()->timeIntervalSinceReferenceDate()));
        return uid;
      case PFValue::Type::UUID: {
        uid = appendClassed(PFUUIDClassName, &dict);
        const auto bytes = v.uuidValue()->bytes();
        plist_dict_set_item(dict, kUUIDBytesKey,
                            plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return uid;
      }
      case PFValue::Type::URL: {
        uid = appendClassed(PFURLClassName, &dict);
        const std::uint64_t string = add(PFValue(v.urlValue()->absoluteString()));
        plist_dict_set_item(dict, kURLStringKey, plist_new_uid(string));
        return uid;
      }
      case PFValue::Type::Array:
      case PFValue::Type::Set: {
        uid = appendClassed(v.isArray() ? PFArrayClassName : PFSetClassName, &dict);
        plist_dict_set_item(dict, kMembersKey, addMembers(v.isArray() ? *v.arrayValue() : v.setValue()->members));
        return uid;
      }
      case PFValue::Type::Dictionary: {
        uid = appendClassed(PFDictionaryClassName, &dict);
        plist_t keys = plist_new_array();
        plist_t values = plist_new_array();
        plist_dict_set_item(dict, kKeysKey, keys);
        plist_dict_set_item(dict, kMembersKey, values);
        for (const auto& [key, value] : *v.dictionaryValue()) {
          const std::uint64_t k = addString(key);
          const std::uint64_t m = add(value);
          if (error()) break;
          plist_array_append_item(keys, plist_new_uid(k));
          plist_array_append_item(values, plist_new_uid(m));
        }
        return uid;
      }
      case PFValue::Type::Object: return addObject(*v.objectValue());
    }
    return 0;
  }

  std::uint64_t addObject(const std::shared_ptr<PFObject>& object) {
    if (!object) return 0;
    auto known = objectUIDs_.find(object.get());
    if (known != objectUIDs_.end()) {
      if (inProgress_.count(object.get())) {
        fail(PFFormat("The object graph has a cycle through an object of class %@.", object->className()));
        return 0;
      }
      return known->second;
    }
    const std::string name = object->classNameForCoder();
    const auto* entry = PFClassRegistry::shared().entryForName(name);
    if (!object->supportsSecureCoding() || !entry || !entry->factory) {
      fail(PFFormat("An object of class %@ does not support secure coding.", name));
      return 0;
    }
    plist_t dict = nullptr;
    const std::uint64_t uid = appendClassed(name, &dict);
    // Kept alive so that no later object can reuse the address while encoding.
    retained_.push_back(object);
    objectUIDs_.emplace(object.get(), uid);
    inProgress_.insert(object.get());
    plist_t outer = current_;
    current_ = dict;
    object->encodeWithCoder(*this);
    current_ = outer;
    inProgress_.erase(object.get());
    return uid;
  }

  plist_t objects_;
  std::uint64_t count_ = 1;
  plist_t current_ = nullptr;
  std::size_t depth_ = 0;
  std::unordered_map<std::string, std::uint64_t> classes_;
  std::unordered_map<const PFObject*, std::uint64_t> objectUIDs_;
  std::unordered_set<const PFObject*> inProgress_;
  std::vector<std::shared_ptr<PFObject>> retained_;
};
}  // namespace

std::optional<PFData> PFKeyedArchiver::archivedDataWithRootObject(const PFValue& root, PFErrorRef* error) {
  try {
    Encoder encoder;
    auto data = encoder.finish(root);
    if (!data) PFSetError(error, encoder.error());
    return data;
  } catch (const std::exception& e) {
    PFSetError(error, PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderInvalidValueError,
                                               {{PFLocalizedDescriptionKey, std::string(e.what())}}));
    return std::nullopt;
  }
}
