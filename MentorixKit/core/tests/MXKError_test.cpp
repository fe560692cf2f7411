/*
 * Checks how error and warning codes turn into domain, text and user info. A code is looked up in
 * a table of texts, arguments are filled in from the caller's user info, and entries the caller
 * supplies win over the table's. Further tests cover the helpers for status, POSIX and
 * neighbouring domains. The last one depends on globally installed primitives, which must be set
 * before the platform's wording is asked for.
 */
#include "MentorixKit/core/errors/MXKError.h"

#include <gtest/gtest.h>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// The marker stands for a missing entry or one that is not a string, so neither can be mistaken
// for an empty text.
std::string text(const PFErrorRef& error, const char* key) {
  const auto* value = error->userInfoValue(key).stringValue();
  return value ? *value : "<none>";
}

TEST(MXKError, EveryCodeHasItsTextUnderBothDescriptionKeys) {
  // The codes that have a text: 1 to 53 without 21, 100 to 109 and 150 to 153. The gaps are
  // checked in a test of their own.
  std::vector<long> codes;
  for (long code = 1; code <= 53; ++code)
    if (code != 21) codes.push_back(code);
  for (long code = 100; code <= 109; ++code) codes.push_back(code);
  for (long code = 150; code <= 153; ++code) codes.push_back(code);
  for (long code : codes) {
    auto error = MXKError(code);
    EXPECT_EQ(error->domain(), "MentorixKit.error");
    EXPECT_EQ(error->code(), code);
    auto description = text(error, PFLocalizedDescriptionKey);
    EXPECT_NE(description, "<none>") << code;
    EXPECT_EQ(description, text(error, MXKDescriptionKey)) << code;
  }
  EXPECT_EQ(MXKError(16)->localizedDescription(), "Identity certificate not available.");
  EXPECT_EQ(MXKError(153)->localizedDescription(), "This version of Lessonary is unable to open the agenda file.");
}

TEST(MXKError, ArgumentsComeFromTheUserInfoInTableOrder) {
  auto notFound = MXKErrorWithCodeAndUserInfo(10, {{"Identifier", "C1"}});
  EXPECT_EQ(notFound->localizedDescription(), "A course with the identifier (C1) could not be found.");
  // Filling in the text does not use up the argument; it stays readable in the user info.
  EXPECT_EQ(notFound->userInfoValue("Identifier"), PFValue("C1"));

  auto unexpectedClass = MXKErrorWithCodeAndUserInfo(
      41, {{"Identifier", "obj-7"}, {"ExpectedClass", "MXKCourse"}, {"ActualClass", "PFString"}});
  EXPECT_EQ(unexpectedClass->localizedDescription(),
            "The object with identifier obj-7 has an unexpected class. Expected MXKCourse, found PFString.");

  // The text takes its arguments by key, and a number is written out as text: 5 goes in the
  // brackets and "count" after them.
  auto unexpectedValue = MXKErrorWithCodeAndUserInfo(42, {{"UnexpectedValue", 5}, {"Identifier", "count"}});
  EXPECT_EQ(unexpectedValue->localizedDescription(), "Unexpected value (5) for key count.");

  auto status = MXKErrorWithCodeAndUserInfo(107, {{"HTTPStatusCode", 503}});
  EXPECT_EQ(status->localizedDescription(), "The request resulted in an unsuccessful HTTP status code (503).");
}

TEST(MXKError, CallersDescriptionsWin) {
  auto own = MXKErrorWithCodeAndUserInfo(16, {{PFLocalizedDescriptionKey, "Mine"}});
  EXPECT_EQ(own->localizedDescription(), "Mine");
  // Only the key the caller supplied is replaced. The other description key still gets the table's
  // text.
  EXPECT_EQ(text(own, MXKDescriptionKey), "Identity certificate not available.");

  PFValue::Dictionary both{{PFLocalizedDescriptionKey, "A"}, {MXKDescriptionKey, "B"}, {"Identifier", "C1"}};
  // With both keys supplied, nothing is added or rewritten, and the Identifier is not worked into
  // either text.
  EXPECT_EQ(MXKErrorWithCodeAndUserInfo(10, both)->userInfo(), both);
}

TEST(MXKError, NumbersThatAreNotCodesKeepOnlyTheCallersUserInfo) {
  // One number from each gap and from beyond both ends: 21, 60 between 53 and 100, 120 between 109
  // and 150, then 0, -1 and 155. 154 is missing because it has its own rule, tested next.
  for (long code : {21L, 60L, 120L, 0L, -1L, 155L}) {
    EXPECT_TRUE(MXKError(code)->userInfo().empty()) << code;
    PFValue::Dictionary info{{"Identifier", "X"}};
    auto error = MXKErrorWithCodeAndUserInfo(code, info);
    EXPECT_EQ(error->userInfo(), info) << code;
    EXPECT_EQ(error->code(), code);
  }
}

// The text of 154 sits under the unlocalized key alone, so code that reads either description key
// finds nothing there.
TEST(MXKError, NimbraMigrationFailureIsNeverLookedUp) {
  auto error = MXKError(154);
  EXPECT_FALSE(error->userInfo().count(PFLocalizedDescriptionKey));
  EXPECT_FALSE(error->userInfo().count(MXKDescriptionKey));
  EXPECT_EQ(text(error, KXTUnlocalizedKey), "Failed to migrate agendas to Nimbra");
}

