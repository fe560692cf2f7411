/*
 * Checks the basic value types: PFValue with its typed reads, equality and hashes, then dates,
 * UUIDs, the class registry, errors and results, and the assertions that abort. The tests build
 * their values in place. The registry test instead looks up two small classes registered at
 * namespace scope. The last test covers the checked conversion from real to integer, which
 * integerValue() must agree with except where a fraction would be lost.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFRealConversion.h"
#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFValue.h"

TEST(PFValue, TypedReadsNeverConfuseBooleansAndNumbers) {
  PFValue b(true), i(1), r(2.5), whole(3.0);
  EXPECT_EQ(b.boolValue(), true);
  EXPECT_FALSE(b.integerValue());
  EXPECT_FALSE(i.boolValue());
  EXPECT_EQ(i.integerValue(), 1);
  EXPECT_EQ(r.realValue(), 2.5);
  EXPECT_FALSE(r.integerValue());
  // A real without a fraction reads as an integer, so 3.0 gives 3, while 2.5 above gives nothing.
  EXPECT_EQ(whole.integerValue(), 3);
  EXPECT_NE(PFValue(true), PFValue(1));
  EXPECT_EQ(PFValue(1), PFValue(1.0));
  // Equal values must hash alike, or a hash table would keep 1 and 1.0 as two separate keys. True
  // is a different value from 1, so it is under no such rule.
  EXPECT_EQ(PFValue(1).hash(), PFValue(1.0).hash());
}

TEST(PFValue, ContainersCompareByContent) {
  PFValue d = PFValue::dictionary({{"b", 2}, {"a", PFValue::array({"x", PFData{1, 2}})}});
  // Starts as null and becomes a dictionary when a key is assigned. The keys go in the other way
  // round than for d, which must affect neither equality nor hash.
  PFValue e;
  e["a"] = PFValue::array({"x", PFData{1, 2}});
  e["b"] = 2;
  EXPECT_EQ(d, e);
  EXPECT_EQ(d.hash(), e.hash());
  EXPECT_EQ(d["missing"], PFValue());
  // The repeated 2 is stored once, so four inputs give three members.
  EXPECT_EQ(PFValue::makeSet({1, 2, 2, 3}).count(), 3u);
  EXPECT_EQ(PFValue::makeSet({1, 2}), PFValue::makeSet({2, 1}));
  // A set's hash must not depend on insertion order, since its equality does not; for arrays the
  // order counts.
  EXPECT_EQ(PFValue::makeSet({1, 2}).hash(), PFValue::makeSet({2, 1}).hash());
  EXPECT_NE(PFValue::array({1, 2}), PFValue::array({2, 1}));
}

TEST(PFValue, DescriptionIsReadable) {
  PFValue d = PFValue::dictionary({{"name", "Ann Lee"}, {"n", 3}});
  // Keys come out sorted, "n" before "name", although they were given in the opposite order.
  EXPECT_EQ(d.description(), "{\n    n = 3;\n    name = \"Ann Lee\";\n}");
}

TEST(PFDateUUID, ConversionsAndText) {
  // PFDate counts from the start of 2001. From 1970 that is 31 years with 8 leap days, or 11323
  // days of 86400 seconds, which makes 978307200.
  EXPECT_EQ(PFDate(0).timeIntervalSince1970(), 978307200.0);
  EXPECT_EQ(PFDate(0).description(), "2001-01-01 00:00:00 +0000");
  auto u = PFUUID::UUID();
  auto parsed = PFUUID::fromString(u.UUIDString());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, u);
  // Lower-case input is accepted, but the text form is upper case, so compare parsed UUIDs and not
  // their strings.
  EXPECT_EQ(PFUUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->UUIDString(),
            "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_FALSE(PFUUID::fromString("not-a-uuid"));
  EXPECT_TRUE(PFUUID().isNull());
}

namespace {
class Base : public PFObject {};
class Derived : public Base {};
// Registration records each class with its parent's name, and isSubclass works from those names.
// It must therefore name the real base class, as Derived is linked to PFObject through Base.
PF_REGISTER_ABSTRACT_CLASS(Base, PFObject);
PF_REGISTER_ABSTRACT_CLASS(Derived, Base);
}  // namespace

TEST(PFObject, ClassNamesAndRegistry) {
  Derived d;
  // className() includes the namespace, whereas the registry is asked by the bare name given to
  // the macro.
  EXPECT_EQ(d.className(), "(anonymous namespace)::Derived");
  auto& registry = PFClassRegistry::shared();
  EXPECT_TRUE(registry.isSubclass("Derived", "Base"));
  EXPECT_TRUE(registry.isSubclass("Derived", "PFObject"));
  EXPECT_FALSE(registry.isSubclass("Base", "Derived"));
  EXPECT_FALSE(registry.isSubclass("Unknown", "Base"));
}

TEST(PFError, DescriptionsAndResult) {
  // Code 2 is ENOENT, which supplies the "No such file or directory" text below. The outer error
  // has no description of its own, so its message is built from domain and code.
  auto inner = PFError::posixError(2);
  auto e = PFError::errorWithDomain("MentorixKit.error", 4, {{PFUnderlyingErrorKey, PFErrorValue(inner)}, {"k", "v"}});
  EXPECT_EQ(e->localizedDescription(), "The operation couldn\u2019t be completed. (MentorixKit.error error 4.)");
  EXPECT_EQ(e->underlyingError()->code(), 2);
  EXPECT_EQ(e->verboseDescription(),
            "The operation couldn\u2019t be completed. (MentorixKit.error error 4.) (MentorixKit.error, code 4); "
            "underlying error: No such file or directory (NSPOSIXErrorDomain, code 2)");
  // One line whatever the message holds; the file path is kept, the rest of the user info is not.
  auto file = PFError::errorWithDomain("D", 7, {{PFLocalizedDescriptionKey, "Two\nlines\r"}, {PFFilePathErrorKey, "/tmp/x"}, {"k", "v"}});
  // The line breaks in the message appear as the two-character escapes \n and \r, which keeps the
  // description on a single line.
  EXPECT_EQ(file->verboseDescription(), "Two\\nlines\\r (D, code 7, path /tmp/x)");
  PFResult<int> good(5), bad(e);
  EXPECT_TRUE(good.ok());
  EXPECT_EQ(*good, 5);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error()->code(), 4);
}

TEST(PFAssertDeathTest, FatalMessagesAbort) {
  // The message is matched against what the child process prints before it aborts, with %@ already
  // replaced by "run".
  EXPECT_DEATH(PF_ASSERT(1 == 2, "%@ is an abstract method", "run"), "run is an abstract method");
  EXPECT_DEATH(PF_PARAMETER_ASSERT(false), "Invalid parameter not satisfying: false");
  // Asking a failed result for its value aborts, so callers have to test ok() first.
  EXPECT_DEATH({ PFResult<int> r(PFError::errorWithDomain("D", 1)); (void)r.value(); }, "PFResult::value");
}

// Reals from a file or a peer may be anything; converting one outside an
// integer's range is undefined, so every decode goes through the checked cut.
TEST(PFValue, RealsBecomeIntegersOnlyInRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // The limits are uneven. -2^63 is itself a valid integer, but 2^63 is one too many, and the
  // largest integer, 2^63 - 1, rounds up to 2^63 as a double. The upper test must therefore be
  // "below 2^63"; doubles just under it are 1024 apart, which makes 9223372036854774784 the last
  // to pass. NaN fails ordinary comparisons and has to end up refused as well.
  const struct {
    double real;
    std::optional<std::int64_t> truncated;
    std::optional<std::int64_t> exact;  // integerValue: no fraction allowed
  } cases[] = {
      {2.75, 2, std::nullopt},
      {-2.75, -2, std::nullopt},
      {3.0, 3, 3},
      {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
      {9223372036854774784.0, 9223372036854774784, 9223372036854774784},  // the largest double below 2^63
      {9223372036854775808.0, std::nullopt, std::nullopt},                 // 2^63
      {-9.3e18, std::nullopt, std::nullopt},
      {1e300, std::nullopt, std::nullopt},
      {-inf, std::nullopt, std::nullopt},
      {inf, std::nullopt, std::nullopt},
      {nan, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The cut drops the fraction towards zero, so -2.75 gives -2, while integerValue() on the next
    // line refuses the same real.
    EXPECT_EQ(PFInt64ByTruncatingReal(c.real), c.truncated) << c.real;
    EXPECT_EQ(PFValue(c.real).integerValue(), c.exact) << c.real;
  }
  // Dates decoded from anywhere still describe themselves.
  for (double seconds : {1e300, -1e300, nan})
    EXPECT_FALSE(PFDate::dateWithTimeIntervalSince1970(seconds).description().empty()) << seconds;
}
