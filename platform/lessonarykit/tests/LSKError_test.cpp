/*
 * Checks the texts and user info of errors built through the LSK helpers, then their trip through
 * the keyed archiver. The first test compares texts for single codes, sweeps a list of codes for
 * the generic wording and ends with a code that has no text and a caller's own text. The second
 * nests one error in another's user info, archives the outer one and compares what comes back.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

TEST(LSKError, CarriesOnlyTheUserInfoGivenAndHasEnglishTexts) {
  auto plain = LSKErrorWithCodeAndUserInfo(3);
  EXPECT_EQ(plain->domain(), "LSKErrorDomain");
  EXPECT_EQ(plain->code(), 3);
  EXPECT_TRUE(plain->userInfo().empty());
  EXPECT_EQ(plain->localizedDescription(), "The requested item could not be found.");

  auto invalid = LSKInvalidParameterError("request.courseIdentifier");
  EXPECT_EQ(invalid->userInfo(), (PFValue::Dictionary{{"kLSKInvalidParameterErrorKey", "request.courseIdentifier"}}));
  EXPECT_EQ(invalid->localizedDescription(), "The parameter \u201crequest.courseIdentifier\u201d is invalid.");
  // Searched rather than compared, so the layout may change as long as the parameter path stays in
  // it.
  EXPECT_NE(invalid->verboseDescription().find("request.courseIdentifier"), std::string::npos);

  auto missing = LSKErrorWithCodeAndUserInfo(12, {{kLSKItemNameErrorKey, "addAppPath:toACLForPersistRef:"}});
  EXPECT_EQ(missing->localizedDescription(), "The item \u201caddAppPath:toACLForPersistRef:\u201d is not available.");

  // Every code raised towards devices and shown to teachers has a text of its own.
  for (long code : {1L,   2L,   4L,   5L,   11L,  12L,  18L,  20L,  21L,  29L,  32L,  47L,  106L, 108L, 109L, 110L,
                    112L, 115L, 122L, 123L, 124L, 125L, 127L, 128L, 129L, 130L, 156L, 202L, 300L, 350L})
    EXPECT_EQ(LSKErrorWithCodeAndUserInfo(code)->localizedDescription().find("couldn\u2019t be completed"),
              std::string::npos)
        << code;
  // A code without a text falls back to the generic one; a caller's own text wins.
  EXPECT_NE(LSKErrorWithCodeAndUserInfo(9999)->localizedDescription().find("LSKErrorDomain error 9999"),
            std::string::npos);
  // Code 3 alone reads "The requested item could not be found.", as checked at the top, so the
  // supplied description takes precedence over the code's text.
  EXPECT_EQ(LSKErrorWithCodeAndUserInfo(3, {{PFLocalizedDescriptionKey, "Own text"}})->localizedDescription(),
            "Own text");
}

TEST(LSKError, PartialErrorsSurviveArchiving) {
  auto error = LSKErrorWithCodeAndUserInfo(
      29, {{LSKPartialErrorsByItemIdentifierKey,
            PFValue::dictionary({{"file:///a", PFErrorValue(LSKErrorWithCodeAndUserInfo(27))}})}});
  PFErrorRef archiveError;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(error, &archiveError);
  // Stops here on failure, because the next line dereferences data.
  ASSERT_TRUE(data);
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<PFError>(*data, &archiveError);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->isEqual(*error));
  EXPECT_EQ(decoded->localizedDescription(), "The operation failed for some items.");
}

}  // namespace
