/*
 * Checks reading and writing of JSON through PFValue. The helpers parsed and written wrap the two
 * calls, record a failure and hand back a value, so a test can chain them into a round trip. The
 * other tests call PFJSON directly to look at the error: bad text must give the read error code,
 * and values without a JSON form the write error code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFObject.h"

namespace {
// Lets a bare scalar stand as a whole text, which the tables of single values need.
constexpr unsigned kAny = PFJSONReadingFragmentsAllowed;

PFValue parsed(std::string_view text, unsigned options = kAny) {
  PFErrorRef error;
  auto value = PFJSON::parse(text, options, &error);
  EXPECT_TRUE(value) << text << ": " << (error ? error->localizedDescription() : "");
  // The placeholder lets the calling test go on after a failure without reading an empty optional;
  // it then shows up in the comparison.
  return value.value_or(PFValue("<failed>"));
}

std::string written(const PFValue& value, unsigned options = PFJSONWritingFragmentsAllowed) {
  PFErrorRef error;
  auto text = PFJSON::serialize(value, options, &error);
  EXPECT_TRUE(text) << (error ? error->localizedDescription() : "");
  return text.value_or("<failed>");
}
}  // namespace

TEST(PFJSON, ReadsAndWritesEveryJSONKindKeepingIntegersBooleansAndRealsApart) {
  struct Case {
    const char* text;
    PFValue value;
    PFValue::Type type;
  } cases[] = {
      {"null", PFValue(), PFValue::Type::Null},
      {"true", true, PFValue::Type::Bool},
      {"false", false, PFValue::Type::Bool},
      {"0", 0, PFValue::Type::Integer},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), PFValue::Type::Integer},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), PFValue::Type::Integer},
      {"1.5", 1.5, PFValue::Type::Real},
      {"1.0", 1.0, PFValue::Type::Real},
      {"\"h\u00e9 \\\"quoted\\\" \\u00e9\\n\"", "h\u00e9 \"quoted\" \u00e9\n", PFValue::Type::String},
      {"[]", PFValue::Array(), PFValue::Type::Array},
      {"{}", PFValue::Dictionary(), PFValue::Type::Dictionary},
      {"{\"b\":[1,{\"c\":null}],\"a\":true}", PFValue::dictionary({{"a", true}, {"b", PFValue::array({1, PFValue::dictionary({{"c", PFValue()}})})}}),
       PFValue::Type::Dictionary},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const PFValue v = parsed(c.text);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(v.type(), c.type);
    // The kind must survive writing as well: the value read from 1.0 has to be written so that it
    // reads back as Real, not as Integer.
    const PFValue again = parsed(written(v));
    EXPECT_EQ(again, v);
    EXPECT_EQ(again.type(), c.type);
  }
  // Integers past the signed range are kept as reals rather than wrapped.
  EXPECT_EQ(parsed("18446744073709551615").type(), PFValue::Type::Real);
  // The last of repeated keys wins.
  EXPECT_EQ(parsed("{\"k\":1,\"k\":2}"), PFValue::dictionary({{"k", 2}}));
}

TEST(PFJSON, WriterOptions) {
  const PFValue v = PFValue::dictionary({{"url", "a/b"}, {"list", PFValue::array({1, "x"})}, {"empty", PFValue::Dictionary()}});
  // Even with no options the keys come out in order, here empty, list, url, and the slash is
  // escaped.
  EXPECT_EQ(written(v, 0), R"({"empty":{},"list":[1,"x"],"url":"a\/b"})");
  EXPECT_EQ(written(v, PFJSONWritingWithoutEscapingSlashes), R"({"empty":{},"list":[1,"x"],"url":"a/b"})");
  EXPECT_EQ(written(v, PFJSONWritingPrettyPrinted | PFJSONWritingSortedKeys | PFJSONWritingWithoutEscapingSlashes),
            "{\n  \"empty\": {},\n  \"list\": [\n    1,\n    \"x\"\n  ],\n  \"url\": \"a/b\"\n}");
  EXPECT_EQ(written(PFValue::Dictionary(), 0), "{}");
  // An escaped slash reads back as a slash.
  EXPECT_EQ(parsed(written(v, 0)), v);
}

TEST(PFJSON, FragmentsOnlyWhenAllowed) {
  PFErrorRef error;
  EXPECT_FALSE(PFJSON::parse("3", 0, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), PFJSONReadCorruptError);
  EXPECT_EQ(parsed("3", kAny), PFValue(3));
  // White space around the value is accepted, and the caller may pass no error pointer.
  EXPECT_TRUE(PFJSON::parse(" [3] ", 0, nullptr));

  // Cleared so that the check below sees only the error set by serialize.
  error = nullptr;
  EXPECT_FALSE(PFJSON::serialize("text", 0, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), PFJSONWriteInvalidError);
  EXPECT_EQ(written("text", PFJSONWritingFragmentsAllowed), "\"text\"");
}

TEST(PFJSON, ValuesThatJSONCannotHoldAreWriteErrors) {
  class Thing : public PFObject {};
  const PFValue cases[] = {
      PFData{1, 2},
      PFDate(0),
      PFUUID(),
      *PFURL::URLWithString("https://example.com"),
      PFValue::makeSet({1}),
      PFValue(std::make_shared<Thing>()),
      std::nan(""),
      HUGE_VAL,
      std::string("\xff\xfe"),
  };
  for (const auto& v : cases) {
    SCOPED_TRACE(v.description());
    // The value sits inside a dictionary and an array, so with options 0 the failure comes from
    // the value itself and not from the rule on fragments.
    const PFValue wrapped = PFValue::dictionary({{"k", PFValue::array({v})}});
    PFErrorRef error;
    EXPECT_FALSE(PFJSON::serialize(wrapped, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PFJSONWriteInvalidError);
    EXPECT_FALSE(PFJSON::isValidJSONObject(wrapped));
  }
  EXPECT_TRUE(PFJSON::isValidJSONObject(PFValue::array({1, "a", PFValue()})));
  EXPECT_FALSE(PFJSON::isValidJSONObject("fragment"));
}

TEST(PFJSON, InvalidTextIsAnError) {
  // Must outlive the table below, which keeps a pointer into this string.
  const std::string deep(PFJSON::kMaximumDepth + 1, '[');
  const char* cases[] = {
      "",
      " ",
      "[",
      "[1,]",
      "{\"a\"}",
      "{\"a\":1,}",
      "{1:2}",
      "[1] [2]",
      "tru",
      "nul",
      "01",
      "1e999",
      "NaN",
      "'single'",
      "\"unterminated",
      "\"bad \\x escape\"",
      "\"\\ud800 lone surrogate\"",
      "\"\xff\xfe invalid UTF-8\"",
      "\"raw\x01control\"",
      "[1] // comment",
      deep.c_str(),
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    PFErrorRef error;
    EXPECT_FALSE(PFJSON::parse(text, kAny, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), PFCocoaErrorDomain);
    EXPECT_EQ(error->code(), PFJSONReadCorruptError);
  }
  // Nesting at the bound is fine; data input works like text.
  std::string atBound(PFJSON::kMaximumDepth, '[');
  // Exactly kMaximumDepth arrays, each closed. The top level is an array, so no fragment option is
  // needed.
  atBound += std::string(PFJSON::kMaximumDepth, ']');
  EXPECT_TRUE(PFJSON::parse(PFDataFromString(atBound), 0, nullptr));
}