TEST(MXKError, Warnings) {
  // Warnings have a domain and numbering of their own, so a number here does not mean what it
  // means for MXKError.
  auto proximity = MXKWarning(3);
  EXPECT_EQ(proximity->domain(), "MentorixKit.warning");
  EXPECT_EQ(proximity->localizedDescription(), "Locking requires proximity");
  EXPECT_EQ(MXKWarning(2)->localizedDescription(), "key");
  EXPECT_TRUE(MXKWarning(4)->userInfo().empty());
  EXPECT_EQ(MXKWarningAndUserInfo(2, {{PFLocalizedDescriptionKey, "Offline"}})->localizedDescription(), "Offline");
  // The migration exception belongs to the error domain only.
  EXPECT_TRUE(MXKWarning(154)->userInfo().empty());
}

TEST(MXKErrorAdditions, StatusAndPOSIXErrors) {
  // Zero is the success status, so there is no error to return and callers have to expect null.
  EXPECT_EQ(mxk_errorWithOSStatus(0), nullptr);
  auto status = mxk_errorWithOSStatus(-25300);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->domain(), PFOSStatusErrorDomain);
  EXPECT_EQ(status->code(), -25300);

  auto posix = mxk_errorWithPOSIXCode(ENOENT);
  EXPECT_EQ(posix->domain(), PFPOSIXErrorDomain);
  EXPECT_EQ(posix->code(), ENOENT);
  EXPECT_EQ(posix->localizedDescription(), "No such file or directory");
}

// Code numbers repeat across domains, so a match needs both parts. A null error matches nothing,
// which lets callers pass one without checking first.
TEST(MXKErrorAdditions, IsErrorNeedsDomainAndCode) {
  auto error = MXKError(10);
  EXPECT_TRUE(mxk_isErrorWithDomainCode(error, MXKErrorDomain, 10));
  EXPECT_FALSE(mxk_isErrorWithDomainCode(error, MXKWarningDomain, 10));
  EXPECT_FALSE(mxk_isErrorWithDomainCode(error, MXKErrorDomain, 11));
  EXPECT_FALSE(mxk_isErrorWithDomainCode(nullptr, MXKErrorDomain, 10));
  // A missing suggestion comes back as no value, not as an empty string.
  EXPECT_EQ(mxk_localizedRecoverySuggestion(error), std::nullopt);
  auto suggested = MXKErrorWithCodeAndUserInfo(1, {{PFLocalizedRecoverySuggestionErrorKey, "Try again."}});
  EXPECT_EQ(mxk_localizedRecoverySuggestion(suggested), "Try again.");
}

TEST(MXKError, NeighbouringDomainsUseTheirOwnConstructors) {
  auto kestrix = MXKKXTError(KXTErrorCancelled);
  EXPECT_EQ(kestrix->domain(), KXTErrorDomain);
  EXPECT_EQ(kestrix->code(), KXTErrorCancelled);
  // The text comes from that domain's own table, not from the one behind MXKError.
  EXPECT_EQ(kestrix->localizedDescription(), KXTErrorDescriptionForCode(KXTErrorCancelled));

  EXPECT_EQ(MXKLSKError(LSKErrorTimedOut)->domain(), LSKErrorDomain);
  // Here the constructor adds nothing, so the user info holds exactly what the caller gave, as the
  // next check shows.
  EXPECT_TRUE(MXKLSKError(LSKErrorTimedOut)->userInfo().empty());
  auto withInfo = MXKLSKErrorAndUserInfo(LSKErrorItemNotFound, {{kLSKItemNameErrorKey, "Book"}});
  EXPECT_EQ(withInfo->code(), LSKErrorItemNotFound);
  EXPECT_EQ(withInfo->userInfo(), (PFValue::Dictionary{{kLSKItemNameErrorKey, "Book"}}));

  auto invalid = MXKInvalidParameter("request.courseIdentifier");
  EXPECT_TRUE(invalid->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidParameter));
  // Comparing the whole dictionary shows that the parameter's path is the only entry.
  EXPECT_EQ(invalid->userInfo(), (PFValue::Dictionary{{kLSKInvalidParameterErrorKey, "request.courseIdentifier"}}));
}

// Answers yes to isTabrix alone, to bring out the wording for a mobile device.
class MobilePlatform : public MXKPlatformPrimitives {
 public:
  bool isVarnix() override { return false; }
  bool isTabrix() override { return true; }
  bool isTabrixSimulator() override { return false; }
  bool isDeskonKestrix() override { return false; }
  bool isTabrixSDKProcess() override { return false; }
};

// Installing primitives changes global state, so each setup call governs the checks after it until
// the next call replaces it.
TEST(MXKError, PlatformDescriptionNamesTheComputerOnlyForNoInternet) {
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
  auto offline = MXKLSKError(LSKErrorNotConnectedToInternet);
  EXPECT_EQ(MXKPlatformLocalizedErrorDescription(offline), "Your Deskon is not connected to the Internet.");
  auto network = MXKLSKError(LSKErrorNetworkUnavailable);
  EXPECT_EQ(MXKPlatformLocalizedErrorDescription(network), network->localizedDescription());
  // The same code of another domain is that error's own text.
  EXPECT_EQ(MXKPlatformLocalizedErrorDescription(MXKError(156)), MXKError(156)->localizedDescription());

  // The platform primitives are the eleventh argument, so the ten nulls before them must stay in
  // step with the constructor.
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                   nullptr, nullptr, nullptr, nullptr,
                                                                   std::make_shared<MobilePlatform>()));
  // The same error object gives a different text than before, so the wording is chosen when it is
  // asked for and not stored in the error.
  EXPECT_EQ(MXKPlatformLocalizedErrorDescription(offline), "Your Slatex is not connected to the Internet.");
}

}  // namespace
