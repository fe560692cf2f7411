// An activity's serialised form: the built-in serialiser answers on a later
// turn of the main loop, never inline, with a property list that reads back
// to the type and user info; an installed serialiser replaces it until reset.

#include <gtest/gtest.h>

#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUserActivity.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

TEST(PFUserActivityTest, SerialisesLaterAndCanBeReplaced) {
  PFUserActivity activity("org.example.open-context");
  activity.setUserInfo({{"path", PFValue(PFValue::Array{PFValue("a"), PFValue("b")})}});
  std::optional<PFData> data;
  PFErrorRef error;
  bool answered = false;
  // The handler writes to locals by reference, so they must stay in scope until it has run; the
  // wait below sees to that.
  activity.createUserActivityDataWithOptionsCompletionHandler({}, [&](std::optional<PFData> d, PFErrorRef e) {
    answered = true;
    data = std::move(d);
    error = e;
  });
  // The main loop has not run yet, so an answer by now would mean that the handler was called
  // inline.
  EXPECT_FALSE(answered);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return answered; }));
  EXPECT_EQ(error, nullptr);
  ASSERT_TRUE(data.has_value());
  auto form = PFPropertyList::propertyListWithData(*data);
  ASSERT_TRUE(form.ok());
  const auto* dictionary = form.value().dictionaryValue();
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(*dictionary->at("activityType").stringValue(), "org.example.open-context");
  const auto* userInfo = dictionary->at("userInfo").dictionaryValue();
  ASSERT_NE(userInfo, nullptr);
  EXPECT_EQ(userInfo->at("path").arrayValue()->size(), 2u);

  // This serialiser completes inside the call, so its effects are checked straight away, with no
  // turn of the loop.
  int calls = 0;
  PFUserActivity::setDataSerializer(
      [&](const PFUserActivity&, const PFValue::Dictionary&, PFUserActivity::DataCompletion completion) {
        ++calls;
        completion(std::nullopt, nullptr);
      });
  bool replaced = false;
  activity.createUserActivityDataWithOptionsCompletionHandler(
      {}, [&](std::optional<PFData> d, PFErrorRef) { replaced = !d.has_value(); });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(replaced);
  // The serialiser is set for the whole class and captures the local counter by reference, so it
  // has to be removed before this test returns.
  PFUserActivity::setDataSerializer(nullptr);
  answered = false;
  activity.createUserActivityDataWithOptionsCompletionHandler({}, [&](std::optional<PFData>, PFErrorRef) {
    answered = true;
  });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return answered; }));
  // An unchanged count shows that the built-in serialiser gave the last answer.
  EXPECT_EQ(calls, 1);
}

}  // namespace
