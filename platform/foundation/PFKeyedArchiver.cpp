/*
 * Turns a value graph into a binary property list in two stages. Encoder::add() walks the graph,
 * gives values entries in the object table and returns their UIDs. For a coded object it calls
 * encodeWithCoder(), which comes back through the encode methods and fills the dictionary that
 * current_ names. When the walk is done, finish() adds the top-level entries and write() numbers
 * and emits what can be reached from them. Once error() is set, add() and set() do nothing more
 * and finish() gives no data, so an Encoder serves a single archive.
 */
#include "platform/foundation/PFKeyedArchiver.h"

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/PFBinaryPropertyListWriter.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFKeyedArchiveFormat.h"

using namespace pf_archive;

namespace {
// True for UTF-8 text without NUL bytes, which a property-list string holds
// losslessly; anything else is stored as bytes.
bool isPlainText(std::string_view s) {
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
    // The lead byte and its `extra` followers take extra + 1 bytes. A two-byte lead as the last
    // byte leaves end - p at 1, which is not above 1, so the loop below can't read past the end.
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Indexed by `extra`: the smallest code point that needs that many following bytes. The bytes
    // C0 AF decode to 0x2F, below 0x80, and are refused as overlong; surrogate halves and values
    // past 0x10FFFF are refused too.
    static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

// Spreads a scalar's bits before the low ones choose a table slot. The doubles 1.0 and 2.0 differ
// only in their top bits, so unmixed they would start at the same slot.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// The archive is collected as the property list it becomes, in flat tables:
// - atoms, the scalars and strings, each stored once however often it is
//   used (the property list shares equal values, keys included);
// - containers (dictionaries and arrays), whose entries are chained links,
//   since an object's entries and the objects it refers to are written
//   interleaved.
// A reference to either is a `Ref`: containers have the top bit set.
// Writing then numbers the property-list objects in the order they are
// first reached from the top and emits them; that order and the sharing are
// what fixes the bytes.
using Ref = std::uint32_t;
// Leaves 31 bits for the index: 0x80000003 is container 3, while 3 is atom 3.
constexpr Ref kContainerBit = 0x80000000u;
// Ends a chain of links and marks an index or record not yet given.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

class Encoder final : public PFCoder {
 public:
  Encoder() {
    // The size must stay a power of two, since slots are picked with size - 1 as a mask; grow()
    // keeps to this by doubling.
    table_.assign(1024, 0);
    objects_ = newContainer(false);
    // Has to be the first entry, so that UID 0 means null and real entries start at 1.
    append(intern(AtomType::String, kNull));
  }

  bool isDecoding() const override { return false; }

  // Adds the value first and the entry afterwards: encoding a nested object switches current_,
  // which is back in place by the time set() uses it. A null still gets an entry, a reference to
  // UID 0.
  void encodeValue(const PFValue& value, std::string_view key) override {
    if (error()) return;
    const std::uint64_t uid = add(value);
    if (!error()) set(key, uidAtom(uid));
  }
  // Stored directly in the object's dictionary, as the integer and real below are, without an
  // entry in the object table. The reader therefore has to ask for it as a boolean and not as a
  // value.
  void encodeBool(bool value, std::string_view key) override { set(key, scalar(AtomType::Bool, value ? 1 : 0)); }
  void encodeInt64(std::int64_t value, std::string_view key) override {
    // Integers are kept as their bit pattern; the reader casts back.
    set(key, scalar(AtomType::Integer, static_cast<std::uint64_t>(value)));
  }
  void encodeDouble(double value, std::string_view key) override { set(key, real(value)); }

  std::optional<PFData> finish(const PFValue& root) {
    const std::uint64_t rootUID = add(root);
    if (error()) return std::nullopt;
    // The order of the links from here on shows in the output, since write() numbers things in the
    // order it meets them.
    const std::uint32_t archive = newContainer(true);
    const std::uint32_t top = newContainer(true);
    link(archive, intern(AtomType::String, kArchiverKey), intern(AtomType::String, kArchiverName));
    link(archive, intern(AtomType::String, kVersionKey), scalar(AtomType::Integer, kVersion));
    link(archive, intern(AtomType::String, kTopKey), top | kContainerBit);
    link(top, intern(AtomType::String, kRootKey), uidAtom(rootUID));
    link(archive, intern(AtomType::String, kObjectsKey), objects_ | kContainerBit);
    if (error()) return std::nullopt;
    return write(archive | kContainerBit);
  }

 private:
  // Part of both the hash and the comparison, so the integer 1, the boolean true and UID 1 remain
  // three atoms although their bits are equal.
  enum class AtomType : std::uint8_t { String, Data, Integer, Real, Bool, UID };
  struct Atom {
    AtomType type;
    std::uint64_t value;  // offset into pool_ for strings and data, the bits of a scalar
    std::uint64_t length;
    // Kept so that grow() can place an atom again without reading its bytes, and so that a probe
    // can pass over most unequal atoms cheaply.
    std::uint64_t hash;
  };
  // Head and tail are indexes into links_. The tail lets link() append without walking the chain,
  // and entries keep the order they were added in.
  struct Container {
    bool dictionary;
    std::uint32_t head = kNone, tail = kNone, count = 0;
  };
  struct Link {
    Ref key;  // an atom; unused in arrays
    Ref value;
    std::uint32_t next = kNone;
  };

  void fail(const std::string& description) {
    failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderInvalidValueError,
                                           {{PFLocalizedDescriptionKey, description}}));
  }

