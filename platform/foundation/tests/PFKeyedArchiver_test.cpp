/*
 * Sends plain values and object graphs through PFKeyedArchiver and back through PFKeyedUnarchiver,
 * then gives the reader archives that are malformed, cut short, altered or too large. The
 * registered classes at the top supply the objects; ArchiveTestProbe takes its behaviour from
 * static hooks that a test must set before use. For bad input, small helpers build a property-list
 * tree, archiveWith wraps it as an archive, binary turns it into bytes and frees it, and
 * decodeError runs the reader. Throughout, a decode must give either a value or an error, not
 * both.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

// Test classes live at namespace scope: their class names are their C++ names.
class ArchiveTestShape : public PFObject {
 public:
  ArchiveTestShape() = default;
  // A missing name reads as an empty string, so an archive without one still yields a shape.
  explicit ArchiveTestShape(PFCoder& coder) : name(coder.decodeStringForKey("name").value_or("")) {}
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override { coder.encodeValue(name, "name"); }
  std::string name;
};
PF_REGISTER_CLASS(ArchiveTestShape, PFObject);

// Both directions run the base class first and use the same coder, so name and radius end up as
// entries of one object and their keys must differ. The radius is written with encodeDouble and
// must be read with decodeDoubleForKey, as an object entry under that key is an error.
class ArchiveTestCircle : public ArchiveTestShape {
 public:
  ArchiveTestCircle() = default;
  explicit ArchiveTestCircle(PFCoder& coder) : ArchiveTestShape(coder), radius(coder.decodeDoubleForKey("radius")) {}
  void encodeWithCoder(PFCoder& coder) const override {
    ArchiveTestShape::encodeWithCoder(coder);
    coder.encodeDouble(radius, "radius");
  }
  double radius = 0;
};
PF_REGISTER_CLASS(ArchiveTestCircle, ArchiveTestShape);

// A registered class unrelated to shapes.
class ArchiveTestOther : public PFObject {
 public:
  ArchiveTestOther() = default;
  // Reads nothing from the coder, so whether it decodes depends on its class alone and not on its
  // contents.
  explicit ArchiveTestOther(PFCoder&) {}
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder&) const override {}
};
PF_REGISTER_CLASS(ArchiveTestOther, PFObject);

// Every field kind, a member object, a collection of objects and a second
// reference to one of them.
class ArchiveTestNode : public PFObject {
 public:
  ArchiveTestNode() = default;
  // Each read must match the form used in encodeWithCoder: flag and count are native entries,
  // while number and the rest are written as values or objects. The class given with each object
  // read limits what may appear there, and a subclass such as ArchiveTestCircle passes as a shape.
  // If a read is refused, the field keeps its empty value and the whole unarchive fails.
  explicit ArchiveTestNode(PFCoder& coder) {
    flag = coder.decodeBoolForKey("flag");
    count = coder.decodeInt64ForKey("count");
    number = coder.decodeNumberForKey("number");
    identifier = coder.decodeUUIDForKey("identifier");
    shape = coder.decodeObjectOfClass<ArchiveTestShape>("shape");
    if (auto c = coder.decodeArrayOfClasses({"ArchiveTestShape"}, "children")) children = *c;
    favourite = coder.decodeObjectOfClass<ArchiveTestShape>("favourite");
    child = coder.decodeObjectOfClass<ArchiveTestNode>("child");
    // "$class" is the entry by which the archive marks an object's class. The coder must not show
    // it as a key, yet must still deliver "$weird", which the object wrote itself.
    sawClassEntry = coder.containsValueForKey("$class");
    weird = coder.decodeStringForKey("$weird");
  }
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override {
    coder.encodeBool(flag, "flag");
    coder.encodeInt64(count, "count");
    coder.encodeValue(number, "number");
    // An unset optional writes no entry, and the missing key reads back as unset. Object pointers
    // need no such test, because a null one is passed to encodeObject as it is.
    if (identifier) coder.encodeValue(*identifier, "identifier");
    coder.encodeObject(shape, "shape");
    coder.encodeValue(children, "children");
    coder.encodeObject(favourite, "favourite");
    coder.encodeObject(child, "child");
    if (weird) coder.encodeValue(*weird, "$weird");
  }
  bool flag = false;
  std::int64_t count = 0;
  PFValue number;
  std::optional<PFUUID> identifier;
  std::shared_ptr<ArchiveTestShape> shape, favourite;
  PFValue::Array children;
  std::shared_ptr<ArchiveTestNode> child;
  std::optional<std::string> weird;
  bool sawClassEntry = false;
};
PF_REGISTER_CLASS(ArchiveTestNode, PFObject);

// Reads its fields the way a payload must not: native reads of object
// entries and the reverse; records what it saw.
class ArchiveTestProbe : public PFObject {
 public:
  // The hooks are static and so shared between tests. Lambdas assigned here capture locals of the
  // test that sets them, so each test must install its own before archiving or decoding a probe;
  // an empty hook would throw when called.
  static inline std::function<void(PFCoder&)> write, read;
  ArchiveTestProbe() = default;
  explicit ArchiveTestProbe(PFCoder& coder) { read(coder); }
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override { write(coder); }
};
PF_REGISTER_CLASS(ArchiveTestProbe, PFObject);

// Neither registered nor given any coding methods. The archiver refuses it as a root but leaves it
// out of an error's user info.
class ArchiveTestUncodable : public PFObject {};

namespace {
// A template because roots come both as PFValue and as shared pointers to objects. After a failure
// it records the error and returns empty data, so the caller's decode fails too instead of reading
// an empty optional.
template <class T>
PFData archive(const T& root) {
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(root, &error);
  EXPECT_TRUE(data) << PFVerboseDescription(error);
  return data.value_or(PFData());
}

// Archives and reads back in one step. The placeholder returned on failure makes the caller's
// comparison fail as well.
PFValue roundTrip(const PFValue& value, const PFAllowedClasses& allowed = PFPlainValueClasses()) {
  PFErrorRef error;
  auto decoded = PFKeyedUnarchiver::unarchiveValueOfClasses(allowed, archive(value), &error);
  EXPECT_TRUE(decoded) << PFVerboseDescription(error);
  return decoded.value_or(PFValue("<failed>"));
}

// Equality that also tells integers from reals.
bool sameKinds(const PFValue& a, const PFValue& b) {
  // Compares kinds and not contents, so callers pair it with an equality check. For example 7 and
  // 7.0 differ here as Integer and Real. Arrays are walked by the length of a, so b must be at
  // least as long.
  if (a.type() != b.type()) return false;
  if (auto* x = a.arrayValue()) {
    for (std::size_t i = 0; i < x->size(); ++i)
      if (!sameKinds((*x)[i], (*b.arrayValue())[i])) return false;
  }
  if (auto* x = a.dictionaryValue())
    for (const auto& [k, v] : *x)
      if (!sameKinds(v, b[k])) return false;
  return true;
}

// Hand-built property-list trees for malformed archives.
plist_t S(const char* s) { return plist_new_string(s); }
// A reference: the index of an entry in the archive's "$objects" table.
plist_t U(std::uint64_t uid) { return plist_new_uid(uid); }
plist_t I(std::uint64_t v) { return plist_new_uint(v); }
// Appending hands the item over to the array, so a node may be used in one place only, and freeing
// the top of the tree frees the nodes below it. The same holds for the dictionaries built by D.
plist_t A(std::initializer_list<plist_t> items) {
  plist_t a = plist_new_array();
  for (auto i : items) plist_array_append_item(a, i);
  return a;
}
plist_t D(std::initializer_list<std::pair<const char*, plist_t>> entries) {
  plist_t d = plist_new_dict();
  for (auto& [k, v] : entries) plist_dict_set_item(d, k, v);
  return d;
}
// The record that an object's "$class" entry refers to. The chain is what the archive claims about
// the ancestors, and it can be empty or false, which lets tests vary the claim apart from the
// name.
plist_t Class(const char* name, std::initializer_list<plist_t> chain = {}) {
  return D({{"$classname", S(name)}, {"$classes", A(chain)}});
}
// Takes over the tree and frees it, so the caller must not use it afterwards. libplist allocates
// the output buffer, which is copied into the result before it is released.
PFData binary(plist_t tree) {
  char* bytes = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(tree, &bytes, &length);
  plist_free(tree);
  PFData data(bytes, bytes + length);
  std::free(bytes);
  return data;
}
// Supplies well-formed outer entries so that a fault can only lie in the object table or the root.
// The root defaults to entry 1 because entry 0 has to be the "$null" string. Both arguments are
// consumed.
PFData archiveWith(plist_t objects, plist_t root = U(1)) {
  return binary(D({{"$archiver", S("PFKeyedArchiver")},
                   {"$version", I(100000)},
                   {"$top", D({{"root", root}})},
                   {"$objects", objects}}));
}

// Returns null when decoding succeeded, so a test expects true for refused input and false for
// accepted input. It also checks that an error is set exactly when there is no value.
PFErrorRef decodeError(const PFData& data, const PFAllowedClasses& allowed = PFPlainValueClasses(),
                       const PFKeyedUnarchiver::Limits& limits = {}) {
  PFErrorRef error;
  auto value = PFKeyedUnarchiver::unarchiveValueOfClasses(allowed, data, &error, limits);
  EXPECT_EQ(value.has_value(), error == nullptr);
  return error;
}

// A binary property list of `depth` arrays each holding the next.
PFData nestedBinaryPropertyList(std::uint32_t depth) {
  // Written byte by byte in a loop, so a depth of 100000 costs no recursion here. The layout is
  // header, objects, offset table, trailer. For depth 3 the header takes 8 bytes, the arrays start
  // at 8, 13 and 18, and the offset table starts at 19.
  PFData out = PFDataFromString("bplist00");
  std::vector<std::uint32_t> offsets;
  auto be32 = [&](std::uint32_t v) {
    // Most significant byte first, as the binary property list format requires; the cast keeps the
    // low eight bits of each shift.
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  for (std::uint32_t i = 0; i < depth; ++i) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    // The last array is empty and ends the chain. The others hold one reference, the four-byte
    // index of the next array, so each takes five bytes.
    if (i + 1 == depth) {
      out.push_back(0xA0);
    } else {
      out.push_back(0xA1);
      be32(i + 1);
    }
  }
  const auto table = static_cast<std::uint32_t>(out.size());
  for (auto o : offsets) be32(o);
  // The trailer must be exactly 32 bytes: these six, two width bytes saying that offsets and
  // references take four bytes each, then three eight-byte numbers for the object count, the top
  // object and the start of the offset table.
  out.insert(out.end(), 6, 0);
  out.push_back(4);
  out.push_back(4);
  for (std::uint64_t v : {std::uint64_t(depth), std::uint64_t(0), std::uint64_t(table)})
    for (int s = 56; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  return out;
}
}  // namespace

TEST(PFKeyedArchiver, RoundTripsEveryPlainValueAsRootAndAsMember) {
  PFUUID::Bytes bytes{};
  // Gives sixteen distinct bytes running from 0 to 255 in steps of 17, so a swapped or lost byte
  // would show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 17);
  // Several values resemble the archive's own notation: the string "$null" must not turn into a
  // null, and the dictionary keys "$class" and "$" must stay ordinary keys. The string with a zero
  // byte is given its length of 10, or it would end after three characters. 3.0 must return as a
  // real although it is a whole number.
  const std::vector<PFValue> values = {
      PFValue(),
      true,
      false,
      0,
      -1,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::max(),
      2.5,
      -1e300,
      3.0,
      "",
      "plain",
      "h\u00e9llo \U0001F389 \u4e16\u754c",
      std::string("nul\0inside", 10),
      std::string("\xff\xfe not UTF-8"),
      "$null",
      PFData{},
      PFData{0, 1, 2, 255},
      PFDate(-63114076800.0),
      PFDate(12345.678901234),
      PFUUID(bytes),
      *PFURL::URLWithString("https://example.com/a%20b?q=1#f"),
      PFValue::array({1, "two", PFValue(), PFValue::array({3.5})}),
      PFValue::makeSet({"a", "b", 3}),
      PFValue::dictionary({{"$class", "not a class"}, {"$", 1}, {"", 2}, {"nested", PFValue::dictionary({{"k", true}})}}),
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v.description());
    const PFValue asRoot = roundTrip(v);
    EXPECT_EQ(asRoot, v);
    EXPECT_TRUE(sameKinds(asRoot, v));
    // Places the value three times, once under a key and twice in a list, so that repeated
    // references to an equal value must each decode in full.
    const PFValue holder = PFValue::dictionary({{"member", v}, {"list", PFValue::array({v, v})}});
    const PFValue asMember = roundTrip(holder);
    EXPECT_EQ(asMember, holder);
    EXPECT_TRUE(sameKinds(asMember, holder));
  }
}

TEST(PFKeyedArchiver, RoundTripsLargeArchives) {
  // Past 64 KiB and 65536 entries, offsets and references take 3 or more bytes.
  PFValue::Array items;
  // The number in each string keeps them distinct; equal strings would share an entry and leave
  // the table small.
  for (int i = 0; i < 70000; ++i) items.emplace_back("item " + std::to_string(i));
  const PFValue value(std::move(items));
  EXPECT_EQ(roundTrip(value), value);
}

TEST(PFKeyedArchiver, RoundTripsObjectGraphsAndKeepsSharedReferencesShared) {
  auto circle = std::make_shared<ArchiveTestCircle>();
  circle->name = "c";
  circle->radius = 2.5;
  auto square = std::make_shared<ArchiveTestShape>();
  square->name = "s";
  auto inner = std::make_shared<ArchiveTestNode>();
  inner->count = -7;
  inner->shape = circle;
  auto node = std::make_shared<ArchiveTestNode>();
  node->flag = true;
  node->count = 42;
  node->number = PFValue(9);
  node->identifier = PFUUID::UUID();
  node->shape = circle;
  // With this list the circle is reachable in four ways: as the node's shape, as children 0 and 2,
  // and as the shape of the inner node. The square is reachable as child 1 and as favourite. The
  // checks below compare pointers, so decoding a second copy would fail even if its fields were
  // equal.
  node->children = {PFValue(circle), PFValue(square), PFValue(circle)};
  node->favourite = square;
  node->child = inner;
  node->weird = "dollar";

  PFErrorRef error;
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<ArchiveTestNode>(archive(node), &error);
  ASSERT_TRUE(decoded) << error->verboseDescription();
  EXPECT_TRUE(decoded->flag);
  EXPECT_EQ(decoded->count, 42);
  EXPECT_EQ(decoded->number, PFValue(9));
  EXPECT_EQ(decoded->identifier, node->identifier);
  EXPECT_EQ(decoded->weird, "dollar");
  EXPECT_FALSE(decoded->sawClassEntry) << "the archive's own entries are not keys";
  auto c = std::dynamic_pointer_cast<ArchiveTestCircle>(decoded->shape);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "c");
  EXPECT_EQ(c->radius, 2.5);
  // Fatal on a mismatch, because the lines below index three children.
  ASSERT_EQ(decoded->children.size(), 3u);
  // One circle, one square, however many times each was referred to.
  EXPECT_EQ(decoded->children[0].objectAs<PFObject>(), decoded->shape);
  EXPECT_EQ(decoded->children[2].objectAs<PFObject>(), decoded->shape);
  EXPECT_EQ(decoded->children[1].objectAs<PFObject>(), decoded->favourite);
  ASSERT_TRUE(decoded->child);
  EXPECT_EQ(decoded->child->count, -7);
  // Sharing has to hold across objects, not just among the fields of one.
  EXPECT_EQ(decoded->child->shape, decoded->shape);
  EXPECT_FALSE(decoded->child->child);

  // A fresh node: every field empty, false or zero.
  auto empty = PFKeyedUnarchiver::unarchiveObjectOfClass<ArchiveTestNode>(
      archive(std::make_shared<ArchiveTestNode>()), &error);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->flag);
  EXPECT_EQ(empty->count, 0);
  EXPECT_TRUE(empty->number.isNull());
  EXPECT_FALSE(empty->shape);
  EXPECT_TRUE(empty->children.empty());
}

TEST(PFKeyedArchiver, AdmitsOnlyAllowedClassesAndTheirLocalSubclasses) {
  auto circle = std::make_shared<ArchiveTestCircle>();
  const PFData data = archive(circle);
  // The archive holds a circle throughout, and only the allowed list varies. The class itself or
  // any registered ancestor admits it, one match in the list is enough, and an empty list admits
  // nothing.
  struct Case {
    PFAllowedClasses allowed;
    bool admitted;
  } cases[] = {
      {{"ArchiveTestCircle"}, true},
      {{"ArchiveTestShape"}, true},
      {{"PFObject"}, true},
      {{"ArchiveTestOther", "ArchiveTestShape"}, true},
      {{"ArchiveTestOther"}, false},
      {PFPlainValueClasses(), false},
      {{}, false},
  };
  for (const auto& c : cases) {
    // Calling back on an empty list is undefined, so the case with no classes gets a label of its
    // own.
    SCOPED_TRACE(c.allowed.empty() ? "(none)" : c.allowed.back());
    PFErrorRef error;
    auto object = PFKeyedUnarchiver::unarchiveObjectOfClasses(c.allowed, data, &error);
    EXPECT_EQ(bool(object), c.admitted);
    EXPECT_EQ(error == nullptr, c.admitted);
    if (error) {
      EXPECT_EQ(error->code(), PFCoderReadCorruptError);
    }
  }

  // The same rule holds for a field: a node whose shape field holds an
  // unrelated object fails as a whole.
  ArchiveTestProbe::write = [](PFCoder& coder) { coder.encodeObject(std::make_shared<ArchiveTestOther>(), "shape"); };
  std::shared_ptr<PFObject> seen;
  // The refused read gives null, so seen stays empty, and the failure is kept by the coder so that
  // the probe holding the field is refused too.
  ArchiveTestProbe::read = [&](PFCoder& coder) { seen = coder.decodeObjectOfClass("ArchiveTestShape", "shape"); };
  PFErrorRef error;
  EXPECT_FALSE(PFKeyedUnarchiver::unarchiveObjectOfClasses({"ArchiveTestProbe"},
                                                           archive(std::make_shared<ArchiveTestProbe>()), &error));
  EXPECT_FALSE(seen);
  ASSERT_TRUE(error);
  // The message must name the class that was refused, not the one that was asked for.
  EXPECT_NE(error->localizedDescription().find("ArchiveTestOther"), std::string::npos);
}

TEST(PFKeyedArchiver, ClassChainWrittenInTheArchiveIsNeverTrusted) {
  // An unrelated registered class that claims to be a shape, and an unknown
  // class that claims the same.
  for (const char* name : {"ArchiveTestOther", "SomeUnknownClass"}) {
    SCOPED_TRACE(name);
    // Entry 1 is the object and entry 2 its class record, whose chain lists ArchiveTestShape. If
    // the reader went by that chain, both names would be let in as shapes.
    const PFData data = archiveWith(
        A({S("$null"), D({{"$class", U(2)}}), Class(name, {S(name), S("ArchiveTestShape"), S("PFObject")})}));
    PFErrorRef error;
    EXPECT_FALSE(PFKeyedUnarchiver::unarchiveObjectOfClasses({"ArchiveTestShape"}, data, &error));
    EXPECT_TRUE(error);
  }
  // The honest chain of a registered class decodes.
  const PFData honest = archiveWith(A({S("$null"), D({{"$class", U(2)}, {"name", U(3)}}),
                                       Class("ArchiveTestCircle", {S("ArchiveTestCircle")}), S("ok")}));
  PFErrorRef error;
  // Asks for a shape although the chain in this archive names only the circle: the link to the
  // base comes from PF_REGISTER_CLASS. The radius entry is absent, which is not an error, and the
  // name is taken from entry 3.
  auto shape = PFKeyedUnarchiver::unarchiveObjectOfClass<ArchiveTestShape>(honest, &error);
  ASSERT_TRUE(shape) << error->verboseDescription();
  EXPECT_EQ(shape->name, "ok");
}

TEST(PFKeyedArchiver, NumberObjectsAndNativeEntriesDoNotMix) {
  // encodeValue stores a number as an object of its own, while encodeBool, encodeInt64 and
  // encodeDouble store a native entry. Each key says which form it has, so the table below can
  // read it the right way and the wrong way.
  ArchiveTestProbe::write = [](PFCoder& coder) {
    coder.encodeValue(true, "objectBool");
    coder.encodeValue(7, "objectInt");
    coder.encodeBool(true, "nativeBool");
    coder.encodeInt64(7, "nativeInt");
    coder.encodeDouble(1.5, "nativeReal");
    coder.encodeValue(PFValue(), "null");
  };
  // An absent key or a null gives the default without failing. Reading one form as the other gives
  // the default and fails the coder. Among native entries an integer may be read as a real, so 7
  // gives 7.0, but a bool may not be read as an integer.
  struct Case {
    const char* name;
    std::function<PFValue(PFCoder&)> read;
    PFValue expected;
    bool fails;
  } cases[] = {
      {"number object read as number", [](PFCoder& c) { return c.decodeNumberForKey("objectBool"); }, true, false},
      {"integer object read as number", [](PFCoder& c) { return c.decodeNumberForKey("objectInt"); }, 7, false},
      {"native bool", [](PFCoder& c) { return PFValue(c.decodeBoolForKey("nativeBool")); }, true, false},
      {"native integer", [](PFCoder& c) { return PFValue(c.decodeInt64ForKey("nativeInt")); }, 7, false},
      {"native integer as real", [](PFCoder& c) { return PFValue(c.decodeDoubleForKey("nativeInt")); }, 7.0, false},
      {"native real", [](PFCoder& c) { return PFValue(c.decodeDoubleForKey("nativeReal")); }, 1.5, false},
      {"missing bool", [](PFCoder& c) { return PFValue(c.decodeBoolForKey("missing")); }, false, false},
      {"missing number", [](PFCoder& c) { return c.decodeNumberForKey("missing"); }, PFValue(), false},
      {"null number", [](PFCoder& c) { return c.decodeNumberForKey("null"); }, PFValue(), false},
      {"number object read natively", [](PFCoder& c) { return PFValue(c.decodeBoolForKey("objectBool")); }, false,
       true},
      {"integer object read natively", [](PFCoder& c) { return PFValue(c.decodeInt64ForKey("objectInt")); }, 0,
       true},
      {"native bool read as object", [](PFCoder& c) { return c.decodeNumberForKey("nativeBool"); }, PFValue(), true},
      {"native bool read as integer", [](PFCoder& c) { return PFValue(c.decodeInt64ForKey("nativeBool")); }, 0,
       true},
      {"number read as string", [](PFCoder& c) { return PFValue(c.decodeStringForKey("objectInt").value_or("")); },
       "", true},
  };
  // Archived once, because the cases differ only in how they read.
  const PFData data = archive(std::make_shared<ArchiveTestProbe>());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Differs from each expected value, so a read hook that never ran would be noticed.
    PFValue seen = "unset";
    PFValue afterFailure = "unset";
    ArchiveTestProbe::read = [&](PFCoder& coder) {
      seen = c.read(coder);
      // Reads an entry that is valid in itself, so the result shows whether the earlier read left
      // the coder failed: 7 if not, 0 if so.
      afterFailure = PFValue(coder.decodeInt64ForKey("nativeInt"));
    };
    PFErrorRef error;
    auto object = PFKeyedUnarchiver::unarchiveObjectOfClasses({"ArchiveTestProbe"}, data, &error);
    EXPECT_EQ(seen, c.expected);
    // Needed besides equality to tell the integer 7 from the real 7.0.
    EXPECT_TRUE(sameKinds(seen, c.expected));
    EXPECT_EQ(bool(error), c.fails);
    EXPECT_EQ(bool(object), !c.fails);
    // Once the coder has failed, everything reads as the default.
    EXPECT_EQ(afterFailure, PFValue(c.fails ? 0 : 7));
  }
}

TEST(PFKeyedArchiver, RefusesWhatCannotBeArchived) {
  PFErrorRef error;
  EXPECT_FALSE(PFKeyedArchiver::archivedDataWithRootObject(std::make_shared<ArchiveTestUncodable>(), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), PFCoderInvalidValueError);

  auto a = std::make_shared<ArchiveTestNode>();
  auto b = std::make_shared<ArchiveTestNode>();
  // The two nodes now refer to each other. The archiver must report this as an error instead of
  // following the loop without end.
  a->child = b;
  b->child = a;
  error = nullptr;
  EXPECT_FALSE(PFKeyedArchiver::archivedDataWithRootObject(a, &error));
  EXPECT_TRUE(error);
  // Breaks the ring of shared pointers; otherwise each node would keep the other alive after the
  // test.
  b->child = nullptr;

  PFValue deep = 1;
  // Wraps the number in one array more than the archiver's bound allows.
  for (std::size_t i = 0; i < PFKeyedArchiver::kMaximumDepth + 1; ++i) deep = PFValue::array({deep});
  error = nullptr;
  EXPECT_FALSE(PFKeyedArchiver::archivedDataWithRootObject(deep, &error));
  EXPECT_TRUE(error);
}

TEST(PFKeyedArchiver, MalformedArchivesAreErrors) {
  // Builds a new node on each call, because the tree that receives it takes it over and is freed
  // with it. A node made once could not serve several cases.
  auto circleClass = [] { return Class("ArchiveTestCircle", {S("ArchiveTestCircle")}); };
  auto arrayClass = [] { return Class("PFArray"); };
  struct Case {
    const char* name;
    std::function<PFData()> make;
  } cases[] = {
      {"empty data", [] { return PFData(); }},
      {"garbage", [] { return PFDataFromString("this is not an archive at all, not even close"); }},
      {"top level is an array", [] { return binary(A({S("$null")})); }},
      {"unknown archiver",
       [] {
         // Everything but the archiver name is well formed, with the root pointing at the null
         // entry, so the name alone has to cause the error.
         return binary(D({{"$archiver", S("Other")}, {"$version", I(100000)}, {"$top", D({{"root", U(0)}})},
                          {"$objects", A({S("$null")})}}));
       }},
      {"no object table",
       [] { return binary(D({{"$archiver", S("PFKeyedArchiver")}, {"$version", I(100000)}, {"$top", D({})}})); }},
      {"root is not a reference", [] { return archiveWith(A({S("$null"), S("x")}), S("1")); }},
      {"dangling root", [] { return archiveWith(A({S("$null"), S("x")}), U(9)); }},
      {"entry 0 is not null", [] { return archiveWith(A({S("x"), S("y")})); }},
      {"empty object table", [] { return archiveWith(A({}), U(0)); }},
      {"object without class", [&] { return archiveWith(A({S("$null"), D({{"x", I(1)}})})); }},
      {"class reference to a non-class", [&] { return archiveWith(A({S("$null"), D({{"$class", U(1)}})})); }},
      {"class reference to null", [&] { return archiveWith(A({S("$null"), D({{"$class", U(0)}})})); }},
      {"unknown class", [&] { return archiveWith(A({S("$null"), D({{"$class", U(2)}}), Class("Nope")})); }},
      {"member of an unknown kind", [&] { return archiveWith(A({S("$null"), A({U(0)})})); }},
      {"array members missing", [&] { return archiveWith(A({S("$null"), D({{"$class", U(2)}}), arrayClass()})); }},
      {"array member not a reference",
       [&] { return archiveWith(A({S("$null"), D({{"$class", U(2)}, {"PF.objects", A({I(1)})}}), arrayClass()})); }},
      {"array member dangling",
       [&] { return archiveWith(A({S("$null"), D({{"$class", U(2)}, {"PF.objects", A({U(40)})}}), arrayClass()})); }},
      {"array refers to itself",
       [&] { return archiveWith(A({S("$null"), D({{"$class", U(2)}, {"PF.objects", A({U(1)})}}), arrayClass()})); }},
      {"dictionary keys and values differ in number",
       [&] {
         // One key, entry 3, against no values at all, so the key has nothing to pair with.
         return archiveWith(A({S("$null"), D({{"$class", U(2)}, {"PF.keys", A({U(3)})}, {"PF.objects", A({})}}),
                               Class("PFDictionary"), S("k")}));
       }},
      {"dictionary key is a number",
       [&] {
         // Keys and values agree in number here; the fault is that the key refers to entry 3, an
         // integer and not a string.
         return archiveWith(A({S("$null"), D({{"$class", U(2)}, {"PF.keys", A({U(3)})}, {"PF.objects", A({U(3)})}}),
                               Class("PFDictionary"), I(5)}));
       }},
      {"date without time",
       [&] { return archiveWith(A({S("$null"), D({{"$class", U(2)}, {"PF.time", S("now")}}), Class("PFDate")})); }},
      {"date not finite",
       [&] {
         // Infinity is a real like any other in the property list, so the reader has to check the
         // value and not just its type.
         return archiveWith(A({S("$null"), D({{"$class", U(2)}, {"PF.time", plist_new_real(HUGE_VAL)}}),
                               Class("PFDate")}));
       }},
      {"short UUID",
       [&] {
         // Three bytes where a UUID needs sixteen; copying without a length check would read past
         // the end.
         return archiveWith(
             A({S("$null"), D({{"$class", U(2)}, {"PF.uuidbytes", plist_new_data("abc", 3)}}), Class("PFUUID")}));
       }},
      {"URL that doesn't parse",
       [&] {
         return archiveWith(A({S("$null"), D({{"$class", U(2)}, {"PF.string", U(3)}}), Class("PFURL"), S("no scheme")}));
       }},
      {"object field of the wrong entry type",
       [&] {
         // The circle's radius is read natively; here it is an object reference.
         return archiveWith(A({S("$null"), D({{"$class", U(2)}, {"radius", U(3)}}), circleClass(), S("big")}));
       }},
      {"object refers to itself",
       [&] {
         // The child field refers to entry 1, the very node that is being decoded, so following it
         // without a check would never finish.
         return archiveWith(A({S("$null"), D({{"$class", U(2)}, {"child", U(1)}}),
                               Class("ArchiveTestNode", {S("ArchiveTestNode")})}));
       }},
      {"nesting that crashes naive readers", [] { return nestedBinaryPropertyList(100000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Admits the plain kinds used above, and PFObject covers the registered test classes. A case
    // therefore fails for its malformed content and not because its class was left off the list.
    EXPECT_TRUE(decodeError(c.make(), {"PFObject", PFArrayClassName, PFDictionaryClassName, PFDateClassName,
                                       PFUUIDClassName, PFURLClassName, PFStringClassName, PFNumberClassName}));
  }
}

TEST(PFKeyedArchiver, EveryTruncationOrByteFlipOfAnArchiveIsHandled) {
  auto node = std::make_shared<ArchiveTestNode>();
  node->shape = std::make_shared<ArchiveTestCircle>();
  node->children = {PFValue(node->shape), PFValue(std::make_shared<ArchiveTestShape>())};
  node->number = 3.5;
  const PFData data = archive(node);
  // The circle stored as a shape is admitted through ArchiveTestShape and needs no entry of its
  // own.
  const PFAllowedClasses allowed{"ArchiveTestNode", "ArchiveTestShape"};
  // Runs from empty data up to one byte short of the whole. A binary property list ends with its
  // trailer, so any cut loses part of it and has to fail.
  for (std::size_t n = 0; n < data.size(); ++n) {
    PFData cut(data.begin(), data.begin() + n);
    PFErrorRef error;
    EXPECT_FALSE(PFKeyedUnarchiver::unarchiveObjectOfClasses(allowed, cut, &error)) << n;
    EXPECT_TRUE(error) << n;
  }
  // A flipped byte either still decodes or fails with an error; never a crash.
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Flips the lowest bit, the highest bit and then all eight, which covers small changes to a
    // value as well as large jumps in a length, offset or marker. Each round starts from a fresh
    // copy, so just one byte differs.
    for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
      PFData flipped = data;
      flipped[i] ^= mask;
      PFErrorRef error;
      auto object = PFKeyedUnarchiver::unarchiveObjectOfClasses(allowed, flipped, &error);
      // Exactly one of the two must be set: an object together with an error fails this check, and
      // so does neither.
      EXPECT_NE(bool(object), bool(error)) << i;
    }
  }
}

TEST(PFKeyedArchiver, DepthCountAndSizeBoundsHold) {
  PFValue nested = 1;
  for (int i = 0; i < 10; ++i) nested = PFValue::array({nested});
  const PFData deep = archive(nested);
  PFKeyedUnarchiver::Limits shallow;
  // Ten arrays and the number inside: eleven levels.
  shallow.maxDepth = 11;
  EXPECT_FALSE(decodeError(deep, PFPlainValueClasses(), shallow));
  // One level fewer than needed, so the bound is shown to be exact.
  shallow.maxDepth = 10;
  EXPECT_TRUE(decodeError(deep, PFPlainValueClasses(), shallow));

  PFValue::Array many(50, PFValue("x"));
  const PFData wide = archive(PFValue(many));
  PFKeyedUnarchiver::Limits few;
  // The fifty members count towards the bound although they are equal strings: 40 is too few and
  // 200 is enough.
  few.maxObjectCount = 40;
  EXPECT_TRUE(decodeError(wide, PFPlainValueClasses(), few));
  few.maxObjectCount = 200;
  EXPECT_FALSE(decodeError(wide, PFPlainValueClasses(), few));

  PFKeyedUnarchiver::Limits small;
  // One byte less than the archive holds, so the input must be refused for its size alone.
  small.maxInputSize = wide.size() - 1;
  EXPECT_TRUE(decodeError(wide, PFPlainValueClasses(), small));

  // Arrays that each refer twice to the next: 2^40 members if followed naively.
  {
    plist_t objects = A({S("$null"), Class("PFArray")});
    // Entry 0 is the null, entry 1 the class, and the arrays take entries 2 to 41. The array of
    // level 0 is entry 2 and refers twice to entry 3; the last, entry 41, refers to entry 42, the
    // leaf added after the loop.
    for (std::uint64_t level = 0; level < 40; ++level) {
      const std::uint64_t next = level + 3;
      plist_array_append_item(objects, D({{"$class", U(1)}, {"PF.objects", A({U(next), U(next)})}}));
    }
    plist_array_append_item(objects, S("leaf"));
    PFKeyedUnarchiver::Limits deepEnough;
    // Well above the 41 levels in use, so the depth bound cannot be what stops the decode; the
    // growing number of members has to.
    deepEnough.maxDepth = 100;
    EXPECT_TRUE(decodeError(archiveWith(objects, U(2)), PFPlainValueClasses(), deepEnough));
  }
  // One large string referred to many times.
  {
    plist_t refs = plist_new_array();
    for (int i = 0; i < 64; ++i) plist_array_append_item(refs, U(3));
    const std::string big(1 << 20, 'x');
    PFKeyedUnarchiver::Limits budget;
    // The string is 1 MiB and is referred to 64 times, which comes to 64 MiB if each use counts,
    // twice this budget of 32 MiB. The archive itself stores the string once and stays just over 1
    // MiB, so a bound on input size would not catch it.
    budget.maxDecodedBytes = 32 << 20;
    EXPECT_TRUE(decodeError(
        archiveWith(A({S("$null"), D({{"$class", U(2)}, {"PF.objects", refs}}), Class("PFArray"), S(big.c_str())})),
        PFPlainValueClasses(), budget));
  }
}

TEST(PFKeyedArchiver, ErrorsRoundTripWithUnderlyingErrorsAndArchivableUserInfo) {
  auto underlying = PFError::errorWithDomain("Inner", 3, {{PFLocalizedDescriptionKey, "inner"}});
  auto circle = std::make_shared<ArchiveTestCircle>();
  // The entries cover the different fates of user info. The uncodable object is dropped on
  // writing, and inside the nested dictionary only the bad member goes while "keep" stays. The
  // circle can be archived, so it is left for the reader to drop.
  auto error = PFError::errorWithDomain(
      "Outer", -12,
      {{PFLocalizedDescriptionKey, "outer"},
       {PFUnderlyingErrorKey, PFErrorValue(underlying)},
       {"numbers", PFValue::array({1, 2.5, true})},
       {"uncodable", PFValue(std::make_shared<ArchiveTestUncodable>())},
       {"nested", PFValue::dictionary({{"keep", "me"}, {"drop", PFValue(std::make_shared<ArchiveTestUncodable>())}})},
       {"codable but not admitted", PFValue(circle)}});
  PFErrorRef failure;
  // Only PFError is named as the class wanted, yet the plain values and the underlying error
  // within its user info must still come through.
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<PFError>(archive(error), &failure);
  ASSERT_TRUE(decoded) << failure->verboseDescription();
  EXPECT_EQ(decoded->domain(), "Outer");
  EXPECT_EQ(decoded->code(), -12);
  EXPECT_EQ(decoded->localizedDescription(), "outer");
  ASSERT_TRUE(decoded->underlyingError());
  // The decoded error is a new object, so it is compared by content and not by pointer.
  EXPECT_TRUE(decoded->underlyingError()->isEqual(*underlying));
  EXPECT_EQ(decoded->userInfoValue("numbers"), PFValue::array({1, 2.5, true}));
  EXPECT_EQ(decoded->userInfoValue("nested"), PFValue::dictionary({{"keep", "me"}}));
  EXPECT_FALSE(decoded->userInfo().count("uncodable"));
  // A shape in an error's user info is left out on reading, not instantiated.
  EXPECT_FALSE(decoded->userInfo().count("codable but not admitted"));

  // An error whose user info isn't a dictionary, or that has no domain, fails.
  ArchiveTestProbe::write = nullptr;
  const PFData noDomain =
      archiveWith(A({S("$null"), D({{"$class", U(2)}, {"code", I(1)}}), Class("PFError", {S("PFError")})}));
  // The record has a code but no domain entry, and the domain gets no default.
  EXPECT_TRUE(decodeError(noDomain, {"PFError"}));
  const PFData listInfo = archiveWith(
      A({S("$null"), D({{"$class", U(2)}, {"domain", U(3)}, {"userInfo", U(4)}}), Class("PFError"), S("D"),
         D({{"$class", U(5)}, {"PF.objects", A({})}}), Class("PFArray")}));
  // Here the domain is present, as entry 3, but userInfo refers to entry 4, an array. Even an
  // empty one must be refused rather than taken as no user info.
  EXPECT_TRUE(decodeError(listInfo, {"PFError"}));
}
