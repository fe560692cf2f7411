#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/foundation/PFLocale.h"
#include "platform/foundation/PFStringServices.h"

namespace {
class PFStringServicesTest : public ::testing::Test {
 protected:
  PFScopedLocale locale_{"en_US"};
};
}  // namespace

TEST_F(PFStringServicesTest, StandardCompareOrdersLikeTheFileBrowser) {
  struct Case {
    const char *a, *b;
    PFComparisonResult want;
  };
  using R = PFComparisonResult;
  const Case cases[] = {
      {"file2", "file10", R::Ascending},       // digits by numeric value
      {"file10", "file2", R::Descending},
      {"File 9", "file 10", R::Ascending},     // case does not outrank numbers
      {"apple", "Banana", R::Ascending},       // case-insensitive
      {"a", "A", R::Ascending},                // but only equal strings are Same
      {"A", "a", R::Descending},
      {"same", "same", R::Same},
      {"resume", "résumé", R::Ascending},      // accents count after letters
      {"résumé", "resumes", R::Ascending},
      {"", "a", R::Ascending},
      {"007", "7", R::Ascending},              // equal numbers: decided further down, never Same
  };
  for (const auto& c : cases) EXPECT_EQ(PFLocalizedStandardCompare(c.a, c.b), c.want) << c.a << " vs " << c.b;

  std::vector<std::string> names = {"Lesson 10", "lesson 2", "Lesson 1", "Ärger", "Zebra", "apple"};
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return PFLocalizedStandardCompare(a, b) == PFComparisonResult::Ascending;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"apple", "Ärger", "Lesson 1", "lesson 2", "Lesson 10", "Zebra"}));
}

TEST_F(PFStringServicesTest, CollationFollowsTheLocale) {
  // Swedish sorts "ö" after "z"; English sorts it with "o".
  EXPECT_EQ(PFLocalizedStandardCompare("öl", "zebra"), PFComparisonResult::Ascending);
  PFScopedLocale swedish("sv_SE");
  EXPECT_EQ(PFLocalizedStandardCompare("öl", "zebra"), PFComparisonResult::Descending);
}

TEST_F(PFStringServicesTest, CaseInsensitiveCompareIgnoresOnlyCase) {
  EXPECT_EQ(PFLocalizedCaseInsensitiveCompare("HELLO", "hello"), PFComparisonResult::Same);
  EXPECT_NE(PFLocalizedCaseInsensitiveCompare("hello", "héllo"), PFComparisonResult::Same);
  EXPECT_EQ(PFLocalizedCaseInsensitiveCompare("file10", "file2"), PFComparisonResult::Ascending);
}

TEST_F(PFStringServicesTest, SearchesIgnoreCaseAndAccentsAsAsked) {
  struct Case {
    const char *haystack, *needle;
    bool caseInsensitive, standard, prefix;
  };
  const Case cases[] = {
      {"Mrs. Résumé Writer", "résumé", true, true, false},
      {"Mrs. Résumé Writer", "resume", false, true, false},
      {"Résumé", "RESUME", false, true, true},
      {"Résumé", "RÉS", true, true, true},
      {"Straße", "STRASSE", false, true, true},
      {"Class 4B", "4b", true, true, false},
      {"Class 4B", "class", true, true, true},
      {"Class 4B", "lass", true, true, false},
      {"Class", "Classes", false, false, false},
      {"anything", "", false, false, false},  // an empty needle is never found
      {"", "a", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PFLocalizedCaseInsensitiveContains(c.haystack, c.needle), c.caseInsensitive) << c.haystack << "/" << c.needle;
    EXPECT_EQ(PFLocalizedStandardContains(c.haystack, c.needle), c.standard) << c.haystack << "/" << c.needle;
    EXPECT_EQ(PFLocalizedStandardHasPrefix(c.haystack, c.needle), c.prefix) << c.haystack << "/" << c.needle;
  }
}