  // --- Atoms.

  std::string_view bytesOf(const Atom& a) const { return std::string_view(pool_.data() + a.value, a.length); }

  // Strings and data compare by content, because a candidate has no pool offset yet. Scalars
  // compare by bits, which keeps 0.0 and -0.0 apart.
  bool sameAtom(const Atom& a, AtomType type, std::uint64_t value, std::string_view bytes) const {
    if (a.type != type) return false;
    if (type == AtomType::String || type == AtomType::Data) return bytesOf(a) == bytes;
    return a.value == value;
  }

  // Finds an equal atom by linear probing, or adds one at the free slot where the probe stopped.
  // The table is at most half full between calls, so a probe always meets a free slot.
  Ref internAtom(AtomType type, std::uint64_t value, std::string_view bytes, std::uint64_t hash) {
    hash ^= static_cast<std::uint64_t>(type) * 0x9E3779B97F4A7C15ull;
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = hash & mask;
    for (; table_[slot]; slot = (slot + 1) & mask) {
      const std::uint32_t index = table_[slot] - 1;
      if (atoms_[index].hash == hash && sameAtom(atoms_[index], type, value, bytes)) return index;
    }
    // Keeps the top bit clear for containers. The 0 returned is a real atom, "$null", so callers
    // may go on using it until they check error().
    if (atoms_.size() >= kContainerBit - 1) {
      fail("The archive is too large.");
      return 0;
    }
    const auto index = static_cast<std::uint32_t>(atoms_.size());
    if (type == AtomType::String || type == AtomType::Data) {
      value = pool_.size();
      pool_.append(bytes);
    }
    atoms_.push_back(Atom{type, value, bytes.size(), hash});
    table_[slot] = index + 1;
    // With 1024 slots the 513th atom makes 1026 and doubles the table to 2048.
    if (atoms_.size() * 2 > table_.size()) grow();
    return index;
  }

  void grow() {
    std::vector<std::uint32_t> bigger(table_.size() * 2, 0);
    const std::size_t mask = bigger.size() - 1;
    // The atoms are already distinct, so each one needs just a free slot and no comparison.
    for (std::uint32_t i = 0; i < atoms_.size(); ++i) {
      std::size_t slot = atoms_[i].hash & mask;
      while (bigger[slot]) slot = (slot + 1) & mask;
      bigger[slot] = i + 1;
    }
    table_ = std::move(bigger);
  }

  Ref intern(AtomType type, std::string_view bytes) {
    return internAtom(type, 0, bytes, std::hash<std::string_view>()(bytes));
  }
  Ref scalar(AtomType type, std::uint64_t bits) { return internAtom(type, bits, {}, mix(bits)); }
  // Goes through the bit pattern, which write() copies back into a double unchanged.
  Ref real(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return scalar(AtomType::Real, bits);
  }
  Ref uidAtom(std::uint64_t uid) {
    // UIDs are dense; most are used again (class references, shared objects).
    if (uid < uidAtoms_.size() && uidAtoms_[uid] != kNone) return uidAtoms_[uid];
    const Ref atom = scalar(AtomType::UID, uid);
    // Grows at least twofold, so that rising UIDs don't cause a resize each time: with 4 slots,
    // UID 4 makes room for 8.
    if (uid >= uidAtoms_.size()) uidAtoms_.resize(std::max<std::size_t>(uid + 1, uidAtoms_.size() * 2), kNone);
    uidAtoms_[uid] = atom;
    return atom;
  }

  // --- Containers.

  std::uint32_t newContainer(bool dictionary) {
    containers_.push_back(Container{dictionary});
    return static_cast<std::uint32_t>(containers_.size() - 1);
  }

