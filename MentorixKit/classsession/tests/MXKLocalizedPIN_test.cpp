// The invitation PIN: digits only (never a letter read as zero), the same
// digits in the locale's shapes, matching that looks at every digit, new
// PINs from the kernel's random source, and the broadcast request's check
// of its PIN.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/classsession/MXKBroadcastCourseInvitationOperation.h"
#include "MentorixKit/classsession/MXKLocalizedPIN.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "platform/foundation/PFLocale.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

using Digits = std::vector<std::int64_t>;

// Three ways of reading the text must agree on every row: the parser, the broadcast operation's
// own function and the PIN factory. If one were more lenient, a text refused in one place could
// pass as a PIN in another.
TEST(LocalizedPINTest, OnlyDigitsMakeAPIN) {
  // An empty optional means the text must be refused.
  struct Row {
    const char* text;
    std::optional<Digits> digits;
  };
  const Row rows[] = {
      {"0427", Digits{0, 4, 2, 7}},
      {"7", Digits{7}},
      {"", std::nullopt},
      {"04a7", std::nullopt},     // never read as 0407
      {"abcd", std::nullopt},     // never read as 0000
      {"04 7", std::nullopt},
      {"-427", std::nullopt},
      {"\xD9\xA4\xD9\xA2", std::nullopt},  // Arabic-Indic digits: not what a device sends
      {"4\xE2\x83\xA3", std::nullopt},      // a keycap 4 is one character, not a digit
      {"0427\n", std::nullopt},
  };
  for (const Row& row : rows) {
    // All rows run through the same assertions, so the trace is what tells which text failed.
    SCOPED_TRACE(row.text);
    EXPECT_EQ(MXKLocalizedPIN::digitsFromString(row.text), row.digits);
    EXPECT_EQ(MXKBroadcastCourseInvitationOperation::pinCodeFromPinString(row.text), row.digits);
    PFErrorRef error;
    auto PIN = MXKLocalizedPIN::PINWithString(row.text, &error);
    EXPECT_EQ(PIN != nullptr, row.digits.has_value());
    if (PIN) {
      EXPECT_EQ(PIN->pinDigits(), *row.digits);
      // The text comes back unchanged, leading zero included: \"0427\" must not turn into \"427\",
      // as it would if the PIN were held as a number.
      EXPECT_EQ(PIN->stringValue(), row.text);
    } else {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->code(), LSKErrorInvalidParameter);
    }
  }
  // One digit too many, counted from the constant so that the check follows the limit.
  EXPECT_EQ(MXKLocalizedPIN::PINWithString(std::string(MXKLocalizedPIN::kMaximumDigitCount + 1, '1')), nullptr);
  // Values outside 0 to 9 are refused although they consist of digits: 1 and 10 would be written
  // as \"110\" and look like a PIN of three digits.
  EXPECT_EQ(MXKLocalizedPIN::PINWithDigits({1, 10}), nullptr);
  EXPECT_EQ(MXKLocalizedPIN::PINWithDigits({-1}), nullptr);
  EXPECT_EQ(MXKLocalizedPIN::PINWithDigits({}), nullptr);
  EXPECT_TRUE(MXKLocalizedPIN::PINWithDigits({0, 4, 2, 7})->isEqual(*MXKLocalizedPIN::PINWithString("0427")));
  const auto secret = MXKLocalizedPIN::PINWithString("0427");
  // The address is taken out first, since its hexadecimal digits could contain 0427 by chance and
  // fail the test.
  EXPECT_EQ(PFDescriptionBesidesTheAddress(*secret).find("0427"), std::string::npos)
      << "the PIN is a secret: " << secret->description();
}

// Lengths count as much as digits. Near misses at the first digit, at the last digit and in the
// length must all be refused, whichever side is the longer one.
TEST(LocalizedPINTest, MatchingNeedsEveryDigitAndTheLength) {
  const Digits PIN{0, 4, 2, 7};
  EXPECT_TRUE(MXKLocalizedPIN::digitsMatchInConstantTime(PIN, {0, 4, 2, 7}));
  // The same digits without the leading zero: shorter, so refused.
  EXPECT_FALSE(MXKLocalizedPIN::digitsMatchInConstantTime(PIN, {4, 2, 7}));
  // A comparison that stopped at the end of the shorter list would accept this one.
  EXPECT_FALSE(MXKLocalizedPIN::digitsMatchInConstantTime(PIN, {0, 4, 2, 7, 0}));
  EXPECT_FALSE(MXKLocalizedPIN::digitsMatchInConstantTime(PIN, {0, 4, 2, 8}));
  EXPECT_FALSE(MXKLocalizedPIN::digitsMatchInConstantTime(PIN, {1, 4, 2, 7}));
  EXPECT_FALSE(MXKLocalizedPIN::digitsMatchInConstantTime(PIN, {}));
  // Neither may an empty PIN match: reading the missing digit as 0 would make these two equal.
  EXPECT_FALSE(MXKLocalizedPIN::digitsMatchInConstantTime({}, {0}));
}

