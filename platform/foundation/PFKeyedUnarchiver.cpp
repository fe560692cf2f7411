/*
 * Decodes a keyed archive on demand, straight from its bytes. Decoder::run() checks the header and
 * the object table, then reference() turns the root's UID into a value. Dictionaries go to
 * classed(), which makes their fields current, checks the class against the allow-list and either
 * builds a plain value in builtin() or calls the registered factory. The factory asks for its
 * entries through the decode methods, which lead back to reference() for nested values. Nested
 * calls report failure through error(), which callers must check, because an empty result can also
 * mean a dropped value.
 */
#include "platform/foundation/PFKeyedUnarchiver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>

#include "platform/foundation/PFBinaryPropertyListReader.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFKeyedArchiveFormat.h"

using namespace pf_archive;

namespace {
using Reader = PFBinaryPropertyListReader;
using Object = Reader::Object;

PFErrorRef corruptError(const std::string& description) {
  return PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError,
                                  {{PFLocalizedDescriptionKey, description}});
}

// The classes that builtin() builds itself, without a registered factory. The two must agree:
// builtin() takes a name it doesn't test for to be a string kept as bytes.
bool isBuiltinClass(std::string_view name) {
  return name == PFStringClassName || name == PFDateClassName || name == PFUUIDClassName || name == PFURLClassName ||
         name == PFArrayClassName || name == PFSetClassName || name == PFDictionaryClassName;
}

// Matches the exact name, unlike admits(), which also accepts registered subclasses.
bool allowListNames(const PFAllowedClasses& allowed, std::string_view name) {
  return std::find(allowed.begin(), allowed.end(), name) != allowed.end();
}

// Decodes straight from the archive's bytes: an object's entries are looked
// up in its dictionary where it lies, and only what the decoders ask for is
// read. Each step checks its own bounds, and the walk from object to object
// is bounded by the limits (references followed, depth, bytes decoded).
class Decoder final : public PFCoder {
 public:
  explicit Decoder(const PFKeyedUnarchiver::Limits& limits) : limits_(limits) {}

  bool isDecoding() const override { return true; }

  std::optional<PFValue> run(const PFAllowedClasses& allowed, std::span<const std::uint8_t> data) {
    if (data.empty()) return fail("The archive is empty.");
    // The second bound holds even when the caller's limit is larger: an archive has to fit 32-bit
    // sizes.
    if (data.size() > limits_.maxInputSize || data.size() > std::numeric_limits<std::uint32_t>::max())
      return fail(PFFormat("The archive is larger than %lu bytes.", static_cast<unsigned long>(limits_.maxInputSize)));
    const char* reason = "";
    if (!reader_.open(data.data(), data.size(), std::numeric_limits<std::uint64_t>::max(), &reason))
      return fail(PFFormat("The data is not a keyed archive (%@).", std::string(reason)));
    Object top;
    if (!reader_.object(reader_.topObject(), &top) || top.kind() != Reader::Dictionary)
      return fail("The data is not a keyed archive.");

    Object archiver, version, topEntries, objects, root;
    std::int64_t versionValue = 0;
    if (!find(top, kArchiverKey, &archiver) || reader_.asciiBytes(archiver) != kArchiverName ||
        !find(top, kVersionKey, &version) || !reader_.integerValue(version, &versionValue) ||
        versionValue != static_cast<std::int64_t>(kVersion))
      return fail("The archive was written by an unknown archiver.");
    if (!find(top, kTopKey, &topEntries) || topEntries.kind() != Reader::Dictionary || !find(top, kObjectsKey, &objects) ||
        objects.kind() != Reader::Array)
      return fail("The archive has no object table or no top.");
    // The root entry is a reference into the object table, not the value itself.
    std::uint64_t rootUID = 0;
    if (!find(topEntries, kRootKey, &root) || !reader_.uidValue(root, &rootUID)) return fail("The archive has no root.");

    // Checked before slots_ and classIndex_ are sized from the count. An empty table can't be
    // right either, as it lacks the null entry.
    if (objects.count == 0 || objects.count > limits_.maxObjectCount)
      return fail("The archive's object table has a bad size.");
    // Has to be set before entry() is called, which reads the table through it.
    objects_ = objects;
    Object null;
    // reference() answers UID 0 with null without reading the entry, so this is the one place that
    // makes sure the entry really is the null marker.
    if (!entry(0, &null) || reader_.asciiBytes(null) != kNull) return fail("The archive's object table is malformed.");
    slots_.resize(objects.count);
    // Legitimate archives scan each object's keys once and a few keys per
    // reference to a plain collection; this bounds what a crafted one costs.
    keyBudget_ = data.size() + 4 * limits_.maxObjectCount;
    classIndex_.assign(objects.count, kNoClass);

    // A disallowed root is an error and not dropped, since there would be nothing left to return.
    auto value = reference(rootUID, allowed, Disallowed::Fail, kRootKey);
    if (error()) return std::nullopt;
    return value ? std::move(*value) : PFValue();
  }