  // Appends without looking for an equal key. Callers that link into a dictionary directly must
  // use distinct keys; set() does the search for keys that come from coders.
  void link(std::uint32_t container, Ref key, Ref value) {
    const auto index = static_cast<std::uint32_t>(links_.size());
    links_.push_back(Link{key, value});
    Container& c = containers_[container];
    if (c.tail == kNone) c.head = index;
    else links_[c.tail].next = index;
    c.tail = index;
    ++c.count;
  }

  // An entry of the object being encoded; a key written again keeps its
  // place and takes the new value.
  void set(std::string_view key, Ref value) {
    if (error()) return;
    if (current_ == kNone) {
      fail("An entry was encoded outside of an object.");
      return;
    }
    // Keys are C strings in the property list: nothing after a NUL counts.
    if (const void* nul = std::memchr(key.data(), 0, key.size()))
      key = key.substr(0, static_cast<const char*>(nul) - key.data());
    Ref k;
    // An object's own key "$class" becomes "$$class". Unescaped, it would match the class
    // reference already in the dictionary and overwrite it.
    if (!key.empty() && key.front() == '$') {
      std::string escaped;
      escaped.reserve(key.size() + 1);
      escaped += '$';
      escaped += key;
      k = intern(AtomType::String, escaped);
    } else {
      k = intern(AtomType::String, key);
    }
    // Equal keys are the same atom, so comparing references is enough. When a value is replaced,
    // whatever the old one added to the object table stays there.
    for (std::uint32_t l = containers_[current_].head; l != kNone; l = links_[l].next) {
      if (links_[l].key == k) {
        links_[l].value = value;
        return;
      }
    }
    link(current_, k, value);
  }

  // --- The object table.

  std::uint64_t append(Ref entry) {
    // A UID is the entry's position in the table: with "$null" at 0, the next entry gets 1.
    link(objects_, 0, entry);
    return containers_[objects_].count - 1;
  }

  // A dictionary entry of class `className`, added to the table.
  std::uint64_t appendClassed(const std::string& className, std::uint32_t* dict) {
    // Looks up the class first, which may add its entry. The first date in an archive thus has its
    // class at UID 1 and itself at 2. The caller gets a container index, which stays good while
    // containers_ grows.
    const Ref classRef = uidAtom(classUID(className));
    *dict = newContainer(true);
    link(*dict, intern(AtomType::String, kClassKey), classRef);
    return append(*dict | kContainerBit);
  }

  // A class gets one entry per archive, made at its first use; later objects of the class refer to
  // the same UID.
  std::uint64_t classUID(const std::string& name) {
    auto it = classes_.find(name);
    if (it != classes_.end()) return it->second;
    const std::uint32_t dict = newContainer(true);
    const std::uint32_t chain = newContainer(false);
    link(dict, intern(AtomType::String, kClassNameKey), intern(AtomType::String, name));
    for (const auto& c : PFClassRegistry::shared().classChain(name)) link(chain, 0, intern(AtomType::String, c));
    link(dict, intern(AtomType::String, kClassesKey), chain | kContainerBit);
    const std::uint64_t uid = append(dict | kContainerBit);
    classes_.emplace(name, uid);
    return uid;
  }

  // Takes a new table entry at each call, even for text seen before; the entries then share one
  // atom, so the text is written once.
  std::uint64_t addString(const std::string& s) {
    if (isPlainText(s)) return append(intern(AtomType::String, s));
    std::uint32_t dict;
    const std::uint64_t uid = appendClassed(PFStringClassName, &dict);
    link(dict, intern(AtomType::String, kStringBytesKey), intern(AtomType::Data, s));
    return uid;
  }

