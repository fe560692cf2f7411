/*
 * Checks how typed preferences are written to and read from a defaults store: what persists, what
 * counts as empty, and when a write is skipped. The fixture installs test primitives over one
 * named suite, and each test then makes an LVMPreferences on top of them. Installing new
 * primitives over the same suite plays the part of a relaunch, while a separate defaults object
 * shows the raw stored value. Primitives have to be installed before the preferences that use them
 * are made.
 */
#include "LessonaryViewModelKit/foundation/preferences/LVMPreferences.h"

#include <gtest/gtest.h>

#include "LessonaryViewModelKit/foundation/tests/LVMFoundationTestPrimitives.h"
#include "platform/foundation/PFAttributedString.h"
#include "platform/foundation/PFData.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"

namespace {

// Names the suite for both the primitives and stored(), so the two look at the same entries.
constexpr const char* kSuite = "LVMPreferencesTest";

// Each set-up makes new primitives over the same suite file, as a new launch of the app would.
class LVMPreferencesTest : public ::testing::Test {
 protected:
  // The suite keeps its entries from one test to the next, so each known key is removed by storing
  // a null value. A new preference needs its key in this list, or a test could start with a value
  // left by another.
  void SetUp() override {
    setUpAgain();
    for (const char* key : {"homeSidebarSelection", "homeSidebarWidth", "allowsAgendaEviction",
                            "agendaEditorPathsByWindowPersistentIdentifier", "agendaBrowserSortDescriptor",
                            "agendaBrowserViewMode"})
      ASSERT_TRUE(primitives->defaults()->setObjectForKey(PFValue(), key));
  }
  void setUpAgain() {
    // The same flags object is handed to each new set of primitives, so a device setting carries
    // over a simulated relaunch.
    primitives = std::make_shared<LVMTestPrimitives>(kSuite, flags);
    MXK::setUpWithPrimitives(primitives);
  }
  // Opens the suite through a defaults object of its own, so the answer is what reached the store
  // and not what a preference remembers.
  PFValue stored(const char* key) { return std::make_shared<PFUserDefaults>(kSuite)->objectForKey(key); }