  // --- PFCoder ---
  bool containsValueForKey(std::string_view key) const override { return lookup(key) != nullptr; }

  // Gives null for a missing key, a stored null, a dropped value and a failure alike; only a
  // failure leaves error() set.
  PFValue decodeValueOfClasses(const PFAllowedClasses& allowed, std::string_view key, Disallowed disallowed) override {
    if (error()) return PFValue();
    Object node;
    if (!entryValue(key, &node)) return PFValue();
    std::uint64_t uid = 0;
    // An entry written by encodeBool(), encodeInt64() or encodeDouble() lies in the dictionary
    // directly and is no reference, so asking for it here is an error.
    if (!reader_.uidValue(node, &uid)) {
      wrongEntry(key, "an object");
      return PFValue();
    }
    auto value = reference(uid, allowed, disallowed, key);
    return value && !error() ? std::move(*value) : PFValue();
  }

  bool decodeBoolForKey(std::string_view key) override {
    Object node;
    if (!entryValue(key, &node)) return false;
    // In a binary property list 0x08 is false and 0x09 is true. The integers 0 and 1 are not taken
    // for booleans.
    if (node.marker != 0x08 && node.marker != 0x09) {
      wrongEntry(key, "a boolean");
      return false;
    }
    return node.marker == 0x09;
  }

  // A missing key gives 0 without an error; a decoder that must tell it from a stored 0 asks
  // containsValueForKey().
  std::int64_t decodeInt64ForKey(std::string_view key) override {
    Object node;
    if (!entryValue(key, &node)) return 0;
    std::int64_t v = 0;
    if (!reader_.integerValue(node, &v)) {
      wrongEntry(key, "an integer");
      return 0;
    }
    return v;
  }

  double decodeDoubleForKey(std::string_view key) override {
    Object node;
    if (!entryValue(key, &node)) return 0;
    std::int64_t i = 0;
    // An integer entry is accepted too, so a stored 3 reads as 3.0; integers beyond 2^53 may be
    // rounded.
    if (reader_.integerValue(node, &i)) return static_cast<double>(i);
    double v = 0;
    if (node.kind() != Reader::Real || !reader_.realValue(node, &v)) {
      wrongEntry(key, "a real number");
      return 0;
    }
    return v;
  }

 private:
  enum class SlotState : std::uint8_t { Unseen, Decoding, Done };
  // Used for objects of registered classes, so that two references give the same object. Plain
  // values have no slot and are built anew for each reference.
  struct Slot {
    SlotState state = SlotState::Unseen;
    std::shared_ptr<PFObject> object;
  };
  // One entry of the object being decoded: its key as stored ("$" keys
  // carry one more "$") and the index of its value.
  struct Field {
    // Points into the archive's bytes or into decodedKeys_, so the input must stay in place while
    // the decoder runs.
    std::string_view key;
    // An index among the property list's objects, not a UID; the object there may in turn be a
    // UID.
    std::uint64_t value;
  };
  // A range of fields_, which works as a stack: a nested object's fields lie above those of the
  // object that asked for it.
  struct Frame {
    std::size_t begin = 0, end = 0;
    mutable std::size_t next = 0;  // where the next lookup starts: decoders read in the order written
  };
  // A class entry as found once per archive.
  struct ClassInfo {
    std::string name;
    bool builtin = false;
    const PFClassRegistry::Entry* entry = nullptr;
    PFAllowedClasses lastAllowed;  // the allow-list last checked, and its answer
    bool lastAdmitted = false;
    bool checked = false;
  };
  static constexpr std::uint32_t kNoClass = 0xFFFFFFFFu;