  // Returns the UID of the value's entry, or 0 both for null and on failure, so callers must check
  // error() to tell these apart. A collection is entered in the table before its members: the root
  // array [5] has its class at 1, itself at 2 and the integer at 3.
  std::uint64_t add(const PFValue& v) {
    // Null takes no entry and no level, as the reader sees it.
    if (error() || v.isNull() || (v.isObject() && !*v.objectValue())) return 0;
    struct DepthGuard {
      std::size_t& depth;
      explicit DepthGuard(std::size_t& d) : depth(++d) {}
      ~DepthGuard() { --depth; }
    } guard(depth_);
    // The root is level 1. With a maximum of 64, sixty-four nested arrays pass and a sixty-fifth
    // fails.
    if (depth_ > PFKeyedArchiver::kMaximumDepth) {
      fail("The value is nested too deeply to be archived.");
      return 0;
    }
    std::uint32_t dict;
    std::uint64_t uid = 0;
    switch (v.type()) {
      case PFValue::Type::Null: break;
      case PFValue::Type::Bool: return append(scalar(AtomType::Bool, *v.boolValue() ? 1 : 0));
      case PFValue::Type::Integer:
        return append(scalar(AtomType::Integer, static_cast<std::uint64_t>(*v.integerValue())));
      case PFValue::Type::Real: return append(real(*v.realValue()));
      case PFValue::Type::String: return addString(*v.stringValue());
      case PFValue::Type::Data: {
        const PFData& d = *v.dataValue();
        return append(intern(AtomType::Data, std::string_view(reinterpret_cast<const char*>(d.data()), d.size())));
      }
      case PFValue::Type::Date:
        uid = appendClassed(PFDateClassName, &dict);
        link(dict, intern(AtomType::String, kTimeKey), real(v.dateValue()->timeIntervalSinceReferenceDate()));
        return uid;
      case PFValue::Type::UUID: {
        uid = appendClassed(PFUUIDClassName, &dict);
        const auto bytes = v.uuidValue()->bytes();
        link(dict, intern(AtomType::String, kUUIDBytesKey),
             intern(AtomType::Data, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        return uid;
      }
      case PFValue::Type::URL: {
        uid = appendClassed(PFURLClassName, &dict);
        // Through add(): the string counts a level of its own.
        const std::uint64_t string = add(PFValue(v.urlValue()->absoluteString()));
        link(dict, intern(AtomType::String, kURLStringKey), uidAtom(string));
        return uid;
      }
      case PFValue::Type::Array:
      case PFValue::Type::Set: {
        uid = appendClassed(v.isArray() ? PFArrayClassName : PFSetClassName, &dict);
        const std::uint32_t members = newContainer(false);
        link(dict, intern(AtomType::String, kMembersKey), members | kContainerBit);
        for (const auto& m : v.isArray() ? *v.arrayValue() : v.setValue()->members) {
          const std::uint64_t member = add(m);
          if (error()) break;
          link(members, 0, uidAtom(member));
        }
        return uid;
      }
      case PFValue::Type::Dictionary: {
        uid = appendClassed(PFDictionaryClassName, &dict);
        const std::uint32_t keys = newContainer(false);
        const std::uint32_t values = newContainer(false);
        link(dict, intern(AtomType::String, kKeysKey), keys | kContainerBit);
        link(dict, intern(AtomType::String, kMembersKey), values | kContainerBit);
        // Keys and values are added in turn but linked into two parallel arrays, where equal
        // positions belong together. For a root {a: 1, b: 2} the UIDs are 3 and 5 for the keys, 4
        // and 6 for the values.
        for (const auto& [key, value] : *v.dictionaryValue()) {
          const std::uint64_t k = addString(key);
          const std::uint64_t m = add(value);
          if (error()) break;
          link(keys, 0, uidAtom(k));
          link(values, 0, uidAtom(m));
        }
        return uid;
      }
      case PFValue::Type::Object: return addObject(*v.objectValue());
    }
    return 0;
  }

  // Recognises objects by address. One already finished gives back its UID, which is how sharing
  // survives; one still being encoded has been reached from its own contents, a cycle that the
  // reader refuses as well.
  std::uint64_t addObject(const std::shared_ptr<PFObject>& object) {
    auto [known, inserted] = objectUIDs_.try_emplace(object.get());
    if (!inserted) {
      if (known->second.inProgress) {
        fail(PFFormat("The object graph has a cycle through an object of class %@.", object->className()));
        return 0;
      }
      return known->second.uid;
    }
    const std::string name = object->classNameForCoder();
    auto codable = codable_.find(name);
    if (codable == codable_.end()) {
      // A class without a factory could be written but never created again by the reader, so it is
      // refused here. The answer is cached per class name.
      const auto* entry = PFClassRegistry::shared().entryForName(name);
      codable = codable_.emplace(name, entry && entry->factory).first;
    }
    if (!object->supportsSecureCoding() || !codable->second) {
      fail(PFFormat("An object of class %@ does not support secure coding.", name));
      return 0;
    }
    std::uint32_t dict;
    const std::uint64_t uid = appendClassed(name, &dict);
    // Kept alive so that no later object can reuse the address while encoding.
    retained_.push_back(object);
    known = objectUIDs_.find(object.get());  // the map may have grown
    known->second = {uid, true};
    // Nested objects encode while this one is under way. Without restoring the outer dictionary,
    // entries the outer object encodes after a nested one would land in the wrong place.
    const std::uint32_t outer = current_;
    current_ = dict;
    object->encodeWithCoder(*this);
    current_ = outer;
    // Looked up again, because nested objects may have added to the map and made the earlier
    // iterator invalid.
    objectUIDs_.find(object.get())->second.inProgress = false;
    return uid;
  }

  // --- Writing.

  PFData write(Ref top) {
    // Number the property-list objects: containers in the order reached,
    // atoms when first reached, keys before their values.
    std::vector<std::uint32_t> atomRecord(atoms_.size(), kNone);
    std::vector<std::uint32_t> containerRecord(containers_.size(), kNone);
    std::vector<Ref> records;
    records.reserve(atoms_.size() + containers_.size());
    // Counts the pooled bytes, then four bytes per reference: an array entry has one, a dictionary
    // entry two.
    std::size_t payload = pool_.size();
    auto reach = [&](Ref r) {
      if (!(r & kContainerBit) && atomRecord[r] == kNone) {
        atomRecord[r] = static_cast<std::uint32_t>(records.size());
        records.push_back(r);
      }
    };
    // Needs no check for containers seen before, since each is linked from one place; sharing
    // between objects goes through UID atoms. Recursion therefore stays four containers deep
    // (archive, table, entry, member list) however deeply the value nests.
    std::function<void(Ref)> visit = [&](Ref r) {
      if (!(r & kContainerBit)) return reach(r);
      const std::uint32_t c = r & ~kContainerBit;
      containerRecord[c] = static_cast<std::uint32_t>(records.size());
      records.push_back(r);
      const bool dictionary = containers_[c].dictionary;
      payload += containers_[c].count * (dictionary ? 8 : 4);
      for (std::uint32_t l = containers_[c].head; l != kNone; l = links_[l].next) {
        if (dictionary) reach(links_[l].key);
        visit(links_[l].value);
      }
    };
    visit(top);

    PFBinaryPropertyListWriter out(records.size(), payload + records.size() * 12);
    auto recordOf = [&](Ref r) { return r & kContainerBit ? containerRecord[r & ~kContainerBit] : atomRecord[r]; };
    // References are record numbers, so records must be emitted in exactly the order they were
    // numbered.
    for (Ref r : records) {
      if (r & kContainerBit) {
        const Container& c = containers_[r & ~kContainerBit];
        if (c.dictionary) {
          out.dictionary(c.count);
          // All key references come before all value references, although numbering went entry by
          // entry.
          for (std::uint32_t l = c.head; l != kNone; l = links_[l].next) out.reference(atomRecord[links_[l].key]);
        } else {
          out.array(c.count);
        }
        for (std::uint32_t l = c.head; l != kNone; l = links_[l].next) out.reference(recordOf(links_[l].value));
        continue;
      }
      const Atom& a = atoms_[r];
      switch (a.type) {
        case AtomType::String: out.string(bytesOf(a)); break;
        case AtomType::Data:
          out.data(reinterpret_cast<const std::uint8_t*>(pool_.data() + a.value), a.length);
          break;
        case AtomType::Integer: out.integer(a.value); break;
        case AtomType::Real: {
          double d;
          std::memcpy(&d, &a.value, sizeof d);
          out.real(d);
          break;
        }
        case AtomType::Bool: out.boolean(a.value != 0); break;
        case AtomType::UID: out.uid(a.value); break;
      }
    }
    // The top dictionary is record 0, because visit() started with it.
    return out.finish(0);
  }

  struct ObjectState {
    std::uint64_t uid = 0;
    bool inProgress = false;
  };

  std::vector<Atom> atoms_;
  // Strings and data end to end. Atoms hold offsets into it, not pointers, since appending may
  // move the buffer.
  std::string pool_;
  std::vector<std::uint32_t> table_;  // open addressing: atom index + 1, 0 when free
  // Indexed by UID: the atom that stands for it, or kNone.
  std::vector<Ref> uidAtoms_;
  std::vector<Container> containers_;
  std::vector<Link> links_;
  std::uint32_t objects_ = 0;
  // The dictionary container of the object being encoded, kNone outside of any.
  std::uint32_t current_ = kNone;
  std::size_t depth_ = 0;
  std::unordered_map<std::string, std::uint64_t> classes_;
  std::unordered_map<std::string, bool> codable_;
  std::unordered_map<const PFObject*, ObjectState> objectUIDs_;
  std::vector<std::shared_ptr<PFObject>> retained_;
};
}  // namespace

std::optional<PFData> PFKeyedArchiver::archivedDataWithRootObject(const PFValue& root, PFErrorRef* error) {
  // An exception derived from std::exception, from an object's encodeWithCoder() for instance, is
  // reported through `error` like any other failure.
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
