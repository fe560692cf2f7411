/*
 * Implements a value that holds one alternative of the variant v_ at a time, its type being the
 * index of that alternative. The typed reads are the base on which lookup, comparison, hashing and
 * description are built. Set building relies on operator== to find duplicates, and hash() has to
 * follow the same idea of equality. Arrays, sets and dictionaries hold further values, so
 * equality, hashing and description recurse into them.
 */
#include "platform/foundation/PFValue.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFRealConversion.h"

namespace {
// Mixes the seed in differently from the new hash, so order counts: [1, 2] and [2, 1] generally
// get different results.
std::size_t combine(std::size_t seed, std::size_t v) { return seed ^ (v + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2)); }

// Leaves a non-empty string bare when it has just letters, digits, '_', '.' and '-', and quotes it
// otherwise: a.b-1 stays as it is, while an empty string shows as a pair of quotes.
void appendQuoted(std::string& out, const std::string& s) {
  bool plain = !s.empty();
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) plain = false;
  if (plain) {
    out += s;
    return;
  }
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  out += '"';
}

// Appends at the current end of `out` with no leading indent, since the caller has already written
// it; `indent` is the nesting level, four spaces each, for the lines that follow.
void describe(const PFValue& v, std::string& out, int indent) {
  const std::string pad(indent * 4, ' ');
  const std::string innerPad((indent + 1) * 4, ' ');
  switch (v.type()) {
    case PFValue::Type::Null: out += "<null>"; break;
    case PFValue::Type::Bool: out += *v.boolValue() ? "1" : "0"; break;
    case PFValue::Type::Integer: out += std::to_string(*v.integerValue()); break;
    case PFValue::Type::Real: {
      char buf[40];
      // Seventeen significant digits are enough to read the same double back: 0.1 shows as
      // 0.10000000000000001, and 2.0 as plain 2.
      std::snprintf(buf, sizeof buf, "%.17g", *v.realValue());
      out += buf;
      break;
    }
    case PFValue::Type::String: appendQuoted(out, *v.stringValue()); break;
    case PFValue::Type::Data: {
      out += "{length = " + std::to_string(v.dataValue()->size()) + ", bytes = 0x";
      const auto& d = *v.dataValue();
      static const char* hex = "0123456789abcdef";
      // Writes two hex digits per byte for at most 24 bytes; 30 bytes give "length = 30", 48
      // digits and "...".
      for (std::size_t i = 0; i < d.size() && i < 24; ++i) {
        out += hex[d[i] >> 4];
        out += hex[d[i] & 15];
      }
      if (d.size() > 24) out += "...";
      out += "}";
      break;
    }
    case PFValue::Type::Date: out += v.dateValue()->description(); break;
    case PFValue::Type::UUID: out += v.uuidValue()->UUIDString(); break;
    case PFValue::Type::URL: out += v.urlValue()->absoluteString(); break;
    case PFValue::Type::Array:
    case PFValue::Type::Set: {
      const auto& items = v.isArray() ? *v.arrayValue() : v.setValue()->members;
      out += v.isArray() ? "(" : "{(";
      for (std::size_t i = 0; i < items.size(); ++i) {
        out += "\n" + innerPad;
        describe(items[i], out, indent + 1);
        if (i + 1 < items.size()) out += ",";
      }
      // The closing bracket goes on its own line at the parent's indent, but an empty collection
      // stays on one line, as () or {()}.
      if (!items.empty()) out += "\n" + pad;
      out += v.isArray() ? ")" : ")}";
      break;
    }
    case PFValue::Type::Dictionary: {
      out += "{";
      for (const auto& [key, value] : *v.dictionaryValue()) {
        out += "\n" + innerPad;
        appendQuoted(out, key);
        out += " = ";
        describe(value, out, indent + 1);
        out += ";";
      }
      if (!v.dictionaryValue()->empty()) out += "\n" + pad;
      out += "}";
      break;
    }
    case PFValue::Type::Object: {
      const auto& o = *v.objectValue();
      out += o ? o->description() : "<null>";
      break;
    }
  }
}
}  // namespace

PFValue::PFValue(ObjectRef o) {
  // An empty pointer leaves v_ at its default, so the result is a null value, not an Object;
  // hash() dereferences the pointer without a check and needs this.
  if (o) v_ = std::move(o);
}

