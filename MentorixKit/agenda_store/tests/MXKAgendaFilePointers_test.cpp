/*
 * Builds agenda file pointers for a local package, a cloud query item and a bundled sample, and
 * checks the descriptor or the error each gives. The fixture installs a file system that does real
 * reads but whose document identifier, read failures and bookmark failures are switches. A test
 * flips a switch, builds a pointer and looks at the outcome. The switches stay as they were left
 * for the rest of the test, so a case that must fail for one reason only needs the earlier ones
 * put back first. Each test gets a new fixture, and with it the defaults.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "MentorixKit/agenda_store/MXKAgendaCloudFilePointer.h"
#include "MentorixKit/agenda_store/MXKAgendaFileNameAdditions.h"
#include "MentorixKit/agenda_store/MXKAgendaLocalFilePointer.h"
#include "MentorixKit/agenda_store/MXKAgendaSampleDataFilePointer.h"
#include "MentorixKit/agenda_store/tests/MXKAgendaStoreTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileMetadata.h"
#include "MentorixKit/core/files/MXKURLResources.h"
#include "MentorixKit/core/values/MXKStringAdditions.h"
#include "platform/foundation/PFURLResources.h"

namespace {

// Resource values as a test chooses them: a document identifier or none,
// for promised and present values alike.
class PointerTestFileSystem : public MXKCloudTestFileSystem {
 public:
  using MXKCloudTestFileSystem::MXKCloudTestFileSystem;
  std::shared_ptr<MXKURLResources> resourceValuesForKeysFromURL(const std::vector<std::string>& keys, const PFURL& url,
                                                                PFErrorRef* error) override {
    // The failure comes before the real read, so a test can fail the read of a package that does
    // exist.
    if (failReads) {
      PFSetError(error, PFError::posixError(EIO));
      return nullptr;
    }
    auto resources = MXKConcreteFileSystemPrimitives::resourceValuesForKeysFromURL(keys, url, error);
    if (!resources) return nullptr;
    auto values = resources->resources();
    // The identifier is overwritten or erased whatever the disk reported, so results do not depend
    // on whether the test machine's file system has document identifiers. The other values stay
    // those of the real file.
    if (documentIdentifier) values[PFURLDocumentIdentifierKey] = *documentIdentifier;
    else values.erase(PFURLDocumentIdentifierKey);
    return std::make_shared<MXKURLResources>(values);
  }
  std::shared_ptr<MXKURLResources> promisedResourceValuesForKeysFromURL(const std::vector<std::string>& keys,
                                                                        const PFURL& url, PFErrorRef* error) override {
    ++promisedReads;
    // Going through the override above makes failReads and documentIdentifier apply to promised
    // reads too; the counter alone tells the two entry points apart.
    return resourceValuesForKeysFromURL(keys, url, error);
  }
  std::optional<PFData> bookmarkDataForURLOptionsIncludingResourceValuesForKeys(
      const PFURL& url, unsigned options, const std::optional<std::vector<std::string>>& keys,
      PFErrorRef* error) override {
    if (failBookmarks) {
      PFSetError(error, PFError::posixError(EACCES));
      return std::nullopt;
    }
    // Bookmarks are otherwise really made, so the URL has to name something on disk.
    return MXKConcreteFileSystemPrimitives::bookmarkDataForURLOptionsIncludingResourceValuesForKeys(url, options, keys,
                                                                                                   error);
  }
  // The number shows up in pointer identifiers, as in "AgendaDocument-77". Empty means the key is
  // absent, not zero.
  std::optional<std::int64_t> documentIdentifier = 77;
  bool failReads = false;
  bool failBookmarks = false;
  int promisedReads = 0;
};

// A query item whose answers are plain fields. It has a date and a name from the start but no URL,
// so it is incomplete until a test gives it one.
class FakeMetadata : public MXKFileMetadata {
 public:
  std::optional<PFURL> url() const override { return url_; }
  std::optional<PFDate> lastModifiedDate() const override { return date_; }
  std::optional<std::string> displayName() const override { return name_; }
  std::optional<std::string> contentType() const override { return std::nullopt; }
  double downloadPercentage() const override { return percentage_; }
  bool isDownloading() const override { return downloading_; }
  bool isUploading() const override { return uploading_; }
  std::uint64_t size() const override { return 0; }
  MXKFileDownloadStatus downloadStatus() const override { return status_; }

  std::optional<PFURL> url_;
  std::optional<PFDate> date_ = PFDate(1000);
  std::optional<std::string> name_ = "Plan";
  double percentage_ = 42;
  bool downloading_ = false;
  bool uploading_ = false;
  MXKFileDownloadStatus status_ = MXKFileDownloadStatusCurrent;
};

class MXKAgendaFilePointersTest : public testing::Test {
 protected:
  MXKAgendaFilePointersTest() {
    // The members are built before this body runs, so fs is ready to install. Pointers are not
    // handed a file system; they reach it through these global primitives.
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, fs, nullptr, nullptr, nullptr));
  }
  PFURL package(const std::string& name) {
    const std::string path = testHome.path() + "/" + name;
    // An agenda is a folder. Creating one that is already there is no error, so a test may ask for
    // the same name twice.
    std::filesystem::create_directories(path);
    return PFURL::fileURLWithPath(path, true);
  }
  // Must stay declared before fs, whose initialiser reads this home's path.
  PFTestHome testHome;
  std::shared_ptr<PointerTestFileSystem> fs = std::make_shared<PointerTestFileSystem>(testHome.path() + "/home");
};

TEST_F(MXKAgendaFilePointersTest, LocalPointersNeedTheirResourcesAndMigrateOnlyFromALocalFolder) {
  const PFURL url = package("Plan.v2.lessonagenda");
  auto pointer = MXKAgendaLocalFilePointer::initWithURL(url, MXKAgendaLocationKindLocal, true);
  ASSERT_TRUE(pointer.ok()) << PFVerboseDescription(pointer.error());
  const auto& descriptor = *pointer.value()->descriptor();
  EXPECT_EQ(pointer.value()->identifier(), "AgendaDocument-77");
  // Only the last extension goes: "Plan.v2.lessonagenda" becomes "Plan.v2".
  EXPECT_EQ(descriptor.displayName(), "Plan.v2");
  EXPECT_EQ(descriptor.downloadStatus(), MXKAgendaDownloadStatusDownloaded);
  // The percentage is 0 although the status is downloaded, so for a local pointer the status tells
  // whether the file is here, not the percentage.
  EXPECT_EQ(descriptor.downloadPercentage(), 0.0);
  EXPECT_TRUE(descriptor.bookmark());
  EXPECT_TRUE(descriptor.canMigrateToCloud());
  EXPECT_EQ(pointer.value()->url(), url);

  // Migration needs both the local kind and the flag; each of these two lines changes one of them
  // and loses it.
  EXPECT_FALSE(MXKAgendaLocalFilePointer::initWithURL(url, MXKAgendaLocationKindNimbra, true).value()->descriptor()->canMigrateToCloud());
  EXPECT_FALSE(MXKAgendaLocalFilePointer::initWithURL(url, MXKAgendaLocationKindLocal, false).value()->descriptor()->canMigrateToCloud());

  fs->documentIdentifier.reset();
  auto unmarked = MXKAgendaLocalFilePointer::initWithURL(url, MXKAgendaLocationKindLocal, true);
  ASSERT_FALSE(unmarked.ok());
  EXPECT_TRUE(unmarked.error()->isErrorWithDomainCode(MXKErrorDomain, MXKErrorCodeFileMissingResources));
  // The identifier is put back first, so the next failure can only come from the read.
  fs->documentIdentifier = 77;
  fs->failReads = true;
  auto unreadable = MXKAgendaLocalFilePointer::initWithURL(url, MXKAgendaLocationKindLocal, true);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_TRUE(unreadable.error()->isErrorWithDomainCode(MXKErrorDomain, MXKErrorCodeFileMissingResources))
      << "the read's own error is not passed on";
}

TEST_F(MXKAgendaFilePointersTest, CloudPointersComeFromTheQueryItemWithTheirTransferState) {
  FakeMetadata item;
  // The package has to exist, since the resource values and the bookmark are read from it.
  item.url_ = package("Plan.lessonagenda");
  auto pointer = MXKAgendaCloudFilePointer::initWithMetadata(item);
  ASSERT_TRUE(pointer);
  EXPECT_GE(fs->promisedReads, 1) << "an item need not be downloaded";
  EXPECT_EQ(fs->starts, fs->stops) << "access is bracketed";
  const auto& descriptor = *pointer->descriptor();
  EXPECT_EQ(descriptor.identifier(), "AgendaDocument-77");
  EXPECT_EQ(descriptor.displayName(), "Plan");
  EXPECT_EQ(descriptor.lastModificationDate(), PFDate(1000));
  EXPECT_EQ(descriptor.locationKind(), MXKAgendaLocationKindNimbra);
  // The item's percentage passes through unscaled: 42 in, 42 out.
  EXPECT_EQ(descriptor.downloadPercentage(), 42);
  EXPECT_FALSE(descriptor.canMigrateToCloud());

  // The rows fix the precedence. Downloading wins over uploading, either one wins over the status,
  // and the status counts only when nothing is moving. So both flags with a current status give
  // downloading, and an unknown status with no flags gives 0.
  const struct {
    const char* what;
    bool downloading, uploading;
    MXKFileDownloadStatus status;
    std::int64_t expected;
  } statuses[] = {
      {"downloading and uploading", true, true, MXKFileDownloadStatusCurrent, MXKAgendaDownloadStatusDownloading},
      {"uploading", false, true, MXKFileDownloadStatusCurrent, MXKAgendaDownloadStatusUploading},
      {"current", false, false, MXKFileDownloadStatusCurrent, MXKAgendaDownloadStatusDownloaded},
      {"an older version here", false, false, MXKFileDownloadStatusDownloaded, MXKAgendaDownloadStatusDownloaded},
      {"not downloaded", false, false, MXKFileDownloadStatusNotDownloaded, MXKAgendaDownloadStatusNotDownloaded},
      {"no status", false, false, MXKFileDownloadStatusUnknown, 0},
  };
  // The last row leaves the item idle with an unknown status, and the cases below go on using it;
  // that status does not keep a pointer from being made.
  for (const auto& c : statuses) {
    item.downloading_ = c.downloading;
    item.uploading_ = c.uploading;
    item.status_ = c.status;
    EXPECT_EQ(MXKAgendaCloudFilePointer::downloadStatusForMetadata(item), c.expected) << c.what;
  }

  fs->failBookmarks = true;
  auto withoutBookmark = MXKAgendaCloudFilePointer::initWithMetadata(item);
  ASSERT_TRUE(withoutBookmark) << "a bookmark that cannot be made is left out";
  EXPECT_FALSE(withoutBookmark->descriptor()->bookmark());
  EXPECT_FALSE(MXKAgendaLocalFilePointer::initWithURL(*item.url_, MXKAgendaLocationKindLocal, true).ok())
      << "a local pointer needs its bookmark";
  fs->failBookmarks = false;

  // Each copy lacks just one value, so the refusal can be put down to that value.
  FakeMetadata noName = item;
  noName.name_.reset();
  EXPECT_FALSE(MXKAgendaCloudFilePointer::initWithMetadata(noName));
  FakeMetadata noDate = item;
  noDate.date_.reset();
  EXPECT_FALSE(MXKAgendaCloudFilePointer::initWithMetadata(noDate));
  FakeMetadata noURL;
  EXPECT_FALSE(MXKAgendaCloudFilePointer::initWithMetadata(noURL));
  fs->refuseAccess = true;
  EXPECT_FALSE(MXKAgendaCloudFilePointer::initWithMetadata(item)) << "no access, no pointer";
  fs->refuseAccess = false;
  fs->documentIdentifier.reset();
  EXPECT_FALSE(MXKAgendaCloudFilePointer::initWithMetadata(item));
}

TEST_F(MXKAgendaFilePointersTest, SamplePointersAreNamedByTheirFileAndDatedYesterdayMorning) {
  // With no document identifier a local pointer would fail; a sample takes its file name,
  // extension included, as its identifier instead.
  fs->documentIdentifier.reset();
  auto pointer = MXKAgendaSampleDataFilePointer::initWithURL(package("Intro.lessonagenda"));
  ASSERT_TRUE(pointer.ok()) << PFVerboseDescription(pointer.error());
  const auto& descriptor = *pointer.value()->descriptor();
  EXPECT_EQ(pointer.value()->identifier(), "Intro.lessonagenda");
  EXPECT_EQ(descriptor.displayName(), "Intro");
  EXPECT_EQ(descriptor.locationKind(), MXKAgendaLocationKindLocal);
  EXPECT_EQ(descriptor.downloadStatus(), MXKAgendaDownloadStatusDownloaded);
  EXPECT_EQ(descriptor.downloadPercentage(), 1.0);
  EXPECT_FALSE(descriptor.canMigrateToCloud());

  // The time is read once and handed in, so a run across midnight still compares against the same
  // day.
  const PFDate now = PFDate::now();
  const PFDate dated = MXKAgendaSampleDataFilePointer::sampleModificationDateForNow(now);
  const std::time_t nowSeconds = static_cast<std::time_t>(now.timeIntervalSince1970());
  const std::time_t datedSeconds = static_cast<std::time_t>(dated.timeIntervalSince1970());
  std::tm today{}, sample{};
  ASSERT_TRUE(::localtime_r(&nowSeconds, &today));
  ASSERT_TRUE(::localtime_r(&datedSeconds, &sample));
  EXPECT_EQ(sample.tm_hour, 9);
  EXPECT_EQ(sample.tm_min, 41);
  EXPECT_EQ(sample.tm_sec, 0);
  // Yesterday is found by the calendar, not by taking off 86400 seconds, because a day with a
  // clock change has 23 or 25 hours. mktime normalises the fields: on 1 March the day becomes 0,
  // which turns into the last day of February. Noon keeps clear of clock changes near midnight,
  // and -1 lets the library work out daylight time.
  std::tm dayBefore = today;
  dayBefore.tm_mday -= 1;
  dayBefore.tm_hour = 12;
  dayBefore.tm_isdst = -1;
  ::mktime(&dayBefore);
  EXPECT_EQ(sample.tm_mday, dayBefore.tm_mday);
  EXPECT_EQ(sample.tm_mon, dayBefore.tm_mon);
  EXPECT_EQ(sample.tm_year, dayBefore.tm_year);

  fs->failBookmarks = true;
  auto unbookmarked = MXKAgendaSampleDataFilePointer::initWithURL(package("Intro.lessonagenda"));
  ASSERT_FALSE(unbookmarked.ok()) << "no bookmark, no pointer";
  EXPECT_TRUE(unbookmarked.error()->isErrorWithDomainCode(PFPOSIXErrorDomain, EACCES)) << "the bookmark's own error";
}

TEST(MXKAgendaFileNameAdditions, PathExtensionsAndSanitisedNames) {
  EXPECT_EQ(mxk_deletingPathExtension("Plan.lessonagenda"), "Plan");
  EXPECT_EQ(mxk_deletingPathExtension("Plan.v2.lessonagenda"), "Plan.v2");
  EXPECT_EQ(mxk_deletingPathExtension("Plan"), "Plan");
  // A leading dot starts a name, not an extension.
  EXPECT_EQ(mxk_deletingPathExtension(".hidden"), ".hidden");
  EXPECT_EQ(mxk_stringBySanitizingFileNameWithReplacement("a/b:c", "-"), "a-b-c");
  // A newline is dropped, while a slash or a colon is swapped for the replacement.
  EXPECT_EQ(mxk_stringBySanitizingFileNameWithReplacement("two\nlines", "-"), "twolines");
}

}  // namespace