  // Returns nullopt so that functions with an optional result can record the error and leave in
  // one statement; failed() does the same for those returning bool.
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

  // Entry `uid` of the object table.
  bool entry(std::uint64_t uid, Object* out) const {
    // The bound comes first, because reference() on the table must not be asked for a position
    // past its end.
    return uid < objects_.count && reader_.object(reader_.reference(objects_, uid), out);
  }

  // The text of a key object: ASCII in place, UTF-16 decoded and kept.
  bool keyText(std::uint64_t index, std::string_view* out) {
    Object key;
    if (!reader_.object(index, &key)) return false;
    if (key.kind() == Reader::ASCIIString) {
      *out = reader_.asciiBytes(key);
      return true;
    }
    std::string text;
    if (!reader_.stringValue(key, &text)) return false;
    // Kept in a deque, where adding a string leaves earlier ones in place. In a vector, growth
    // would break the views already handed out.
    decodedKeys_.push_back(std::move(text));
    *out = decodedKeys_.back();
    return true;
  }

  // The value stored under `storedKey` in a dictionary that is not an
  // object's (the archive's top level).
  bool find(const Object& dict, std::string_view storedKey, Object* value) {
    if (dict.kind() != Reader::Dictionary) return false;
    // A dictionary lists its key references first and its value references after them: with 3
    // entries, key 1 has its value at reference 4. Class entries are searched this way too.
    for (std::uint64_t i = 0; i < dict.count; ++i) {
      std::string_view key;
      if (keyText(reader_.reference(dict, i), &key) && key == storedKey)
        return reader_.object(reader_.reference(dict, dict.count + i), value);
    }
    return false;
  }

  // Makes the entries of dictionary `node` the current ones; false when a
  // key is not a string.
  bool enter(const Object& node, Frame* outer) {
    *outer = frame_;
    // Charged each time a dictionary is opened, so many references to one large dictionary add up.
    // For 1000 bytes of input and a maximum of 100 objects the budget is 1400 keys.
    keysScanned_ += node.count;
    if (keysScanned_ > keyBudget_) return failed("The archive holds too many objects.");
    Frame inner;
    inner.begin = inner.next = fields_.size();
    for (std::uint64_t i = 0; i < node.count; ++i) {
      std::string_view key;
      if (!keyText(reader_.reference(node, i), &key)) {
        // Takes back the keys pushed so far. frame_ hasn't changed yet, so the outer object's
        // fields are still the current ones and leave() must not be called.
        fields_.resize(inner.begin);
        return failed("The archive holds an object with a malformed key.");
      }
      // Values are merely noted here; one is read when a decoder asks for it.
      fields_.push_back(Field{key, reader_.reference(node, node.count + i)});
    }
    inner.end = fields_.size();
    frame_ = inner;
    return true;
  }

  // Drops the current object's fields and whatever lies above them, so calls must pair with
  // enter() in reverse order.
  void leave(const Frame& outer) {
    fields_.resize(frame_.begin);
    frame_ = outer;
  }

  // The current object's field stored under `storedKey`.
  const Field* lookupStored(std::string_view storedKey) const {
    // Starts behind the last hit and wraps around, so fields read in the order written are found
    // at the first try. With fields 10 to 12 and `next` at 12, it tries 12, 10 and 11. The pointer
    // returned holds until the next enter(), which may move fields_.
    const std::size_t n = frame_.end - frame_.begin;
    for (std::size_t step = 0; step < n; ++step) {
      std::size_t i = frame_.next + step;
      if (i >= frame_.end) i -= n;
      if (fields_[i].key == storedKey) {
        frame_.next = i + 1 == frame_.end ? frame_.begin : i + 1;
        return &fields_[i];
      }
    }
    return nullptr;
  }