  std::shared_ptr<LVMTestPlatformFlags> flags = std::make_shared<LVMTestPlatformFlags>();
  std::shared_ptr<LVMTestPrimitives> primitives;
};

TEST_F(LVMPreferencesTest, EveryPreferencePersistsAcrossSetUpsOverOneFile) {
  {
    // The inner scope ends this object before the second set-up, so the values read later can't
    // come from it.
    LVMPreferences preferences;
    EXPECT_FALSE(preferences.homeSidebarSelection()->value());
    EXPECT_FALSE(preferences.homeSidebarWidth()->value());
    EXPECT_FALSE(preferences.allowsAgendaEviction()->value());
    EXPECT_FALSE(preferences.agendaEditorPathsByWindowPersistentIdentifier()->value());
    EXPECT_FALSE(preferences.agendaBrowserSortDescriptor()->value());
    EXPECT_FALSE(preferences.agendaBrowserViewMode()->value());

    preferences.homeSidebarSelection()->setValue(LVMHomeSidebarItemID::agendas);
    preferences.homeSidebarWidth()->setValue(240.0);
    preferences.allowsAgendaEviction()->setValue(true);
    preferences.agendaEditorPathsByWindowPersistentIdentifier()->setValue(
        LVMPreferences::Paths{{"window-1", "/Documents/Lessonary/Fractions.lessonagenda"}});
    preferences.agendaBrowserSortDescriptor()->setValue(
        LVMStoredSortDescriptor::descriptorWithKeyAscending(LVMStoredSortDescriptor::DisplayNameKey, false));
    preferences.agendaBrowserViewMode()->setValue(LVMAgendaBrowserViewMode::list);
  }
  // The stored forms matter as much as the round trip: the sidebar item is kept as a string and
  // the view mode as a number, list being 1. Changing either would make values already on disk
  // unreadable.
  EXPECT_EQ(stored("homeSidebarSelection"), PFValue("agendas"));
  EXPECT_EQ(stored("agendaBrowserViewMode"), PFValue(1));

  setUpAgain();
  LVMPreferences preferences;
  EXPECT_EQ(preferences.homeSidebarSelection()->value(), LVMHomeSidebarItemID::agendas);
  EXPECT_EQ(preferences.homeSidebarWidth()->value(), 240.0);
  EXPECT_EQ(preferences.allowsAgendaEviction()->value(), true);
  EXPECT_EQ(preferences.agendaEditorPathsByWindowPersistentIdentifier()->value(),
            (LVMPreferences::Paths{{"window-1", "/Documents/Lessonary/Fractions.lessonagenda"}}));
  auto sort = preferences.agendaBrowserSortDescriptor()->value();
  ASSERT_TRUE(sort);
  EXPECT_EQ(sort->key(), "displayName");
  EXPECT_FALSE(sort->ascending());
  EXPECT_EQ(preferences.agendaBrowserViewMode()->value(), LVMAgendaBrowserViewMode::list);

  // Empty removes the key.
  preferences.allowsAgendaEviction()->setValue(std::nullopt);
  EXPECT_TRUE(stored("allowsAgendaEviction").isNull());
}

TEST_F(LVMPreferencesTest, GarbageUnderAKeyReadsAsEmptyAndStaysUntilWritten) {
  auto defaults = primitives->defaults();
  PFData archiveLike;  // a keyed archive naming some other class, or any bytes at all
  // char may be signed, so each byte is cast to keep its bit pattern, including those above 0x7f.
  for (char c : std::string("bplist00\xd4\x01\x02\x03\x04NSKeyedArchiver")) archiveLike.push_back(static_cast<std::uint8_t>(c));
  struct Garbage {
    const char* key;
    PFValue value;
  };
  // Each row breaks one rule of its key. Types are strict in both directions: the number 1 is no
  // boolean for the eviction flag, and true is no number for the view mode. Values are checked
  // too: 7 and 1.5 name no view mode and -5 is no width. A sort dictionary is refused as a whole
  // for an unlisted key, a numeric "ascending" or an extra "selector" entry.
  const std::vector<Garbage> garbage = {
      {"homeSidebarSelection", PFValue("classes")},
      {"homeSidebarSelection", PFValue(1)},
      {"homeSidebarWidth", PFValue("240")},
      {"homeSidebarWidth", PFValue(-5.0)},
      {"allowsAgendaEviction", PFValue(1)},
      {"agendaEditorPathsByWindowPersistentIdentifier", PFValue(PFValue::Dictionary{{"window-1", PFValue(3)}})},
      {"agendaEditorPathsByWindowPersistentIdentifier", PFValue("window-1")},
      {"agendaBrowserSortDescriptor", PFValue(archiveLike)},
      {"agendaBrowserSortDescriptor", PFValue(*kxt_archivedDataWithRootObject(PFValue(std::make_shared<PFAttributedString>("x"))))},
      {"agendaBrowserSortDescriptor", PFValue(PFValue::Dictionary{{"key", PFValue("description")}, {"ascending", PFValue(true)}})},
      {"agendaBrowserSortDescriptor", PFValue(PFValue::Dictionary{{"key", PFValue("displayName")}, {"ascending", PFValue(1)}})},
      {"agendaBrowserSortDescriptor",
       PFValue(PFValue::Dictionary{{"key", PFValue("displayName")}, {"ascending", PFValue(true)}, {"selector", PFValue("compare:")}})},
      {"agendaBrowserViewMode", PFValue(7)},
      {"agendaBrowserViewMode", PFValue(1.5)},
      {"agendaBrowserViewMode", PFValue(true)},
  };
  for (const Garbage& g : garbage) {
    ASSERT_TRUE(defaults->setObjectForKey(g.value, g.key));
    // The bad value is in the store before the new primitives and preferences exist, as it would
    // be at a launch.
    setUpAgain();
    LVMPreferences preferences;
    // All six preferences are read, not just the one under test, so a bad entry may not show up
    // under another key either. This works because the other five keys are unset.
    const bool empty = !preferences.homeSidebarSelection()->value() && !preferences.homeSidebarWidth()->value() &&
                       !preferences.allowsAgendaEviction()->value() &&
                       !preferences.agendaEditorPathsByWindowPersistentIdentifier()->value() &&
                       !preferences.agendaBrowserSortDescriptor()->value() && !preferences.agendaBrowserViewMode()->value();
    EXPECT_TRUE(empty) << g.key << " = " << g.value.description();
    EXPECT_EQ(stored(g.key), g.value) << g.key;  // left as it was
    // Removes the row's value so that the next one starts with every key unset.
    ASSERT_TRUE(primitives->defaults()->setObjectForKey(PFValue(), g.key));
  }
}

TEST_F(LVMPreferencesTest, UnchangedValuesAreNotWrittenAgain) {
  LVMPreferences preferences;
  // The counter is compared with this baseline because the set-up may already have written through
  // the same primitives.
  const int before = primitives->writes();
  preferences.allowsAgendaEviction()->setValue(std::nullopt);  // unset stays unset
  EXPECT_EQ(primitives->writes(), before);
  preferences.agendaBrowserViewMode()->setValue(LVMAgendaBrowserViewMode::grid);
  preferences.agendaBrowserViewMode()->setValue(LVMAgendaBrowserViewMode::grid);
  preferences.homeSidebarSelection()->setValue(LVMHomeSidebarItemID::courses);
  preferences.homeSidebarSelection()->setValue(LVMHomeSidebarItemID::courses);
  auto byDate = LVMStoredSortDescriptor::descriptorWithKeyAscending("lastModificationDate", false);
  preferences.agendaBrowserSortDescriptor()->setValue(byDate);
  preferences.agendaBrowserSortDescriptor()->setValue(byDate);
  // Three keys are each set twice to the same value, and only the first of each pair reaches the
  // store: 3 writes, not 6.
  EXPECT_EQ(primitives->writes(), before + 3);
  // Grid is stored as 0, so a zero is a real choice and must not be taken for an unset key.
  EXPECT_EQ(stored("agendaBrowserViewMode"), PFValue(0));
  EXPECT_EQ(stored("homeSidebarSelection"), PFValue("courses"));
  // Removing an entry that exists counts as a write, unlike the removal of an unset one at the
  // start.
  preferences.agendaBrowserViewMode()->setValue(std::nullopt);  // a set key is removed
  EXPECT_EQ(primitives->writes(), before + 4);
  EXPECT_TRUE(stored("agendaBrowserViewMode").isNull());
}

TEST_F(LVMPreferencesTest, SidebarWidthIsKeptOnlyOnTheDesktopAndOnlyWhenPositive) {
  LVMPreferences preferences;
  preferences.homeSidebarWidth()->setValue(240.0);
  // Neither a negative width nor zero replaces the stored 240, and neither clears it.
  preferences.homeSidebarWidth()->setValue(-5.0);
  preferences.homeSidebarWidth()->setValue(0.0);
  EXPECT_EQ(stored("homeSidebarWidth"), PFValue(240.0));
  EXPECT_EQ(preferences.homeSidebarWidth()->value(), 240.0);

  // The primitives hold this same flags object, so the existing preferences see the change without
  // a new set-up. On a tablet the stored 240 reads as empty and a new 300 is dropped, but the
  // entry itself stays until it is removed.
  flags->setTablet(true);  // read anew at each access
  EXPECT_FALSE(preferences.homeSidebarWidth()->value());
  preferences.homeSidebarWidth()->setValue(300.0);
  EXPECT_EQ(stored("homeSidebarWidth"), PFValue(240.0));
  preferences.homeSidebarWidth()->setValue(std::nullopt);  // empty still removes the key
  EXPECT_TRUE(stored("homeSidebarWidth").isNull());
}

// Needs no fixture, since descriptors are made and parsed without touching a store.
TEST(LVMStoredSortDescriptor, OnlyListedKeysAreDescriptors) {
  EXPECT_TRUE(LVMStoredSortDescriptor::descriptorWithKeyAscending("lastModificationDate", false));
  EXPECT_TRUE(LVMStoredSortDescriptor::descriptorWithKeyAscending("displayName", true));
  EXPECT_FALSE(LVMStoredSortDescriptor::descriptorWithKeyAscending("fileURL.path", true));
  EXPECT_FALSE(LVMStoredSortDescriptor::descriptorWithKeyAscending("", true));
  // The dereference relies on "displayName" being accepted, as checked above.
  auto descriptor = *LVMStoredSortDescriptor::descriptorWithKeyAscending("displayName", true);
  // Parsing gives an optional, and an empty one does not equal a descriptor, so this covers both a
  // refused property list and one that comes back altered.
  EXPECT_EQ(LVMStoredSortDescriptor::descriptorWithPropertyListValue(descriptor.propertyListValue()), descriptor);
}

}  // namespace
