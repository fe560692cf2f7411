/*
 * Checks a credential that holds lists of tokens by service identifier. The tests store and read
 * tokens, turn the credential into its dictionary form and back, feed that form with bad input,
 * and search every text made from a credential for the token. The token itself may appear in the
 * dictionary form, but not in a description, a formatted string or a log line.
 */
#include "LessonaryViewModelKit/foundation/credentials/LVMUserCredential.h"

#include <gtest/gtest.h>

#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "platform/foundation/PFFormat.h"

namespace {

// The one token value the last test searches for, distinctive enough not to turn up in a text by
// chance.
const std::string kSecret = "tok-3c1f9e-secret";

TEST(LVMUserCredential, TokensPerServiceAreCopiesAndRoundTripThroughTheDictionaryForm) {
  LVMUserCredential empty("ms.lee@school.example", "000123.abc");
  EXPECT_TRUE(empty.keystormTokensForServiceIdentifier("com.vorel.gs.idms.pet").empty());

  LVMUserCredential::Tokens tokens = {kSecret, "second"};
  LVMUserCredential credential("ms.lee@school.example", "000123.abc", {{"com.vorel.gs.idms.pet", {"old"}}});
  // Replaces the list for this service: the "old" token given at construction is gone, not joined
  // by the new ones.
  credential.setKeystormTokensForServiceIdentifier(tokens, "com.vorel.gs.idms.pet");
  credential.setKeystormTokensForServiceIdentifier({"hb"}, "com.vorel.gs.hb");
  // Alters the caller's own vector after the call. The stored list must stay at two tokens.
  tokens.push_back("changed afterwards");
  EXPECT_EQ(credential.keystormTokensForServiceIdentifier("com.vorel.gs.idms.pet"),
            (LVMUserCredential::Tokens{kSecret, "second"}));

  const PFValue::Dictionary form = credential.dictionaryRepresentation();
  // The user name, the alternate DSID and one nested dictionary with the tokens of both services.
  EXPECT_EQ(form.size(), 3u);
  EXPECT_EQ(form.at("username"), PFValue("ms.lee@school.example"));
  EXPECT_EQ(form.at("alternateDSID"), PFValue("000123.abc"));
  auto back = LVMUserCredential::instanceFromDictionary(form);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->username(), credential.username());
  EXPECT_EQ(back->alternateDSID(), credential.alternateDSID());
  EXPECT_EQ(back->tokensByIdentifier(), credential.tokensByIdentifier());
}

TEST(LVMUserCredential, DictionaryFormsThatDoNotFitGiveNothingOrLeaveOutWhatIsWrong) {
  // The user name and the alternate DSID are both required and must be text, so a numeric user
  // name gives null as well. Tokens may be absent.
  EXPECT_EQ(LVMUserCredential::instanceFromDictionary({}), nullptr);
  EXPECT_EQ(LVMUserCredential::instanceFromDictionary({{"username", PFValue("a")}}), nullptr);
  EXPECT_EQ(LVMUserCredential::instanceFromDictionary({{"username", PFValue(3)}, {"alternateDSID", PFValue("d")}}), nullptr);
  auto noTokens = LVMUserCredential::instanceFromDictionary({{"username", PFValue("a")}, {"alternateDSID", PFValue("d")}});
  ASSERT_NE(noTokens, nullptr);
  EXPECT_TRUE(noTokens->tokensByIdentifier().empty());
  // A bad token list costs only that service, not the credential. "mixed" is left out whole rather
  // than cut down to its one text, and "scalar" is left out for not being an array.
  auto partly = LVMUserCredential::instanceFromDictionary(
      {{"username", PFValue("a")},
       {"alternateDSID", PFValue("d")},
       {"keystormTokensByServiceIdentifier",
        PFValue(PFValue::Dictionary{{"good", PFValue::array({PFValue("t")})},
                                    {"mixed", PFValue::array({PFValue("t"), PFValue(1)})},
                                    {"scalar", PFValue("t")}})}});
  ASSERT_NE(partly, nullptr);
  EXPECT_EQ(partly->tokensByIdentifier(), (LVMUserCredential::TokensByIdentifier{{"good", {"t"}}}));
}

TEST(LVMUserCredential, TokensNeverShowInDescriptionsLogsOrDumps) {
  auto credential = std::make_shared<LVMUserCredential>("ms.lee@school.example", "000123.abc",
                                                        LVMUserCredential::TokensByIdentifier{{"com.vorel.gs.idms.pet", {kSecret}}});
  const std::string description = credential->description();
  EXPECT_EQ(description.find(kSecret), std::string::npos) << description;
  EXPECT_NE(description.find("com.vorel.gs.idms.pet"), std::string::npos);  // which services, not what
  // The public marker asks for the argument in full, so the description itself has to be free of
  // tokens.
  EXPECT_EQ(PFFormat("%@ %{public}@", credential, credential).find(kSecret), std::string::npos);
  EXPECT_EQ(PFValue(PFValue::Dictionary{{"credential", PFValue(credential)}}).description().find(kSecret),
            std::string::npos);

  testing::internal::CaptureStderr();
  lvm_lessonaryGeneral().error("Saving credential %{public}@", credential);
  const std::string logged = testing::internal::GetCapturedStderr();
  // Shows that the line was really captured; with an empty capture the next check would pass
  // without proving anything.
  EXPECT_NE(logged.find("Saving credential"), std::string::npos);
  EXPECT_EQ(logged.find(kSecret), std::string::npos) << logged;
}

}  // namespace
