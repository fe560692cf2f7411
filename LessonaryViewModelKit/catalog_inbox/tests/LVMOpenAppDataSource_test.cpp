/*
 * Checks how app rows are sorted, sectioned, filtered and found again by index path, and how a
 * list of recently opened apps is kept in user defaults. The first fixture hands rows, a list of
 * recents and an optional filter to the data source's constructor and then only queries it. The
 * second marks descriptors through a calculator and reads them back through a storage object over
 * the same defaults. That stored state outlives a single object, so it has to be cleared before
 * each test.
 */
#include <gtest/gtest.h>

#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMConcreteApplicationViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMConcreteOpenAppDataSource.h"
#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMRecentApplicationCalculator.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/core/collections/MXKIndexPathAdditions.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFUserDefaults.h"

namespace {

// Every call builds a new record and a new view model. Two calls with the same arguments therefore
// give rows with equal properties but different pointers, which the lookup checks use to show that
// matching goes by content.
LVMApplicationViewModelRef row(const std::string& name, const std::string& bundleIdentifier, std::uint64_t platform = 1) {
  return std::make_shared<LVMConcreteApplicationViewModel>(
      MXKApplication::initWithShortVersionString(bundleIdentifier, name, "1.0", nullptr, platform, std::nullopt));
}

// Reads through the source's own count and index accessors, so the order checked is the one a
// caller would see. The row is dereferenced unchecked: every index below the count must yield a
// row.
std::vector<std::string> names(const LVMOpenAppDataSource& source, std::size_t section) {
  std::vector<std::string> result;
  for (std::size_t i = 0; i < source.numberOfItemsForSection(section); ++i) {
    result.push_back(source.applicationAtIndexForSection(i, section)->name());
  }
  return result;
}

class LVMOpenAppDataSourceTest : public LSAAppTest {
 protected:
  LVMOpenAppDataSourceTest() : LSAAppTest(Daemon::fake) {}
  // The four rows are listed in exactly the reverse of the expected name order, so a source that
  // merely kept its input order would fail.
  LVMApplicationViewModelRef maths = row("Maths 10", "com.example.maths10");
  LVMApplicationViewModelRef maths2 = row("Maths 2", "com.example.maths2");
  LVMApplicationViewModelRef atlasB = row("Atlas", "com.example.b");
  LVMApplicationViewModelRef atlasA = row("atlas", "com.example.a");
  std::vector<LVMApplicationViewModelRef> all() const { return {maths, maths2, atlasB, atlasA}; }
};

}  // namespace

TEST_F(LVMOpenAppDataSourceTest, WithoutRecentsOneSectionOfAllAppsInNameOrder) {
  // A null filter means no search: the source then reports itself as unfiltered.
  LVMConcreteOpenAppDataSource source(all(), {}, nullptr);
  EXPECT_EQ(source.numberOfSections(), 1u);
  EXPECT_FALSE(source.isFiltered());
  EXPECT_TRUE(source.hasContent());
  EXPECT_EQ(source.sectionTitleForIndexPath(mxk_indexPathForItemInSection(0, 0)), "All Apps");
  // Same names sort by bundle identifier; numbers by value.
  EXPECT_EQ(names(source, 0), (std::vector<std::string>{"atlas", "Atlas", "Maths 2", "Maths 10"}));
  // Index paths are built item first, then section, so (3, 0) is the fourth row of the first
  // section.
  EXPECT_EQ(source.firstIndexPathForApplication(maths), mxk_indexPathForItemInSection(3, 0));
  EXPECT_EQ(source.firstIndexPathForApplication(row("Other", "com.example.other")), std::nullopt);
}