  // The field a decoder's key names.
  const Field* lookup(std::string_view key) const {
    // Keys are C strings in the property list: nothing after a NUL counts.
    if (const void* nul = std::memchr(key.data(), 0, key.size()))
      key = key.substr(0, static_cast<const char*>(nul) - key.data());
    // Adds the "$" that the writer put in front. A decoder asking for "$class" thus searches for
    // "$$class" and can't reach the archive's own entry.
    if (key.empty() || key.front() != '$') return lookupStored(key);
    char buffer[128];
    std::string heap;
    std::string_view stored;
    // Leaves room for the extra "$": a key of 127 bytes just fills the buffer, and longer ones go
    // to the heap.
    if (key.size() < sizeof buffer) {
      buffer[0] = '$';
      std::memcpy(buffer + 1, key.data(), key.size());
      stored = std::string_view(buffer, key.size() + 1);
    } else {
      heap = "$" + std::string(key);
      stored = heap;
    }
    return lookupStored(stored);
  }

  // The value object of the field `key`; false when missing or failed.
  bool entryValue(std::string_view key, Object* out) {
    // After a failure nothing more is read, so a factory that keeps on decoding gets nulls, zeros
    // and false until it returns.
    if (error()) return false;
    const Field* field = lookup(key);
    if (!field) return false;
    // A missing field is no error, but one that is present and can't be read is.
    if (!reader_.object(field->value, out)) return failed("The archive holds a malformed entry.");
    return true;
  }

  // Takes the key as stored, without escaping, for the archive's own entries. It sets no error;
  // callers say what was malformed.
  bool fieldValue(std::string_view storedKey, Object* out) {
    const Field* field = lookupStored(storedKey);
    return field && reader_.object(field->value, out);
  }

  // The total runs over the whole archive and counts a value again for each reference that decodes
  // it. A thousand references to one string of 1 MB count as 1000 MB, though the input holds it
  // once.
  bool charge(std::size_t bytes) {
    decodedBytes_ += bytes;
    if (decodedBytes_ <= limits_.maxDecodedBytes) return true;
    fail("The archive decodes to too much data.");
    return false;
  }

  std::optional<PFValue> disallowed(Disallowed mode, std::string_view className, std::string_view key) {
    // Nothing returned and no error set is what tells the caller to leave the value out.
    if (mode == Disallowed::Drop) return std::nullopt;
    return fail(PFFormat("The value for key \u201c%@\u201d is of class %@, which is not allowed.", std::string(key),
                         std::string(className)));
  }

  // The class entry the current object's "$class" refers to.
  ClassInfo* classOf() {
    Object ref;
    std::uint64_t uid = 0;
    // UID 0 is null and can't name a class. Every nullptr from here means a malformed entry, which
    // classed() reports.
    if (!fieldValue(kClassKey, &ref) || !reader_.uidValue(ref, &uid) || uid == 0 || uid >= objects_.count)
      return nullptr;
    // Objects of a class usually share one class entry, so its name is read and looked up once per
    // entry.
    if (classIndex_[uid] != kNoClass) return &classes_[classIndex_[uid]];
    Object classDict, className;
    if (!entry(uid, &classDict) || !find(classDict, kClassNameKey, &className) || !className.isString()) return nullptr;
    ClassInfo info;
    if (!reader_.stringValue(className, &info.name) || info.name.empty()) return nullptr;
    info.builtin = isBuiltinClass(info.name);
    if (!info.builtin) info.entry = PFClassRegistry::shared().entryForName(info.name);
    classIndex_[uid] = static_cast<std::uint32_t>(classes_.size());
    classes_.push_back(std::move(info));
    return &classes_.back();
  }

