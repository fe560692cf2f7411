// Device records share equal property values, and only values that are the
// same in every respect an archive shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/values/LSKSharedPropertyValues.h"

namespace {

PFValue display(PFValue width) {
  return PFValue(PFValue::Array{PFValue::dictionary({{"Primary", PFValue(true)}, {"Width", std::move(width)}})});
}

TEST(LSKSharedPropertyValues, EqualValuesShareOneCopyAndLookalikesKeepTheirOwn) {
  struct Case {
    const char* name;
    PFValue first, second;
    bool shared;
  };
  const std::vector<Case> cases = {
      {"the same strings", PFValue(std::string("en_GB")), PFValue(std::string("en_GB")), true},
      {"the same nested arrays", display(PFValue(std::int64_t{1024})), display(PFValue(std::int64_t{1024})), true},
      {"an integer and a real of one value", PFValue(std::int64_t{1}), PFValue(1.0), false},
      {"a flag and a number", PFValue(true), PFValue(std::int64_t{1}), false},
      {"zero and negative zero", PFValue(0.0), PFValue(-0.0), false},
      {"a nested integer and real", display(PFValue(std::int64_t{1024})), display(PFValue(1024.0)), false},
      {"different strings", PFValue(std::string("a")), PFValue(std::string("b")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto first = LSKSharedPropertyValue(c.first);
    const auto second = LSKSharedPropertyValue(c.second);
    EXPECT_EQ(first == second, c.shared);
    EXPECT_EQ(first->type(), c.first.type());
    EXPECT_EQ(second->type(), c.second.type());
  }
}

// Through the record: a device gives back the kinds it was given, whatever
// another device with lookalike values holds.
TEST(LSKSharedPropertyValues, EachDeviceKeepsTheKindsOfItsOwnValues) {
  LSKDevice integral("A"), real("B"), again("C");
  ASSERT_TRUE(integral.setValueForPropertyKey(display(PFValue(std::int64_t{768})), LSKDeviceDisplaysKey));
  ASSERT_TRUE(real.setValueForPropertyKey(display(PFValue(768.0)), LSKDeviceDisplaysKey));
  ASSERT_TRUE(again.setValueForPropertyKey(display(PFValue(std::int64_t{768})), LSKDeviceDisplaysKey));
  auto widthOf = [](const LSKDevice& device) {
    return device.displays()->at(0).dictionaryValue()->at("Width").type();
  };
  EXPECT_EQ(widthOf(integral), PFValue::Type::Integer);
  EXPECT_EQ(widthOf(real), PFValue::Type::Real);
  EXPECT_EQ(widthOf(again), PFValue::Type::Integer);
  // A value replaced on one device leaves the other's as it was.
  ASSERT_TRUE(integral.setValueForPropertyKey(display(PFValue(std::int64_t{600})), LSKDeviceDisplaysKey));
  EXPECT_EQ(again.displays()->at(0).dictionaryValue()->at("Width"), PFValue(std::int64_t{768}));
}

}  // namespace