TEST_F(PFStringServicesTest, CaseMappingAndFolding) {
  EXPECT_EQ(PFLocalizedUppercaseString("straße"), "STRASSE");
  EXPECT_EQ(PFLocalizedLowercaseString("ÀÉÎ"), "àéî");
  // Turkish dotted and dotless i.
  EXPECT_EQ(PFUppercaseString("istanbul", PFLocale("tr_TR")), "İSTANBUL");
  EXPECT_EQ(PFLowercaseString("I", PFLocale("tr_TR")), "ı");
  EXPECT_EQ(PFUppercaseString("istanbul", PFLocale("en_US")), "ISTANBUL");

  EXPECT_EQ(PFFoldedString("Straße"), PFFoldedString("STRASSE"));
  EXPECT_EQ(PFFoldedString("Résumé"), "résumé");
  EXPECT_EQ(PFFoldedString("Résumé", {.caseInsensitive = true, .diacriticInsensitive = true}), "resume");
  EXPECT_EQ(PFFoldedString("Résumé", {.caseInsensitive = false, .diacriticInsensitive = true}), "Resume");
  // Decomposed input folds to the same composed form.
  EXPECT_EQ(PFFoldedString("Re\u0301sume\u0301"), PFFoldedString("Résumé"));
}

TEST_F(PFStringServicesTest, GraphemesAreCountedAndCutWhole) {
  struct Case {
    const char* text;
    std::size_t count;
    const char* firstTwo;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"abc", 3, "ab"},
      {"e\u0301te\u0301", 3, "e\u0301t"},                       // combining accents
      {"\U0001F44D\U0001F3FDok", 3, "\U0001F44D\U0001F3FDo"},   // emoji with skin tone
      {"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA!", 3, "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA"},  // two flags
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467x", 2, "\U0001F468\u200D\U0001F469\u200D\U0001F467x"},  // family
      {"한국어", 3, "한국"},
      {"a\r\nb", 3, "a\r\n"},                                   // CR LF is one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PFGraphemeCount(c.text), c.count) << c.text;
    EXPECT_EQ(PFPrefixGraphemes(c.text, 2), c.firstTwo) << c.text;
  }
  EXPECT_EQ(PFPrefixGraphemes("short", 100), "short");
  EXPECT_EQ(PFPrefixGraphemes("abc", 0), "");
  // Invalid UTF-8 is read as a replacement character, not cut mid-sequence.
  EXPECT_EQ(PFGraphemeCount("a\xFF" "b"), 3u);
}

TEST_F(PFStringServicesTest, ContainsWholeCharacters) {
  struct Case {
    const char* haystack;
    const char* needle;
    bool found;
  } cases[] = {
      {"cabinet", "ab", true},
      {"cabinet", "AB", false},                 // case counts
      {"\u00E4be", "ab", false},               // accents count
      {"a\u0308be", "ab", false},              // also decomposed: the mark belongs to the "a"
      {"a\u0308be", "\u00E4b", true},         // canonically equivalent forms match
      {"\u00E4be", "a\u0308", true},
      {"q\u0301x", "q", false},                // no composed form: still one character
      {"na\u00EFve", "", true},
      {"", "a", false},
      {"\U0001F469\u200D\U0001F4BB!", "\U0001F469", false},  // part of an emoji sequence
  };
  for (const Case& c : cases)
    EXPECT_EQ(PFStringContainsCharacters(c.haystack, c.needle), c.found) << c.haystack << " / " << c.needle;
}

TEST_F(PFStringServicesTest, Trimming) {
  EXPECT_EQ(PFStringByTrimmingWhitespaceAndNewlines(" \t\n Ms. Ada \u00A0\r\n"), "Ms. Ada");
  EXPECT_EQ(PFStringByTrimmingWhitespaceAndNewlines("\u2003\u3000x y\u2028"), "x y");
  EXPECT_EQ(PFStringByTrimmingWhitespaceAndNewlines(" \n\t "), "");
  EXPECT_EQ(PFStringByTrimmingWhitespace(" \tline\n "), "line\n");
  EXPECT_EQ(PFStringByTrimmingWhitespace("\nline\t"), "\nline");
}

TEST_F(PFStringServicesTest, OutsideTextLosesHiddenControlsAndIsCutWhole) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::size_t maximum;
    std::string shown;
  };
  const Case cases[] = {
      {"Essay.pdf", 10, "Essay.pdf"},
      {"fdp.\u202Eexe", 20, "fdp.exe"},                                   // right-to-left override
      {"a\u202Ab\u202Bc\u202Cd\u202De\u2066f\u2067g\u2068h\u2069i", 20, "abcdefghi"},  // every embedding and isolate
      {"nul\0byte"s, 20, "nulbyte"},
      {"bell\a esc\x1B[2J del\x7F c1\u0085\u009B", 20, "bell esc del c1 "},  // C0, a whole escape, DEL, NEL becomes a space, CSI
      {"two\nlines\tand\r\ntabs", 30, "two lines and  tabs"},
      {"\u200F\u05E9\u05DC\u05D5\u05DD", 10, "\u05E9\u05DC\u05D5\u05DD"},  // right-to-left text stays, its mark goes
      {"abcdef", 4, "abc\u2026"},
      {"e\u0301e\u0301e\u0301", 2, "e\u0301\u2026"},                        // never splits a letter from its accent
      {"\U0001F44D\U0001F3FD\U0001F44D", 1, "\u2026"},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PFStringByCleaningOutsideText(c.text, c.maximum), c.shown) << c.text;
}