  bool admits(ClassInfo& info, const PFAllowedClasses& allowed) {
    // A class that isn't registered, or has no factory, is refused whatever the allow-list says.
    if (!info.entry || !info.entry->factory) return false;
    // Remembers the latest answer, which spares the subclass test for a run of like objects, such
    // as an array's elements.
    if (info.checked && info.lastAllowed == allowed) return info.lastAdmitted;
    auto& registry = PFClassRegistry::shared();
    // Kinship is taken from the registry. The "$classes" list in the archive is not consulted, so
    // an archive can't claim a superclass to get past the allow-list.
    info.lastAdmitted = std::any_of(allowed.begin(), allowed.end(),
                                    [&](const std::string& a) { return registry.isSubclass(info.name, a); });
    info.lastAllowed = allowed;
    info.checked = true;
    return info.lastAdmitted;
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
    // Counts references followed, null ones included, rather than distinct entries. Ten arrays
    // that each refer ten times to the next would otherwise unfold into 10^10 values from a tiny
    // input.
    if (++references_ > limits_.maxObjectCount) return fail("The archive holds too many objects.");
    // Null passes any allow-list and takes no level.
    if (uid == 0) return PFValue();
    if (uid >= objects_.count) return fail("The archive refers to a missing object.");
    // Every value counts one level, as the writer counts it.
    DepthGuard guard(depth_);
    if (depth_ > limits_.maxDepth) return fail("The archive is nested too deeply.");
    Object node;
    if (!entry(uid, &node)) return fail("The archive's object table is malformed.");
    switch (node.kind()) {
      case Reader::ASCIIString:
      case Reader::UTF16String: {
        if (!allowListNames(allowed, PFStringClassName)) return disallowed(mode, PFStringClassName, key);
        std::string s;
        if (!reader_.stringValue(node, &s)) return fail("The archive holds a malformed string.");
        if (!charge(s.size())) return std::nullopt;
        return PFValue(std::move(s));
      }
      case Reader::Simple:
        // Simple objects other than the two booleans fall through to the error at the end.
        if (node.marker != 0x08 && node.marker != 0x09) break;
        if (!allowListNames(allowed, PFNumberClassName)) return disallowed(mode, PFNumberClassName, key);
        return PFValue(node.marker == 0x09);
      case Reader::Integer: {
        if (!allowListNames(allowed, PFNumberClassName)) return disallowed(mode, PFNumberClassName, key);
        std::int64_t v = 0;
        if (!reader_.integerValue(node, &v)) return fail("The archive holds a malformed integer.");
        return PFValue(v);
      }
      case Reader::Real: {
        if (!allowListNames(allowed, PFNumberClassName)) return disallowed(mode, PFNumberClassName, key);
        double v = 0;
        reader_.realValue(node, &v);
        return PFValue(v);
      }
      case Reader::Data: {
        if (!allowListNames(allowed, PFDataClassName)) return disallowed(mode, PFDataClassName, key);
        // Charged before the bytes are copied, so data over the limit is never allocated.
        if (!charge(node.count)) return std::nullopt;
        const std::uint8_t* p = reader_.bytesOf(node);
        return PFValue(PFData(p, p + node.count));
      }
      case Reader::Dictionary: return classed(uid, node, allowed, mode, key);
      default: break;
    }
    return fail("The archive's object table holds an entry of an unknown kind.");
  }

  std::optional<PFValue> classed(std::uint64_t uid, const Object& node, const PFAllowedClasses& allowed,
                                 Disallowed mode, std::string_view key) {
    Frame outer;
    // Comes before classOf(), which finds "$class" among the current fields.
    if (!enter(node, &outer)) return std::nullopt;
    // Restores the outer object's fields on each way out, an exception thrown by a factory
    // included.
    struct Leave {
      Decoder& decoder;
      const Frame& outer;
      ~Leave() { decoder.leave(outer); }
    } leave{*this, outer};

    ClassInfo* info = classOf();
    if (!info) return fail("The archive holds an object without a class.");
    if (info->builtin) {
      if (!allowListNames(allowed, info->name)) return disallowed(mode, info->name, key);
      // Members are checked against the same allow-list as the collection that holds them.
      return builtin(info->name, allowed, mode, key);
    }
    // Comes before the look at the slot: an object already decoded under one allow-list is checked
    // again against the list of this reference.
    if (!admits(*info, allowed)) return disallowed(mode, info->name, key);

    Slot& slot = slots_[uid];
    if (slot.state == SlotState::Done) return PFValue(slot.object);
    // The factory for this entry is still running further up the stack, so there is no finished
    // object to hand out.
    if (slot.state == SlotState::Decoding) return fail("The archive has a reference cycle.");
    slot.state = SlotState::Decoding;
    // classes_ may grow while decoding; keep what is needed of the entry.
    const PFClassRegistry::Entry* registered = info->entry;
    // The factory reads its entries through this decoder and may come back here for nested
    // objects.
    std::shared_ptr<PFObject> object = registered->factory(*this);
    // An object returned after a failed read may be built from default values, so it is thrown
    // away.
    if (error()) return std::nullopt;
    if (!object) return fail(PFFormat("An object of class %@ could not be decoded.", registered->name));
    // slots_ never grows while decoding, so the reference is still good.
    slot.state = SlotState::Done;
    slot.object = object;
    return PFValue(std::move(object));
  }