TEST_F(LVMOpenAppDataSourceTest, RecentsComeFirstAndAreFoundThere) {
  // The recents keep the order they are given in: Maths 10 stays before Atlas, although sorting by
  // name would swap them.
  LVMConcreteOpenAppDataSource source(all(), {maths, atlasB}, nullptr);
  ASSERT_EQ(source.numberOfSections(), 2u);
  EXPECT_EQ(source.sectionTitleForIndexPath(mxk_indexPathForItemInSection(0, 0)), "Recent Apps");
  EXPECT_EQ(source.sectionTitleForIndexPath(mxk_indexPathForItemInSection(0, 1)), "All Apps");
  EXPECT_EQ(names(source, 0), (std::vector<std::string>{"Maths 10", "Atlas"}));
  // Recent apps are repeated in the full list, which still has all four rows. A recent app thus
  // has two positions, and the lookup gives the earlier one: atlasB is at item 1 of section 0 as
  // well as item 1 of section 1.
  EXPECT_EQ(names(source, 1).size(), 4u);
  EXPECT_EQ(source.firstIndexPathForApplication(atlasB), mxk_indexPathForItemInSection(1, 0));
  // A row that is not recent is found in its own section, the second.
  EXPECT_EQ(source.firstIndexPathForApplication(maths2), mxk_indexPathForItemInSection(2, 1));
  // A row of another record with the same properties is the same row.
  EXPECT_EQ(source.firstIndexPathForApplication(row("Maths 2", "com.example.maths2")),
            mxk_indexPathForItemInSection(2, 1));
  EXPECT_EQ(source.applicationAtIndexPath(mxk_indexPathForItemInSection(1, 0)), atlasB);
  // A stale index gives no row rather than reading past the section.
  EXPECT_EQ(source.applicationAtIndexForSection(2, 0), nullptr);
  // Section 1 holds items 0 to 3, so 4 is the first index past its end.
  EXPECT_EQ(source.applicationAtIndexPath(mxk_indexPathForItemInSection(4, 1)), nullptr);
  EXPECT_EQ(source.applicationAtIndexPath(PFIndexPath{0}), nullptr);
}

TEST_F(LVMOpenAppDataSourceTest, ASearchShowsOnlyMatchingRowsAndNoRecents) {
  // The inner lambda copies the term, because the string passed in is gone by the time the source
  // applies the filter. The match is case-sensitive.
  auto matching = [](const std::string& term) {
    return [term](LVMApplicationViewModel& r) { return r.name().find(term) != std::string::npos; };
  };
  LVMConcreteOpenAppDataSource source(all(), {maths}, matching("Maths"));
  EXPECT_EQ(source.numberOfSections(), 1u);
  EXPECT_TRUE(source.isFiltered());
  EXPECT_EQ(source.sectionTitleForIndexPath(mxk_indexPathForItemInSection(0, 0)), "Apps");
  EXPECT_EQ(names(source, 0), (std::vector<std::string>{"Maths 2", "Maths 10"}));
  // Positions count within the filtered rows: Maths 10 is item 1 here but item 3 in the full list.
  EXPECT_EQ(source.firstIndexPathForApplication(maths), mxk_indexPathForItemInSection(1, 0));

  LVMConcreteOpenAppDataSource none(all(), {maths}, matching("Zoo"));
  EXPECT_FALSE(none.hasContent());
  EXPECT_EQ(none.numberOfItemsForSection(0), 0u);
  LVMConcreteOpenAppDataSource empty;
  EXPECT_FALSE(empty.hasContent());
  EXPECT_EQ(empty.numberOfSections(), 1u);
}

TEST_F(LVMOpenAppDataSourceTest, RowsWrapTheirRecordAndEqualRowsHashAlike) {
  auto record = MXKApplication::initWithShortVersionString("com.example.a", "A", "1.0", nullptr, 2, std::nullopt);
  auto a = std::make_shared<LVMConcreteApplicationViewModel>(record);
  auto same = std::make_shared<LVMConcreteApplicationViewModel>(record);
  EXPECT_TRUE(a->containsIdenticalBackingApplicationAsObject(*same));
  EXPECT_TRUE(a->isEqualToRow(*same));
  EXPECT_EQ(a->hash(), same->hash());
  EXPECT_FALSE(a->isEqualToRow(*row("A", "com.example.a", 1)));  // another platform
  EXPECT_EQ(a->title(), "A");
  EXPECT_FALSE(a->url());
  // The placeholder is still in the string; the caller has to fill in the title.
  EXPECT_EQ(a->formatString(), "Open %@ on this Deskon");
  EXPECT_FALSE(a->iconRequiresBorder());
  EXPECT_EQ(a->icon(), nullptr);
}

class LVMRecentApplicationsTest : public LSAAppTest {
 protected:
  // Members are initialised before the constructor body runs, so defaults is usable here although
  // it is declared further down.
  LVMRecentApplicationsTest() : LSAAppTest(Daemon::fake) {
    // The binary's tests share one home: each starts from an empty list.
    EXPECT_TRUE(defaults->removeObjectForKey("MXKRecentAppDescriptors"));
    // The older key is cleared too, because reading the list takes over whatever is stored under
    // it.
    EXPECT_TRUE(defaults->removeObjectForKey("LSRecentBundleIdentifiers"));
  }
  std::shared_ptr<PFUserDefaults> defaults = std::make_shared<PFUserDefaults>("lvm.test.recents");
  static MXKApplicationDescriptorRef descriptor(const std::string& bundleIdentifier, std::uint64_t platform = 1) {
    return MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(bundleIdentifier, platform);
  }
  // Uses a fresh storage object each time, so the result comes from the defaults and not from
  // anything a calculator holds. Each string is the platform, a hyphen and the bundle identifier,
  // such as "2-a".
  std::vector<std::string> stored() const {
    std::vector<std::string> result;
    for (const auto& d : LVMRecentApplicationStorage(defaults).descriptors()) result.push_back(d->stringValue());
    return result;
  }
};

