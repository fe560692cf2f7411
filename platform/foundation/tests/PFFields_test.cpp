/*
 * Checks classes whose coding, comparison, hashing and description are driven by a declared list
 * of fields. One payload class gathers the kinds of field, a small one is nested inside it, and a
 * sparse one changes what happens to absent values. Objects go through the keyed archiver and
 * back, while forged payloads carry entries under the payload's class name that an honest object
 * would not write. A recording coder stands in for the archiver where the test must see how an
 * entry was written.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "platform/foundation/PFFieldCoding.h"
#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/testing/PFForgedPayload.h"

// Test classes live at namespace scope: their class names are their C++ names.
class FieldsTestMember : public PFObject {
 public:
  FieldsTestMember() = default;
  explicit FieldsTestMember(std::string name) : name_(std::move(name)) {}
  bool supportsSecureCoding() const override { return true; }
  // Compares contents and not addresses, since a decoded member is a new object and must still
  // equal the one it came from.
  bool isEqual(const PFObject& other) const override {
    auto* o = dynamic_cast<const FieldsTestMember*>(&other);
    return o && PFFieldsEqual(*this, *o);
  }
  std::size_t hash() const override { return PFFieldsHash(*this); }
  PF_CODED_FIELDS(FieldsTestMember)
 private:
  std::optional<std::string> name_;
};

// Plain scalars and optionals are mixed on purpose: with no entry, a plain field reads as false or
// zero, while an optional or a pointer stays empty.
class FieldsTestPayload : public PFObject {
 public:
  FieldsTestPayload() = default;
  bool supportsSecureCoding() const override { return true; }
  std::string description() const override { return PFFieldsDescription(*this); }
  PF_CODED_FIELDS(FieldsTestPayload)

  bool flag_ = false;
  // Narrower than the integers an archive can hold, so decoding must check the range.
  std::int32_t level_ = 0;
  // Unsigned, so its upper half lies beyond a signed 64-bit integer; the round trip uses the
  // largest value to cover it.
  std::uint64_t bits_ = 0;
  double volume_ = 0;
  std::optional<std::int64_t> rank_;
  std::optional<std::string> name_;
  std::optional<std::string> pin_;
  std::optional<PFUUID> identifier_;
  std::optional<std::vector<std::string>> names_;
  std::optional<std::set<PFUUID>> identifiers_;
  std::shared_ptr<FieldsTestMember> member_;
  std::optional<std::vector<std::shared_ptr<FieldsTestMember>>> members_;
  // A vector in memory that is archived as a set, as its field entry asks, so an archived array is
  // refused here.
  std::optional<std::vector<std::shared_ptr<FieldsTestMember>>> memberSet_;
  std::optional<std::map<std::string, std::shared_ptr<FieldsTestMember>>> membersByName_;
  // The dictionary's values have no C++ type to check against, so the field entry names the
  // classes they may have.
  std::optional<PFValue::Dictionary> tokens_;
  bool nativeFlag_ = false;
};

// A list that leaves absent values out.
class FieldsTestSparse : public PFObject {
 public:
  FieldsTestSparse() = default;
  bool supportsSecureCoding() const override { return true; }
  PF_CODED_FIELDS(FieldsTestSparse)
  std::optional<std::string> name_;
  std::shared_ptr<FieldsTestMember> member_;
};

namespace {
// Handed over as a function, so the set is built on first use and does not depend on the order in
// which static objects are set up.
const PFAllowedClasses& dataOnly() {
  static const PFAllowedClasses classes{PFDataClassName};
  return classes;
}
}  // namespace

PF_REGISTER_CLASS(FieldsTestMember, PFObject);
PF_ROOT_FIELDS(FieldsTestMember, PF_FIELD(name))

PF_REGISTER_CLASS(FieldsTestPayload, PFObject);
// A plain entry is archived under its name without the underscore, so name_ has the key "name".
// The native flag gives both key and member because the two differ. Modifiers affect a single
// field: what it shows in a description, which container it is archived as, or which classes it
// accepts.
PF_ROOT_FIELDS(FieldsTestPayload,
          PF_FIELD(flag), PF_FIELD(level), PF_FIELD(bits), PF_FIELD(volume), PF_FIELD(rank), PF_FIELD(name),
          PF_FIELD(pin).secret(), PF_FIELD(identifier), PF_FIELD(names), PF_FIELD(identifiers), PF_FIELD(member),
          PF_FIELD(members), PF_FIELD(memberSet).asSet(), PF_FIELD(membersByName),
          PF_FIELD(tokens).allowing(dataOnly), PF_FIELD_KEY("native", nativeFlag_).native())

PF_REGISTER_CLASS(FieldsTestSparse, PFObject);
// The list leaves absent values out, and the member makes an exception by writing null. An empty
// object therefore writes one entry, not two.
PF_ROOT_FIELDS(FieldsTestSparse, PFOmitAbsent, PF_FIELD(name), PF_FIELD(member).nullWhenAbsent())

namespace {

using FieldsForgery = PFForgedPayload;

// A failure is recorded with its reason and the test goes on with empty data.
PFData archive(const std::shared_ptr<PFObject>& object) {
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(object, &error);
  EXPECT_TRUE(data) << PFVerboseDescription(error);
  return data.value_or(PFData());
}

// Gives null both when decoding fails and when the object is of another class, so callers need one
// check.
std::shared_ptr<FieldsTestPayload> unarchivePayload(const PFData& data, PFErrorRef* error = nullptr) {
  auto object = PFKeyedUnarchiver::unarchiveObjectOfClasses({"FieldsTestPayload"}, data, error);
  return std::dynamic_pointer_cast<FieldsTestPayload>(object);
}

// Gives each field something other than its default, so a field lost on the way shows up in a
// comparison. The UUIDs are new on each call, so two filled payloads are never expected to be
// equal.
std::shared_ptr<FieldsTestPayload> filled() {
  auto p = std::make_shared<FieldsTestPayload>();
  p->flag_ = true;
  p->level_ = -7;
  p->bits_ = std::numeric_limits<std::uint64_t>::max();
  p->volume_ = 0.25;
  p->rank_ = 3;
  p->name_ = "Quillon";
  // Not made of hexadecimal digits alone, so no identifier or address in the
  // description can hold it by chance.
  p->pin_ = "secret-4711";
  p->identifier_ = PFUUID::UUID();
  p->names_ = std::vector<std::string>{"a", "b"};
  p->identifiers_ = std::set<PFUUID>{PFUUID::UUID(), PFUUID::UUID()};
  p->member_ = std::make_shared<FieldsTestMember>("one");
  p->members_ = {{std::make_shared<FieldsTestMember>("two"), std::make_shared<FieldsTestMember>("three")}};
  p->memberSet_ = {{std::make_shared<FieldsTestMember>("four")}};
  p->membersByName_ = {{{"five", std::make_shared<FieldsTestMember>("five")}}};
  p->tokens_ = PFValue::Dictionary{{"t", PFValue(PFDataFromString("tok"))}};
  p->nativeFlag_ = true;
  return p;
}

}  // namespace

TEST(PFFields, FilledPayloadRoundTripsByteForByteAndCompares) {
  auto original = filled();
  const PFData bytes = archive(original);
  PFErrorRef error;
  auto decoded = unarchivePayload(bytes, &error);
  ASSERT_TRUE(decoded) << PFVerboseDescription(error);
  // Archiving the decoded object must give the same bytes, which also requires the two identifiers
  // in the set to be written in a stable order.
  EXPECT_EQ(archive(decoded), bytes);
  EXPECT_TRUE(PFFieldsEqual(*original, *decoded));
  EXPECT_EQ(PFFieldsHash(*original), PFFieldsHash(*decoded));
  EXPECT_EQ(decoded->bits_, std::numeric_limits<std::uint64_t>::max());

  // Differs from the original's -7 in this field alone, so equality must notice a single change.
  decoded->level_ = 8;
  EXPECT_FALSE(PFFieldsEqual(*original, *decoded));
}

TEST(PFFields, EmptyPayloadReadsAsNullNoAndZero) {
  // The first archive has entries holding null, false or zero, the second has no entries whatever.
  // Both must decode to the same object.
  for (const auto& bytes : {archive(std::make_shared<FieldsTestPayload>()),
                            archive(std::make_shared<FieldsForgery>("FieldsTestPayload", PFValue::Dictionary{}))}) {
    PFErrorRef error;
    auto decoded = unarchivePayload(bytes, &error);
    ASSERT_TRUE(decoded) << PFVerboseDescription(error);
    EXPECT_TRUE(PFFieldsEqual(*decoded, FieldsTestPayload()));
    EXPECT_FALSE(decoded->rank_);
    EXPECT_FALSE(decoded->names_);
    EXPECT_FALSE(decoded->member_);
    EXPECT_FALSE(decoded->tokens_);
  }
}

TEST(PFFields, MalformedEntriesFailTheDecode) {
  // Each case is one entry that does not fit its field: a wrong type, a fraction, a number too
  // large, an array where a set belongs, an object of another class. For level, 1 << 40 is a whole
  // number but needs more than 32 bits. For tokens, the dictionary itself is fine and the string
  // inside is what must be refused.
  const struct {
    const char* key;
    PFValue value;
  } cases[] = {
      {"flag", PFValue("yes")},
      {"level", PFValue(2.5)},                                   // not a whole number
      {"level", PFValue(std::int64_t(1) << 40)},                 // out of the field's range
      {"rank", PFValue(1e300)},
      {"name", PFValue(std::int64_t(4))},
      {"identifier", PFValue("not a UUID")},
      {"names", PFValue::array({PFValue("a"), PFValue(std::int64_t(1))})},
      {"identifiers", PFValue::array({PFValue(PFUUID::UUID())})},  // an array, not a set
      {"member", PFValue(PFValue::ObjectRef(std::make_shared<FieldsForgery>("FieldsTestSparse", PFValue::Dictionary{})))},
      {"members", PFValue::array({PFValue("two")})},
      {"memberSet", PFValue::array({PFValue(PFValue::ObjectRef(std::make_shared<FieldsTestMember>("x")))})},
      {"membersByName", PFValue::dictionary({{"x", PFValue("x")}})},
      {"tokens", PFValue::dictionary({{"t", PFValue("a string, not data")}})},
  };
  for (const auto& c : cases) {
    // The bad entry is the only one. Missing entries are accepted, as the empty payload shows, so
    // a failure can only be due to this one.
    auto forged = std::make_shared<FieldsForgery>("FieldsTestPayload", PFValue::Dictionary{{c.key, c.value}});
    PFErrorRef error;
    EXPECT_FALSE(unarchivePayload(archive(forged), &error)) << c.key << " = " << c.value.description();
    EXPECT_TRUE(error) << c.key;
  }
}

TEST(PFFields, AbsencePolicyAndNativeEntries) {
  // Keeps values and native booleans apart, so a test can tell which call wrote an entry; an
  // archive read back would show only the result.
  struct Recorder : PFCoder {
    bool isDecoding() const override { return false; }
    void encodeValue(const PFValue& value, std::string_view key) override { objects[std::string(key)] = value; }
    void encodeBool(bool, std::string_view key) override { natives.insert(std::string(key)); }
    std::map<std::string, PFValue> objects;
    std::set<std::string> natives;
  };
  Recorder sparse;
  FieldsTestSparse().encodeWithCoder(sparse);
  // Asserted before the lookup below, since at() throws when the key is missing.
  ASSERT_EQ(sparse.objects.size(), 1u);  // the name is left out, the member written as null
  EXPECT_TRUE(sparse.objects.at("member").isNull());

  Recorder full;
  FieldsTestPayload().encodeWithCoder(full);
  // Without the omitting policy an absent name is still written, as null.
  EXPECT_TRUE(full.objects.at("name").isNull());
  // An ordinary boolean goes through encodeValue, and only the field marked native uses
  // encodeBool.
  EXPECT_EQ(full.objects.at("flag"), PFValue(false));
  EXPECT_EQ(full.natives, std::set<std::string>{"native"});
  EXPECT_FALSE(full.objects.count("native"));
}

TEST(PFFields, DescriptionListsFieldsAndHidesSecrets) {
  const std::string text = filled()->description();
  EXPECT_NE(text.find("name = Quillon;"), std::string::npos) << text;
  // The field's name stays in the text and only its value is replaced, so a reader still learns
  // that a pin is set.
  EXPECT_NE(text.find("pin = <private>"), std::string::npos) << text;
  EXPECT_EQ(text.find("secret-4711"), std::string::npos) << text;
}
