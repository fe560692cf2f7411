/*
 * Checks how values are turned into JSON-ready ones and then written as text. A table compares
 * each converted value with its expected form, and two further tests go through the text writers.
 * mxk_JSONRepresentation converts its input before writing while mxk_JSONString does not, so the
 * same date succeeds in one and fails in the other.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MentorixKit/core/storage/MXKJSONConverter.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFObject.h"

namespace {

// Has no JSON form of its own, so the conversion falls back to the text of description().
struct Custom : PFObject {
  std::string description() const override { return "<Custom 7>"; }
};

TEST(JSONConverterTest, BestEffortConversionTable) {
  const PFDate date = PFDate::dateWithTimeIntervalSince1970(1614834367);  // 2021-03-04T05:06:07Z
  struct Case {
    const char* name;
    PFValue input;
    PFValue expected;
  };
  // A set has no order, so its array is sorted to give a stable result, numbers before strings:
  // {b, 2, a, 1} becomes [1, 2, a, b]. Sets inside a dictionary are converted too.
  const std::vector<Case> cases = {
      {"number", PFValue(3), PFValue(3)},
      {"null", PFValue(), PFValue()},
      {"date", PFValue(date), PFValue("2021-03-04T05:06:07Z")},
      {"data", PFValue(PFDataFromString("hi")), PFValue("aGk=")},
      {"object", PFValue(std::make_shared<Custom>()), PFValue("<Custom 7>")},
      {"set of strings", PFValue::makeSet({"b", "c", "a"}), PFValue::array({"a", "b", "c"})},
      {"mixed set", PFValue::makeSet({"b", 2, "a", 1}), PFValue::array({1, 2, "a", "b"})},
      {"nested set", PFValue::dictionary({{"k", PFValue::makeSet({2, 1})}, {"n", 1}}),
       PFValue::dictionary({{"k", PFValue::array({1, 2})}, {"n", 1}})},
      {"array of dates", PFValue::array({date}), PFValue::array({"2021-03-04T05:06:07Z"})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MXKJSONConverter::bestEffortJSONObjectForObject(c.input), c.expected) << c.name;
}

TEST(JSONConverterTest, WritesPrettySortedTextWithPlainSlashes) {
  const PFValue::Array array = {PFValue::dictionary({{"b", "x/y"}, {"a", 1}})};
  const auto text = mxk_JSONRepresentation(array);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("x/y"), std::string::npos);
  EXPECT_NE(text->find('\n'), std::string::npos);
  EXPECT_LT(text->find("\"a\""), text->find("\"b\""));
  // Options of 0 drop the default formatting, and the slash is then escaped: x/y is written as
  // x\/y.
  const auto escaped = mxk_JSONRepresentationWithOptions(array, 0);
  ASSERT_TRUE(escaped);
  EXPECT_NE(escaped->find("x\\/y"), std::string::npos);
  EXPECT_EQ(mxk_JSONString({}), "{}");
}

TEST(JSONConverterTest, WriterFailuresAreLoggedAndGiveNoString) {
  PFLogCapture capture;
  EXPECT_EQ(mxk_JSONString({{"when", PFValue(PFDate(0))}}), std::nullopt);  // not converted
  // JSON has no NaN, and converting first does not rescue it, so even this entry point gives no
  // string.
  EXPECT_EQ(mxk_JSONRepresentation(PFValue::Array{PFValue(std::nan(""))}), std::nullopt);
  EXPECT_TRUE(capture.contains("Error encoding JSON data: "));
  EXPECT_EQ(mxk_JSONRepresentation(PFValue::Dictionary{{"when", PFValue(PFDate(0))}}).has_value(), true);
}

}  // namespace
