/*
 * Pins down the text the formatter produces for printf-style directives extended with %@ for
 * objects and with privacy marks. Bad input never fails: it yields visible placeholders or the
 * directive unchanged.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFValue.h"

TEST(PFFormat, DirectivesRenderTheirArguments) {
  struct Case {
    std::string got, want;
  };
  // In "%.2f|%5d|%-3s|", 3.14159 rounds to 3.14, 42 is padded on the left to five characters and
  // "a" on the right to three.
  const Case cases[] = {
      {PFFormat("%@ must be called from the main thread", "start"), "start must be called from the main thread"},
      {PFFormat("%ld of %lu", 3L, 7UL), "3 of 7"},
      {PFFormat("%d%%", 50), "50%"},
      {PFFormat("%.2f|%5d|%-3s|", 3.14159, 42, "a"), "3.14|   42|a  |"},
      {PFFormat("%x %X %c", 255u, 255u, 'z'), "ff FF z"},
      {PFFormat("%2$@ then %1$@", "one", "two"), "two then one"},
      {PFFormat("%{public}@ and %{private}@", "open", "secret"), "open and secret"},
      {PFFormat("%@", PFValue(12)), "12"},
      {PFFormat("%@", nullptr), "(null)"},
      {PFFormat("%zu", std::size_t(9)), "9"},
      {PFFormat("%03d", 7), "007"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(PFFormat, PrivateArgumentsAreRedactedInLogs) {
  // Redaction has to be asked for; the plain call in the test above prints the private argument.
  EXPECT_EQ(PFFormatArgs("user %{private}@ on %{public}@", {"alice", "device-1"}, {.redactPrivate = true}),
            "user <private> on device-1");
}

TEST(PFFormat, MalformedOrMismatchedInputGivesPlaceholders) {
  // A type mismatch echoes the directive inside the placeholder and leaves out the argument.
  EXPECT_EQ(PFFormat("%d", "text"), "<?%d>");
  EXPECT_EQ(PFFormat("%s", 5), "<?%s>");
  EXPECT_EQ(PFFormat("%@ %@", "only"), "only <missing %@>");
  EXPECT_EQ(PFFormat("trailing %"), "trailing %");
  EXPECT_EQ(PFFormat("%{public"), "%{public");
  EXPECT_EQ(PFFormat("%k"), "%k");
  // Position 5 with one argument counts as missing.
  EXPECT_EQ(PFFormat("%5$@", "a"), "<missing %@>");
}

TEST(PFFormat, ErrorsPrintTheirDescription) {
  auto e = PFError::errorWithDomain("D", 4, {{PFLocalizedDescriptionKey, "Broken."}});
  EXPECT_EQ(PFFormat("%@", e), "Error Domain=D Code=4 \"Broken.\"");
}