TEST_F(PFStringServicesTest, OutsideTextLosesFormatCharactersAndEscapesButKeepsWhatNamesNeed) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      // Invisible format characters of every kind go.
      {"Eve\u202Egnp.exe", "Evegnp.exe"},                           // the override that showed "essay.pdf" as ".exe"
      {"Ev\u200Ee\u200F\u061C", "Eve"},                             // left-to-right, right-to-left and Arabic letter marks
      {"\uFEFFA\u200Bd\u2060a", "Ada"},                             // byte-order mark, zero-width space, word joiner
      {"Eve\U000E0041\U000E0064\U000E007F", "Eve"},                 // tag characters
      {"\uFFF9ruby\uFFFAbase\uFFFB", "rubybase"},                   // interlinear annotations
      {"Jo\u00ADhn\u180E", "John"},                                 // soft hyphen, Mongolian vowel separator
      // Joiners stay only where they join something.
      {"\U0001F469\u200D\U0001F467", "\U0001F469\u200D\U0001F467"},  // a family
      {"\U0001F469\U0001F3FD\u200D\U0001F52C", "\U0001F469\U0001F3FD\u200D\U0001F52C"},  // skin tone, then a job
      {"\u2764\uFE0F\u200D\U0001F525", "\u2764\uFE0F\u200D\U0001F525"},  // after the emoji presentation selector
      {"Ev\u200De \U0001F469\u200D", "Eve \U0001F469"},               // between letters; with nothing to join
      {"\u200D\U0001F467", "\U0001F467"},
      {"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647", "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647"},  // Persian
      {"\u0915\u094D\u200D\u0937", "\u0915\u094D\u200D\u0937"},    // a Devanagari half form
      {"Ad\u200Cmin", "Admin"},
      // Terminal escape sequences go whole.
      {"Eve\x1B[31;1mRed\x1B[0m", "EveRed"},
      {"\x1B]0;pwned\aEve", "Eve"},                                  // a window title ended by BEL
      {"\x1B]8;;http://x.test\x1B\\link\x1B]8;;\x1B\\", "link"},   // a hyperlink ended by ESC backslash
      {"Eve\x1B]2;no end", "Eve"},
      {"a\u009B2Jb\u009D0;t\u009Cc", "abc"},                        // the C1 introducers
      {"a\x1B" "cb\x1B(Bd", "abd"},                                  // reset, a character set
      {"Eve\x1B", "Eve"},
      // What real names are made of stays.
      {"Zo\u00EB Ha\u0308nsel", "Zo\u00EB Ha\u0308nsel"},
      {"\u674E \u5C0F\u9F8D", "\u674E \u5C0F\u9F8D"},
      {"\u0645\u062D\u0645\u062F \u0639\u0644\u064A", "\u0645\u062D\u0645\u062F \u0639\u0644\u064A"},
      {"O'Brien-Smith", "O'Brien-Smith"},
  };
  for (const auto& c : cases) EXPECT_EQ(PFStringByCleaningOutsideText(c.text, 40), c.shown) << c.text;
}

TEST_F(PFStringServicesTest, OutsideTextOfMegabytesIsBounded) {
  // Hidden characters first, so a cut by bytes alone would keep nothing visible.
  const std::string flood = std::string(4 << 20, '\x01') + "tail";
  EXPECT_EQ(PFStringByCleaningOutsideText(flood, 8), "\u2026");
  const std::string title(8 << 20, 'x');
  const std::string shown = PFStringByCleaningOutsideText(title, 200);
  EXPECT_EQ(PFGraphemeCount(shown), 200u);
  EXPECT_EQ(shown, std::string(199, 'x') + "\u2026");
  // A cut through a multi-byte character leaves valid text.
  std::string accents;
  for (int i = 0; i < 100000; ++i) accents += "\u00E9";
  EXPECT_EQ(PFStringByCleaningOutsideText(accents, 3), "\u00E9\u00E9\u2026");
}
