/*
 * Stores, reads, replaces and removes values by key through static calls. Success and presence are
 * reported apart: reading an absent key returns true and leaves the optional empty, while false
 * with an error means the read itself failed. The tests that store data use a fixture, so each
 * starts with its own PFTestHome.
 */
#include "MentorixKit/protocol/MXKKeychainFacade.h"

#include <gtest/gtest.h>

#include "platform/foundation/testing/PFTestSupport.h"

namespace {

class MXKKeychainFacadeTest : public ::testing::Test {
 protected:
  PFTestHome home;
};

TEST_F(MXKKeychainFacadeTest, DataIsStoredReplacedAndRemoved) {
  PFErrorRef error;
  // Filled beforehand, so the check below proves that a miss clears the output instead of leaving
  // it alone.
  std::optional<PFData> data = PFData{9};
  EXPECT_TRUE(MXKKeychainFacade::dataForKey("token", &data, &error));
  EXPECT_FALSE(data);

  ASSERT_TRUE(MXKKeychainFacade::setDataForKey(PFData{1, 2}, "token", &error));
  ASSERT_TRUE(MXKKeychainFacade::setDataForKey(PFData{3}, "token", &error));
  ASSERT_TRUE(MXKKeychainFacade::dataForKey("token", &data, &error));
  EXPECT_EQ(data, (PFData{3}));

  ASSERT_TRUE(MXKKeychainFacade::removeDataForKey("token", &error));
  ASSERT_TRUE(MXKKeychainFacade::dataForKey("token", &data, &error));
  EXPECT_FALSE(data);
  EXPECT_TRUE(MXKKeychainFacade::removeDataForKey("token", &error));
}

TEST_F(MXKKeychainFacadeTest, PropertyListsRoundTrip) {
  PFValue list = PFValue::dictionary({{"a", PFValue::array({1, "two"})}, {"b", true}});
  PFErrorRef error;
  ASSERT_TRUE(MXKKeychainFacade::setPropertyListForKey(list, "settings", &error));
  std::optional<PFValue> read;
  ASSERT_TRUE(MXKKeychainFacade::propertyListForKey("settings", &read, &error));
  EXPECT_EQ(read, list);

  // The list read above is still in the optional here, so a miss must reset it.
  ASSERT_TRUE(MXKKeychainFacade::propertyListForKey("absent", &read, &error));
  EXPECT_FALSE(read);

  // Data that is no property list fails and hands back nothing.
  ASSERT_TRUE(MXKKeychainFacade::setDataForKey(PFData{'x', 'y'}, "garbage", &error));
  read = PFValue(1);
  // Cleared so that the error seen below can only come from the failing call.
  error.reset();
  EXPECT_FALSE(MXKKeychainFacade::propertyListForKey("garbage", &read, &error));
  EXPECT_TRUE(error);
}

TEST(MXKKeychainFacadeDeathTest, EmptyKeyIsAProgrammingError) {
  std::optional<PFData> data;
  std::optional<PFValue> list;
  // EXPECT_DEATH runs each statement in a child process, so all five calls are tried although each
  // one aborts.
  EXPECT_DEATH((void)MXKKeychainFacade::setDataForKey(PFData{}, ""), "Invalid parameter not satisfying: key");
  EXPECT_DEATH((void)MXKKeychainFacade::dataForKey("", &data), "Invalid parameter not satisfying: key");
  EXPECT_DEATH((void)MXKKeychainFacade::removeDataForKey(""), "Invalid parameter not satisfying: key");
  EXPECT_DEATH((void)MXKKeychainFacade::setPropertyListForKey(PFValue(1), ""), "Invalid parameter not satisfying: key");
  EXPECT_DEATH((void)MXKKeychainFacade::propertyListForKey("", &list), "Invalid parameter not satisfying: key");
}

}  // namespace