TEST(LocalizedPINTest, LocalizedDigitsFollowTheLocale) {
  {
    // The scope ends with this block, so the English locale below does not nest inside the Persian
    // one.
    PFScopedLocale persian("fa_IR");
    auto PIN = MXKLocalizedPIN::PINWithString("0427");
    // One string for each digit, in the order of the PIN. The second byte is 0xB0 plus the digit,
    // so 4 gives 0xB4 and 7 gives 0xB7.
    EXPECT_EQ(PIN->localizedDigits(), (std::vector<std::string>{"\xDB\xB0", "\xDB\xB4", "\xDB\xB2", "\xDB\xB7"}));
    EXPECT_EQ(PIN->localizedValue(), "\xDB\xB0\xDB\xB4\xDB\xB2\xDB\xB7");
  }
  PFScopedLocale english("en_US");
  EXPECT_EQ(MXKLocalizedPIN::PINWithString("0427")->localizedValue(), "0427");
  // A default-constructed PIN has no digits, which gives an empty text rather than a failure.
  EXPECT_EQ(MXKLocalizedPIN().localizedValue(), "");
  EXPECT_TRUE(MXKLocalizedPIN().localizedDigits().empty());
}

// 500 PINs of 32 digits are pooled, because a single PIN is too short to say anything about how
// often a digit comes.
TEST(LocalizedPINTest, RandomPINsHaveTheirLengthAndEveryDigitAsOften) {
  std::map<std::int64_t, int> seen;
  for (int round = 0; round < 500; ++round) {
    auto PIN = MXKLocalizedPIN::randomPINWithDigitCount(32);
    ASSERT_NE(PIN, nullptr);
    ASSERT_EQ(PIN->pinDigits().size(), 32u);
    for (std::int64_t digit : PIN->pinDigits()) ++seen[digit];
  }
  // 16 000 digits, 1 600 of each expected: a source that favours some
  // digits (a byte taken modulo 10) or repeats itself shows here.
  ASSERT_EQ(seen.size(), 10u);
  for (const auto& [digit, count] : seen) {
    // For a fair source the standard deviation is the root of 16 000 x 0.1 x 0.9, about 38. The
    // bounds lie 250 from the expected 1 600, more than six deviations, so chance alone
    // practically never fails this.
    EXPECT_GT(count, 1350) << digit;
    EXPECT_LT(count, 1850) << digit;
  }
  EXPECT_EQ(MXKLocalizedPIN::randomPINWithDigitCount(4)->stringValue().size(), 4u);
  // The lengths differ, so the PINs are unequal whatever the random source gives. Two of the same
  // length could coincide.
  EXPECT_FALSE(MXKLocalizedPIN::randomPINWithDigitCount(4)->isEqual(*MXKLocalizedPIN::randomPINWithDigitCount(32)));
  // 0 and 33 lie just outside the lengths that are served, 1 to 32.
  EXPECT_EQ(MXKLocalizedPIN::randomPINWithDigitCount(0), nullptr);
  EXPECT_EQ(MXKLocalizedPIN::randomPINWithDigitCount(33), nullptr);
}

TEST(LocalizedPINTest, TheBroadcastRequestNeedsAPINOfDigits) {
  struct Row {
    // Tells a request that carries no PIN from one with an empty PIN; both must be refused.
    std::optional<std::string> pin;
    bool valid;
  };
  const Row rows[] = {{"0427", true},  {"1", true}, {std::string(32, '9'), true}, {std::nullopt, false},
                      {"", false},     {"04a7", false}, {"abcd", false}, {std::string(33, '9'), false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pin.value_or("(none)"));
    auto request = std::make_shared<MXKBroadcastCourseInvitationRequest>();
    request->setPin(row.pin);
    PFErrorRef error;
    EXPECT_EQ(MXKBroadcastCourseInvitationOperation::validateRequest(request, &error), row.valid);
    if (!row.valid) {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->code(), LSKErrorInvalidParameter);
      // The error names the field at fault, \"request.pin\", while a request of the wrong kind is
      // reported as \"request\" further down.
      EXPECT_EQ(PFValue(error->userInfo())[kLSKInvalidParameterErrorKey], PFValue("request.pin"));
    }
  }
  // Another request class is refused as a whole, before there is any PIN to look at.
  PFErrorRef error;
  EXPECT_FALSE(MXKBroadcastCourseInvitationOperation::validateRequest(
      std::make_shared<MXKCreateCourseInvitationRequest>(), &error));
  EXPECT_EQ(PFValue(error->userInfo())[kLSKInvalidParameterErrorKey], PFValue("request"));
}

}  // namespace