// Ignores order. Looking in one direction is enough because the sizes match and members are
// unique; with duplicates, {1, 1} would pass as equal to {1, 2}.
bool PFValue::Set::operator==(const Set& other) const {
  if (members.size() != other.members.size()) return false;
  for (const auto& m : members) {
    bool found = false;
    for (const auto& n : other.members)
      if (m == n) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

// Keeps the first of equal members in the order given: 1, 1.0, 2 becomes 1, 2 with the integer
// kept. Each member is compared with those already kept, so the cost grows with the square of the
// count.
PFValue PFValue::makeSet(std::vector<PFValue> members) {
  Set set;
  set.members.reserve(members.size());
  for (auto& m : members) {
    bool present = false;
    for (const auto& existing : set.members)
      if (existing == m) {
        present = true;
        break;
      }
    if (!present) set.members.push_back(std::move(m));
  }
  return PFValue(std::move(set));
}

std::optional<bool> PFValue::boolValue() const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  return std::nullopt;
}
std::optional<std::int64_t> PFValue::integerValue() const {
  if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  if (auto* d = std::get_if<double>(&v_)) {
    // 3.0 reads as 3 and 3.5 as nothing; NaN is unequal to itself, so it reads as nothing too.
    if (std::trunc(*d) == *d) return PFInt64ByTruncatingReal(*d);
  }
  return std::nullopt;
}
std::optional<double> PFValue::realValue() const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  return std::nullopt;
}
// This and the other reads that return a pointer point into v_: null on another type, and no
// longer valid once this value is reassigned or destroyed.
const std::string* PFValue::stringValue() const { return std::get_if<std::string>(&v_); }
const PFData* PFValue::dataValue() const { return std::get_if<PFData>(&v_); }
std::optional<PFDate> PFValue::dateValue() const {
  if (auto* d = std::get_if<PFDate>(&v_)) return *d;
  return std::nullopt;
}
std::optional<PFUUID> PFValue::uuidValue() const {
  if (auto* u = std::get_if<PFUUID>(&v_)) return *u;
  return std::nullopt;
}
const PFURL* PFValue::urlValue() const { return std::get_if<PFURL>(&v_); }
const PFValue::Array* PFValue::arrayValue() const { return std::get_if<Array>(&v_); }
PFValue::Array* PFValue::arrayValue() { return std::get_if<Array>(&v_); }
const PFValue::Set* PFValue::setValue() const { return std::get_if<Set>(&v_); }
const PFValue::Dictionary* PFValue::dictionaryValue() const { return std::get_if<Dictionary>(&v_); }
PFValue::Dictionary* PFValue::dictionaryValue() { return std::get_if<Dictionary>(&v_); }
const PFValue::ObjectRef* PFValue::objectValue() const { return std::get_if<ObjectRef>(&v_); }

const PFValue& PFValue::null() {
  // One shared null lets the const lookup return a reference even for a missing key, so chained
  // lookups through absent members end in null.
  static const PFValue value;
  return value;
}

const PFValue& PFValue::operator[](std::string_view key) const {
  if (auto* d = dictionaryValue()) {
    auto it = d->find(key);
    if (it != d->end()) return it->second;
  }
  return null();
}

PFValue& PFValue::operator[](std::string_view key) {
  if (isNull()) v_ = Dictionary();
  auto* d = dictionaryValue();
  if (!d) {
    // Indexing a non-dictionary for writing turns it into one: the caller's
    // intent is a dictionary and the old value could not hold a member.
    v_ = Dictionary();
    d = dictionaryValue();
  }
  auto it = d->find(key);
  // Even a plain read through this overload adds a missing key with a null value, after which
  // contains() is true and count() is one higher.
  if (it == d->end()) it = d->emplace(std::string(key), PFValue()).first;
  return it->second;
}

bool PFValue::contains(std::string_view key) const {
  auto* d = dictionaryValue();
  return d && d->find(key) != d->end();
}

std::size_t PFValue::count() const {
  if (auto* a = arrayValue()) return a->size();
  if (auto* s = setValue()) return s->members.size();
  if (auto* d = dictionaryValue()) return d->size();
  return 0;
}

bool PFValue::operator==(const PFValue& other) const {
  // Numbers compare by value whether stored as integers or reals.
  if (isNumber() && other.isNumber()) {
    // Two integers are compared exactly; as doubles, 2^53 and 2^53 + 1 would come out equal.
    if (isInteger() && other.isInteger()) return *integerValue() == *other.integerValue();
    return *realValue() == *other.realValue();
  }
  if (type() != other.type()) return false;
  // Objects are compared through PFObjectsEqual, because comparing the variants would compare just
  // the pointers.
  if (isObject()) return PFObjectsEqual(objectValue()->get(), other.objectValue()->get());
  return v_ == other.v_;
}

std::size_t PFValue::hash() const {
  switch (type()) {
    case Type::Null: return 0;
    case Type::Bool: return *boolValue() ? 0x51ed27 : 0x51ed26;
    case Type::Integer:
    case Type::Real: {
      // A real with no fraction takes the integer's hash, since 2.0 equals 2; 2.5 has no integer
      // form and is hashed as a double.
      if (auto i = integerValue()) return std::hash<std::int64_t>()(*i);
      return std::hash<double>()(*realValue());
    }
    case Type::String: return std::hash<std::string>()(*stringValue());
    case Type::Data: return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(dataValue()->data()), dataValue()->size()));
    case Type::Date: return std::hash<double>()(dateValue()->timeIntervalSinceReferenceDate());
    case Type::UUID: return uuidValue()->hash();
    case Type::URL: return std::hash<std::string>()(urlValue()->absoluteString());
    case Type::Array: {
      std::size_t h = 0x41;
      for (const auto& v : *arrayValue()) h = combine(h, v.hash());
      return h;
    }
    case Type::Set: {
      std::size_t h = 0x53;  // order-independent
      // XOR gives the same result in any order, as set equality requires; a repeated member would
      // cancel itself out, so this too counts on unique members.
      for (const auto& v : setValue()->members) h ^= v.hash();
      return h;
    }
    case Type::Dictionary: {
      std::size_t h = 0x44;
      // The map iterates in key order, so the order in which entries were inserted does not affect
      // the hash.
      for (const auto& [k, v] : *dictionaryValue()) h = combine(combine(h, std::hash<std::string>()(k)), v.hash());
      return h;
    }
    case Type::Object: return (*objectValue())->hash();
  }
  return 0;
}

std::string PFValue::description() const {
  std::string out;
  describe(*this, out, 0);
  return out;
}