  // A string stored by reference, for dictionary keys and URLs.
  std::optional<std::string> stringAt(std::uint64_t index) {
    Object ref;
    std::uint64_t uid = 0;
    if (!reader_.object(index, &ref) || !reader_.uidValue(ref, &uid))
      return fail("The archive holds a malformed string reference.");
    // Keys and URL texts belong to the format, so they are allowed even when the caller's list has
    // no strings. Going through reference(), they still count against the limits.
    static const PFAllowedClasses kString{PFStringClassName};
    auto value = reference(uid, kString, Disallowed::Fail, kKeysKey);
    if (!value || error()) return std::nullopt;
    // A reference to null gets this far as a value without a string, and is refused below.
    if (auto* s = value->stringValue()) return std::move(*s);
    return fail("The archive holds a malformed string reference.");
  }

  bool members(const Object& list, const PFAllowedClasses& allowed, Disallowed mode, std::string_view key,
               std::vector<PFValue>* out) {
    // The count comes from the archive, so the memory set aside up front is capped by the limit.
    out->reserve(std::min<std::uint64_t>(list.count, limits_.maxObjectCount));
    for (std::uint64_t i = 0; i < list.count; ++i) {
      Object ref;
      std::uint64_t uid = 0;
      if (!reader_.object(reader_.reference(list, i), &ref) || !reader_.uidValue(ref, &uid))
        return failed("The archive holds a malformed collection.");
      auto value = reference(uid, allowed, mode, key);
      if (error()) return false;
      // A dropped member closes the gap: [a, X, b] without X becomes [a, b]. A null member is a
      // value and keeps its place.
      if (value) out->push_back(std::move(*value));
    }
    return true;
  }

  std::optional<PFValue> builtin(std::string_view name, const PFAllowedClasses& allowed, Disallowed mode,
                                 std::string_view key) {
    if (name == PFArrayClassName || name == PFSetClassName) {
      Object list;
      if (!fieldValue(kMembersKey, &list) || list.kind() != Reader::Array)
        return fail("The archive holds a malformed collection.");
      PFValue::Array items;
      if (!members(list, allowed, mode, key, &items)) return std::nullopt;
      return name == PFArrayClassName ? PFValue(std::move(items)) : PFValue::makeSet(std::move(items));
    }
    if (name == PFDictionaryClassName) return dictionary(allowed, mode);
    if (name == PFDateClassName) {
      Object time;
      double t = 0;
      // Infinities and NaN are no dates, though a real can hold them.
      if (!fieldValue(kTimeKey, &time) || time.kind() != Reader::Real || !reader_.realValue(time, &t) ||
          !std::isfinite(t))
        return fail("The archive holds a malformed date.");
      return PFValue(PFDate(t));
    }
    if (name == PFUUIDClassName) {
      Object bytes;
      PFUUID::Bytes b{};
      // The size must match exactly, as the copy below reads b.size() bytes.
      if (!fieldValue(kUUIDBytesKey, &bytes) || bytes.kind() != Reader::Data || bytes.count != b.size())
        return fail("The archive holds a malformed UUID.");
      std::memcpy(b.data(), reader_.bytesOf(bytes), b.size());
      return PFValue(PFUUID(b));
    }
    if (name == PFURLClassName) {
      // Needs the index and not the object, since stringAt() resolves the reference itself.
      const Field* ref = lookupStored(kURLStringKey);
      if (!ref) return fail("The archive holds a malformed URL.");
      auto text = stringAt(ref->value);
      if (!text) return std::nullopt;
      auto url = PFURL::URLWithString(*text);
      if (!url) return fail("The archive holds a malformed URL.");
      return PFValue(std::move(*url));
    }
    // A string that isn't plain UTF-8 text, kept as its bytes.
    Object bytes;
    if (!fieldValue(kStringBytesKey, &bytes) || bytes.kind() != Reader::Data)
      return fail("The archive holds a malformed string.");
    if (!charge(bytes.count)) return std::nullopt;
    return PFValue(std::string(reinterpret_cast<const char*>(reader_.bytesOf(bytes)), bytes.count));
  }

