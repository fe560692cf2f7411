/*
 * Registers small text tables and then looks texts up through the view-model library's functions,
 * checking plain keys, missing keys and tables, and plural forms chosen by a count. The tables are
 * registered before any test runs, and the expected texts below depend on their exact entries. A
 * last test checks that two logger accessors give the same object.
 */
#include <gtest/gtest.h>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "platform/foundation/PFBundle.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Selection", "Selection"}, {"Edit Class", "Edit Class"}, {"%@ and %@", "%1$@ and %2$@"}});
// In the second entry the count is argument 2, so the plural form must follow that argument and
// not the name before it.
LVM_LOCALIZED_PLURALS("Localizable", {{"%lu apps", {{"one", "%lu app"}, {"other", "%lu apps"}}},
                                      {"%1$@ shared %2$lu items", {{"one", "%1$@ shared %2$lu item"}, {"other", "%1$@ shared %2$lu items"}}}});
LVM_LOCALIZED_PLURALS("TextsTestPlural", {{"Selection", {{"one", "Selected Student"}, {"other", "Selected Students"}}}});
// The model library's table of the same name is not the view-model library's.
PF_LOCALIZED_TABLE("Localizable", {{"Only in the model library", "Model text"}});

namespace {

TEST(LVMLocalizedString, TextsComeFromTheLibrarysOwnTablesAndMissingKeysGiveTheKey) {
  EXPECT_EQ(LVMLocalizedString("Edit Class", "Title of the button that edits a class."), "Edit Class");
  EXPECT_EQ(LVMLocalizedString("No such text", "A comment takes no part"), "No such text");
  // This library's lookup does not fall back to the model library's table, so the key itself comes
  // back; the next line finds the text there.
  EXPECT_EQ(LVMLocalizedString("Only in the model library", ""), "Only in the model library");
  EXPECT_EQ(PFLocalizedString("Only in the model library"), "Model text");
  // No count is passed, and the "other" form is used.
  EXPECT_EQ(LVMLocalizedStringFromTable("Selection", "TextsTestPlural", ""), "Selected Students");
  EXPECT_EQ(LVMLocalizedStringFromTable("Selection", "NoSuchTable", ""), "Selection");
  ASSERT_NE(LVMBundle(), nullptr);
  EXPECT_EQ(LVMBundle(), LVMBundle());
}

TEST(LVMLocalizedString, CountedTextsTakeThePluralFormOfTheirCount) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // A count of 1 takes "one"; 0, 3 and 12 take "other". The last key is in no table, so it serves
  // as the format itself.
  const std::vector<Case> cases = {
      {LVMLocalizedStringsDictBridge("%lu apps", {1ul}), "1 app"},
      {LVMLocalizedStringsDictBridge("%lu apps", {0ul}), "0 apps"},
      {LVMLocalizedStringsDictBridge("%lu apps", {12ul}), "12 apps"},
      {LVMLocalizedStringsDictBridge("%1$@ shared %2$lu items", {"Ada", 1ul}), "Ada shared 1 item"},
      {LVMLocalizedStringsDictBridge("%1$@ shared %2$lu items", {"Ada", 3ul}), "Ada shared 3 items"},
      {LVMLocalizedStringsDictBridge("%@ and %@", {"Ada", "Alan"}), "Ada and Alan"},
      {LVMLocalizedStringsDictBridge("%lu unknown things", {2ul}), "2 unknown things"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(LVMLoggers, BothLayersShareOneGeneralLogger) {
  // Compares addresses, so two loggers with equal settings would not pass.
  EXPECT_EQ(&lvm_lessonaryGeneral(), &LSKLogGeneral());
  EXPECT_EQ(lvm_lessonaryGeneral().subsystem(), "com.vorel.lessonary");
  EXPECT_EQ(lvm_lessonaryGeneral().category(), "General");
}

}  // namespace