TEST_F(LVMRecentApplicationsTest, MarkingMovesToTheFrontAndDropsTheOldestPastTheMaximum) {
  LVMRecentApplicationCalculator calculator(3, LVMRecentApplicationStorage(defaults));
  calculator.markDescriptorAsRecent(descriptor("a"));
  calculator.markDescriptorAsRecent(descriptor("b"));
  calculator.markDescriptorAsRecent(descriptor("b"));
  EXPECT_EQ(stored(), (std::vector<std::string>{"1-b", "1-a"}));
  calculator.markDescriptorAsRecent(descriptor("a", 2));  // another platform is another app
  // The list was 2-a, 1-b, 1-a. Marking 1-a again moves it from the back to the front, so the
  // count stays at three and nothing is dropped.
  calculator.markDescriptorAsRecent(descriptor("a"));
  EXPECT_EQ(stored(), (std::vector<std::string>{"1-a", "2-a", "1-b"}));
  // A fourth entry exceeds the maximum of 3, so the last one, 1-b, falls off.
  calculator.markDescriptorAsRecent(descriptor("c"));
  EXPECT_EQ(stored(), (std::vector<std::string>{"1-c", "1-a", "2-a"}));
  EXPECT_EQ(*defaults->arrayForKey("MXKRecentAppDescriptors"), (PFValue::Array{"1-c", "1-a", "2-a"}));
  EXPECT_EQ(LVMRecentApplicationCalculator().maximumRecentCount(), 10u);
}

TEST_F(LVMRecentApplicationsTest, RecentRowsFollowStoredOrderAndSkipAppsNotPresent) {
  LVMRecentApplicationCalculator calculator(10, LVMRecentApplicationStorage(defaults));
  // Marking puts each app in front of the previous one, so the stored order is a, b, gone.
  for (const char* id : {"gone", "b", "a"}) calculator.markDescriptorAsRecent(descriptor(id));
  auto a = row("A", "a"), b = row("B", "b");
  LVMRecentApplicationCalculator::RowsByDescriptor rows{{descriptor("a"), a}, {descriptor("b"), b}};
  EXPECT_EQ(calculator.recentApplicationsInApplicationsByDescriptor(rows), (std::vector<LVMApplicationViewModelRef>{a, b}));
  EXPECT_EQ(calculator.recentApplicationDescriptors().size(), 3u);  // the missing one stays stored
}

TEST_F(LVMRecentApplicationsTest, StoredFormsMigrateAndBadEntriesReadAsAbsent) {
  ASSERT_TRUE(defaults->setObjectForKey(PFValue::array({"com.x", 5, "com.y"}), "LSRecentBundleIdentifiers"));
  // The older list replaces this entry instead of being merged with it: 2-old is absent from the
  // result below.
  ASSERT_TRUE(defaults->setObjectForKey(PFValue::array({"2-old"}), "MXKRecentAppDescriptors"));
  // Reading is what triggers the migration. Bare identifiers get platform 1, the number 5 is
  // skipped, and the older key is then gone.
  EXPECT_EQ(stored(), (std::vector<std::string>{"1-com.x", "1-com.y"}));
  EXPECT_FALSE(defaults->arrayForKey("LSRecentBundleIdentifiers"));

  // Only the last entry is a string with a platform and a hyphen; the other two are skipped
  // without losing it.
  ASSERT_TRUE(defaults->setObjectForKey(PFValue::array({"nohyphen", 3, "2-com.z"}), "MXKRecentAppDescriptors"));
  EXPECT_EQ(stored(), (std::vector<std::string>{"2-com.z"}));
  ASSERT_TRUE(defaults->setObjectForKey(PFValue("not a list"), "MXKRecentAppDescriptors"));
  EXPECT_TRUE(stored().empty());

  // Storing an empty list removes the key instead of leaving an empty array behind.
  LVMRecentApplicationStorage(defaults).setDescriptors({});
  EXPECT_FALSE(defaults->dictionaryRepresentation().contains("MXKRecentAppDescriptors"));
}