  std::optional<PFValue> dictionary(const PFAllowedClasses& allowed, Disallowed mode) {
    Object keys, values;
    // Keys and values are parallel arrays, so unequal counts would leave an entry without its
    // partner.
    if (!fieldValue(kKeysKey, &keys) || !fieldValue(kMembersKey, &values) || keys.kind() != Reader::Array ||
        values.kind() != Reader::Array || keys.count != values.count)
      return fail("The archive holds a malformed dictionary.");
    std::vector<std::string> names;
    names.reserve(std::min<std::uint64_t>(keys.count, limits_.maxObjectCount));
    // Reads all keys before the first value, so a malformed key fails before any object among the
    // values is created.
    for (std::uint64_t i = 0; i < keys.count; ++i) {
      auto s = stringAt(reader_.reference(keys, i));
      if (!s) return std::nullopt;
      names.push_back(std::move(*s));
    }
    PFValue::Dictionary result;
    for (std::uint64_t i = 0; i < values.count; ++i) {
      Object ref;
      std::uint64_t uid = 0;
      if (!reader_.object(reader_.reference(values, i), &ref) || !reader_.uidValue(ref, &uid))
        return fail("The archive holds a malformed dictionary.");
      // The entry's own key replaces the collection's, so that an error message names the member
      // at fault.
      auto value = reference(uid, allowed, mode, names[i]);
      if (error()) return std::nullopt;
      // Dropping a value drops its key as well. Of repeated keys, the last one whose value was
      // kept wins.
      if (value) result.insert_or_assign(names[i], std::move(*value));
    }
    return PFValue(std::move(result));
  }

  PFKeyedUnarchiver::Limits limits_;
  Reader reader_;
  Object objects_;
  // One per table entry, sized once in run(); classed() holds a reference into it while nested
  // objects decode.
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> classIndex_;  // per table entry: index into classes_, once seen as a class
  // A deque, so that pointers from classOf() stay good when classes are added at the end.
  std::deque<ClassInfo> classes_;
  std::vector<Field> fields_;
  Frame frame_;
  std::deque<std::string> decodedKeys_;
  std::size_t depth_ = 0;
  std::size_t references_ = 0;
  std::size_t decodedBytes_ = 0;
  std::uint64_t keysScanned_ = 0, keyBudget_ = 0;
};
}  // namespace

std::optional<PFValue> PFKeyedUnarchiver::unarchiveValueOfClasses(const PFAllowedClasses& allowed,
                                                                  std::span<const std::uint8_t> data,
                                                                  PFErrorRef* error, const Limits& limits) {
  try {
    Decoder decoder(limits);
    auto value = decoder.run(allowed, data);
    // Asks the decoder and not the result, because a failure has to win over any value at hand.
    if (decoder.error()) {
      PFSetError(error, decoder.error());
      return std::nullopt;
    }
    return value;
  } catch (const std::exception& e) {
    PFSetError(error, corruptError(PFFormat("The archive could not be decoded (%@).", std::string(e.what()))));
    return std::nullopt;
  } catch (...) {
    // Also catches what isn't a std::exception, so nothing a factory throws reaches the caller.
    PFSetError(error, corruptError("The archive could not be decoded."));
    return std::nullopt;
  }
}

std::shared_ptr<PFObject> PFKeyedUnarchiver::unarchiveObjectOfClasses(const PFAllowedClasses& allowed,
                                                                      std::span<const std::uint8_t> data, PFErrorRef* error,
                                                                      const Limits& limits) {
  auto value = unarchiveValueOfClasses(allowed, data, error, limits);
  // A null root gives nullptr without setting an error, so nullptr alone doesn't mean failure.
  if (!value || value->isNull()) return nullptr;
  if (auto* object = value->objectValue()) return *object;
  // A string or array the allow-list admits still ends here, since the caller asked for an object.
  rejectRootClass("a plain value", error);
  return nullptr;
}

void PFKeyedUnarchiver::rejectRootClass(const std::string& className, PFErrorRef* error) {
  PFSetError(error, corruptError(PFFormat("The archive's root is of class %@, which is not allowed.", className)));
}
