/*
 * Runs the concrete file system primitives on real files below a test home and checks both the
 * results and what is left on disk. The fixture turns relative names into paths and URLs in that
 * home. Batch completions, metadata queries, account changes and dispatch sources report through
 * the main loop, so those tests run the loop until an expected state appears and do not sleep.
 * Direct calls are judged by their return value and, on failure, by the domain and code of the
 * error they hand back.
 */
#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"

#include <gtest/gtest.h>

#include "MentorixKit/core/files/MXKConcreteFileDescriptor.h"
#include "MentorixKit/core/files/MXKFileAccessIntent.h"
#include "MentorixKit/core/files/MXKFileActionPair.h"
#include "MentorixKit/core/files/MXKFileMetadata.h"
#include "MentorixKit/core/files/MXKFileMetadataQuery.h"
#include "MentorixKit/core/files/MXKFileMetadataQueryCriteria.h"
#include "MentorixKit/core/files/MXKNimbraDrive.h"
#include "MentorixKit/core/files/MXKURLResources.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFURLResources.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// GoogleTest builds a new fixture for each test, so files from one test are not carried into the
// next through it. home is declared before fs, so it is set up first and torn down last.
class ConcreteFileSystem : public testing::Test {
 protected:
  PFTestHome home;
  std::shared_ptr<MXKConcreteFileSystemPrimitives> fs = std::make_shared<MXKConcreteFileSystemPrimitives>();
  PFFileManager& fm = PFFileManager::defaultManager();

  std::string path(const std::string& relative) const { return PFPathByAppendingComponent(home.path(), relative); }
  PFURL url(const std::string& relative) const { return PFURL::fileURLWithPath(path(relative)); }
  // Creates missing parent folders first, so tests can name nested files directly. A failed ASSERT
  // here only leaves this helper; the calling test carries on.
  void write(const std::string& relative, const std::string& text) {
    ASSERT_TRUE(fm.createDirectoryAtPath(PFPathByDeletingLastPathComponent(path(relative)), true));
    ASSERT_TRUE(fm.writeDataAtomically(PFDataFromString(text), path(relative)));
  }
  std::string read(const std::string& relative) {
    auto data = fm.contentsAtPath(path(relative));
    // A marker for a missing file keeps it distinct from an empty one and gives a readable
    // mismatch in comparisons.
    return data ? PFStringFromData(*data) : std::string("<missing>");
  }
  // Runs a batch and waits for its completion on the main loop.
  PFErrorRef complete(const std::function<void(MXKFileSystemPrimitives::Completion)>& start) {
    bool done = false;
    bool onMain = false;
    PFErrorRef result;
    start([&](PFErrorRef error) {
      done = true;
      // Recorded inside the callback, because the check further down always runs on the test's own
      // thread and could not tell where the completion ran.
      onMain = PFIsMainThread();
      result = error;
    });
    EXPECT_FALSE(done) << "completion must not run before the call returns";
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return done; }));
    EXPECT_TRUE(onMain);
    return result;
  }
  // Gives null for no error and for any error other than a partial failure, so a test can tell a
  // batch that failed in part from one that failed in another way. The dictionary maps the source
  // URL's absolute string to that item's error. The pointer is borrowed, so keep the error alive
  // while reading it.
  static const PFValue::Dictionary* partialErrors(const PFErrorRef& error) {
    if (!error || !error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorPartialFailure)) return nullptr;
    return error->userInfoValue(LSKPartialErrorsByItemIdentifierKey).dictionaryValue();
  }
};

TEST_F(ConcreteFileSystem, CoordinatedMoveReportsEachFailedPairAndCarriesOnWithTheRest) {
  // src/b.txt is left out on purpose. Pairs a and c can move, b has no source and d has an
  // occupied destination.
  write("src/a.txt", "a");
  write("src/c.txt", "c");
  write("src/d.txt", "d");
  write("dst/d.txt", "kept");  // an existing destination is never replaced
  ASSERT_TRUE(fm.createDirectoryAtPath(path("dst"), true));
  std::vector<MXKFileSystemPrimitives::PairRef> pairs = {
      std::make_shared<MXKFileActionPair>(url("src/a.txt"), url("dst/a.txt")),
      std::make_shared<MXKFileActionPair>(url("src/b.txt"), url("dst/b.txt")),  // no such source
      std::make_shared<MXKFileActionPair>(url("src/c.txt"), url("dst/c.txt")),
      std::make_shared<MXKFileActionPair>(url("src/d.txt"), url("dst/d.txt")),
  };
  PFErrorRef error = complete([&](auto done) { fs->coordinateMoveWithActionPairsCompletion(pairs, done); });

  const PFValue::Dictionary* failures = partialErrors(error);
  ASSERT_NE(failures, nullptr) << PFVerboseDescription(error, "no error");
  ASSERT_EQ(failures->size(), 2u);
  auto missing = (*failures).at(url("src/b.txt").absoluteString()).objectAs<PFError>();
  auto exists = (*failures).at(url("src/d.txt").absoluteString()).objectAs<PFError>();
  ASSERT_TRUE(missing && exists);
  EXPECT_TRUE(MXKConcreteFileSystemPrimitives::isNoSuchFileError(missing)) << missing->verboseDescription();
  EXPECT_TRUE(exists->isErrorWithDomainCode(PFCocoaErrorDomain, MXKFileWriteFileExistsError));
  EXPECT_EQ(read("dst/a.txt"), "a");
  // c comes after the failing b in the batch, so its arrival shows that a failure does not stop
  // later pairs.
  EXPECT_EQ(read("dst/c.txt"), "c");
  EXPECT_EQ(read("dst/d.txt"), "kept");
  // A refused move must leave its source in place, or the content would be lost.
  EXPECT_EQ(read("src/d.txt"), "d");
  EXPECT_FALSE(fm.fileExistsAtPath(path("src/a.txt")));
}

TEST_F(ConcreteFileSystem, CoordinatedCopyAndRemoval) {
  write("src/a.txt", "a");
  write("dst/b.txt", "old");
  write("src/b.txt", "new");
  // Pair a has a free destination, while pair b meets an existing file. Only b may appear among
  // the failures, and its destination keeps the old text.
  PFErrorRef copyError = complete([&](auto done) {
    fs->coordinateCopyWithActionPairsCompletion(
        {std::make_shared<MXKFileActionPair>(url("src/a.txt"), url("dst/a.txt")),
         std::make_shared<MXKFileActionPair>(url("src/b.txt"), url("dst/b.txt"))},
        done);
  });
  ASSERT_NE(partialErrors(copyError), nullptr);
  EXPECT_EQ(partialErrors(copyError)->size(), 1u);
  EXPECT_TRUE(partialErrors(copyError)->count(url("src/b.txt").absoluteString()));
  EXPECT_EQ(read("dst/a.txt"), "a");
  EXPECT_EQ(read("dst/b.txt"), "old");
  // The source is still there, which is what sets this apart from the move.
  EXPECT_EQ(read("src/a.txt"), "a");

  // A missing item counts as removed; a full success completes with nothing.
  PFErrorRef removeError =
      complete([&](auto done) { fs->removeCoordinatedItemsAtURLsCompletion({url("dst/a.txt"), url("gone")}, done); });
  EXPECT_EQ(removeError, nullptr);
  EXPECT_FALSE(fm.fileExistsAtPath(path("dst/a.txt")));
}

TEST_F(ConcreteFileSystem, PlainOperationsReportFileErrors) {
  PFErrorRef error;
  // Removing something that does not exist is a success and leaves the error unset, so callers
  // need no existence check first.
  EXPECT_TRUE(fs->removeItemAtURL(url("nothing-here"), &error));
  EXPECT_EQ(error, nullptr);

  write("a.txt", "a");
  write("b.txt", "b");
  EXPECT_FALSE(fs->copyItemAtURLToURL(url("a.txt"), url("b.txt"), &error));
  EXPECT_TRUE(error->isErrorWithDomainCode(PFCocoaErrorDomain, MXKFileWriteFileExistsError));
  EXPECT_EQ(read("b.txt"), "b");

  // The same target is written twice with different options. Without overwriting, the call fails
  // and reports that the file exists; with the atomic option it replaces the content, so b.txt
  // goes from "b" to "x".
  EXPECT_FALSE(fs->writeDataToURLOptions(PFDataFromString("x"), url("b.txt"), MXKDataWritingWithoutOverwriting, &error));
  EXPECT_TRUE(error->isErrorWithDomainCode(PFCocoaErrorDomain, MXKFileWriteFileExistsError));
  EXPECT_TRUE(fs->writeDataToURLOptions(PFDataFromString("x"), url("b.txt"), MXKDataWritingAtomic, &error));
  EXPECT_EQ(read("b.txt"), "x");

  EXPECT_FALSE(fs->dataWithContentsOfURL(url("missing.txt"), &error));
  // Reading a missing file has its own code, distinct from the write error above, so callers can
  // tell the two cases apart.
  EXPECT_TRUE(error->isErrorWithDomainCode(PFCocoaErrorDomain, MXKFileReadNoSuchFileError));
}

TEST_F(ConcreteFileSystem, DirectoryContainsOnlyItemsStrictlyInside) {
  write("folder/inner/file.txt", "x");
  write("other/file.txt", "x");
  // The folder itself does not count as inside. The last case begins with the folder's path as
  // text but resolves to other/file.txt, so comparing unresolved prefixes would wrongly accept it.
  struct Case {
    const char* directory;
    const char* item;
    bool contains;
  } cases[] = {
      {"folder", "folder/inner/file.txt", true},
      {"folder", "folder/inner", true},
      {"folder", "folder", false},
      {"folder", "other/file.txt", false},
      {"folder", "folder/../other/file.txt", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fs->directoryAtURLContainsItemAtURL(url(c.directory), url(c.item)), c.contains)
        << c.directory << " / " << c.item;
}

TEST_F(ConcreteFileSystem, BookmarkFollowsARenamedItemAndSaysItIsStale) {
  write("Docs/Report.txt", "r");
  PFErrorRef error;
  // The name is stored inside the bookmark along with the reference, which is what lets it be read
  // back further down without resolving the bookmark.
  auto bookmark = fs->bookmarkDataForURLOptionsIncludingResourceValuesForKeys(url("Docs/Report.txt"), 0,
                                                                             std::vector<std::string>{PFURLNameKey}, &error);
  ASSERT_TRUE(bookmark) << error->verboseDescription();

  // Starts as true so that the false expected below can only come from the call.
  bool stale = true;
  auto resolved = fs->URLFromBookmarkDataOptionsIsStale(*bookmark, 0, &stale, &error);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->path(), path("Docs/Report.txt"));
  EXPECT_FALSE(stale);

  ASSERT_TRUE(fm.createDirectoryAtPath(path("Docs/Archive"), true));
  ASSERT_TRUE(fm.moveItemAtPath(path("Docs/Report.txt"), path("Docs/Archive/Old Report.txt")));
  // Puts a different file at the original path. Resolving by path would find this one; the
  // bookmark must lead to the moved item and report itself stale because the location changed.
  write("Docs/Report.txt", "an impostor at the old path");
  resolved = fs->URLFromBookmarkDataOptionsIsStale(*bookmark, 0, &stale, &error);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->path(), path("Docs/Archive/Old Report.txt"));
  EXPECT_TRUE(stale);

  auto stored = fs->resourceValuesForKeysFromBookmarkData({PFURLNameKey}, *bookmark);
  ASSERT_TRUE(stored);
  // The stored value is the name from when the bookmark was made, although the item is now called
  // "Old Report.txt".
  EXPECT_EQ(stored->resources().at(PFURLNameKey), PFValue("Report.txt"));

  // Deletes the bookmarked item along with its folder. The other file still sits at the original
  // path, so the failure below also shows that resolving does not fall back to that path.
  ASSERT_TRUE(fm.removeItemAtPath(path("Docs/Archive")));
  EXPECT_FALSE(fs->URLFromBookmarkDataOptionsIsStale(*bookmark, 0, &stale, &error));
  EXPECT_TRUE(MXKConcreteFileSystemPrimitives::isNoSuchFileError(error));
  // Bytes that are no bookmark give a corrupt-file error, which keeps bad data apart from a good
  // bookmark whose item is gone.
  EXPECT_FALSE(fs->URLFromBookmarkDataOptionsIsStale(PFDataFromString("not a bookmark"), 0, &stale, &error));
  EXPECT_TRUE(error->isErrorWithDomainCode(PFCocoaErrorDomain, MXKFileReadCorruptFileError));
}

TEST_F(ConcreteFileSystem, ExtendedAttributesRoundTripAndEmptyMeansAbsent) {
  write("a.txt", "a");
  // Holds a zero byte and 0xff, so the value survives only if it is handled by length and not as a
  // C string or text.
  const PFData value = {'h', 0, 'i', 0xff};
  EXPECT_FALSE(fs->hasExtendedAttributeForURLName(url("a.txt"), "com.vorel.test"));
  EXPECT_FALSE(fs->getExtendedAttributeForURLName(url("a.txt"), "com.vorel.test"));
  ASSERT_TRUE(fs->setExtendedAttributeForURLNameValue(url("a.txt"), "com.vorel.test", value));
  EXPECT_TRUE(fs->hasExtendedAttributeForURLName(url("a.txt"), "com.vorel.test"));
  EXPECT_EQ(fs->getExtendedAttributeForURLName(url("a.txt"), "com.vorel.test"), value);
  // Writing an empty value leaves the attribute absent, so a caller cannot store an empty
  // attribute and later tell it from none.
  ASSERT_TRUE(fs->setExtendedAttributeForURLNameValue(url("a.txt"), "com.vorel.test", PFData{}));
  EXPECT_FALSE(fs->hasExtendedAttributeForURLName(url("a.txt"), "com.vorel.test"));
  EXPECT_FALSE(fs->getExtendedAttributeForURLName(url("a.txt"), "com.vorel.test"));
  EXPECT_FALSE(fs->setExtendedAttributeForURLNameValue(url("missing.txt"), "com.vorel.test", value));
}

TEST_F(ConcreteFileSystem, AnAttributeThatCannotBeReadIsNoValueNotAnErrorLine) {
  write("a.txt", "a");
  // A file without the attribute and a file that does not exist look the same to the caller: no
  // value and a single Info record.
  for (const char* item : {"a.txt", "missing.txt"}) {
    // Created anew in each pass, so the count of one record applies to one item at a time.
    PFLogCapture capture;
    EXPECT_FALSE(fs->getExtendedAttributeForURLName(url(item), "com.vorel.test")) << item;
    // Must stop the test on a mismatch, because the next checks index the first record.
    ASSERT_EQ(capture.records().size(), 1u) << item;
    EXPECT_EQ(capture.records()[0].level, PFLogLevel::Info) << item;
    EXPECT_EQ(capture.records()[0].message, "No xattr value") << item;
  }
}

TEST_F(ConcreteFileSystem, MetadataQuerySeesAddedAndRemovedItemsUntilSuspended) {
  ASSERT_TRUE(fm.createDirectoryAtPath(path("Agendas"), true));
  write("Agendas/one.agenda", "1");
  auto criteria = std::make_shared<MXKFileMetadataQueryCriteria>();
  criteria->setSearchScopes({path("Agendas")});
  // Limits results by extension, which is why ignored.txt, written later into the same folder,
  // never adds to a delivery.
  criteria->setPredicate(PFMetadataQuery::pathExtension("agenda"));
  auto query = fs->makeQueryForCriteria(criteria);
  std::vector<std::vector<std::string>> deliveries;
  query->setHandler([&](const std::vector<std::shared_ptr<MXKFileMetadata>>& results) {
    std::vector<std::string> names;
    // Display names come without the extension, so one.agenda is reported as "one". The name is
    // dereferenced unchecked, so each result must have one.
    for (const auto& r : results) names.push_back(*r->displayName());
    deliveries.push_back(names);
  });
  EXPECT_FALSE(query->isResumed());
  query->resume();
  query->resume();  // a second resume does not subscribe twice
  // The first delivery lists what was already in the folder, before any change is made.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return deliveries.size() == 1; }));
  EXPECT_EQ(deliveries.back(), std::vector<std::string>{"one"});

  write("Agendas/two.agenda", "2");
  write("Agendas/ignored.txt", "x");
  // Waits for the content and not for a number of deliveries, since the two writes may be reported
  // together or separately.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !deliveries.empty() && deliveries.back().size() == 2; }));
  EXPECT_EQ(deliveries.back(), (std::vector<std::string>{"one", "two"}));

  ASSERT_TRUE(fm.removeItemAtPath(path("Agendas/one.agenda")));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return deliveries.back() == std::vector<std::string>{"two"}; }));

  query->suspend();
  query->suspend();
  EXPECT_FALSE(query->isResumed());
  // Taken after suspending; the final check compares against it to show that three.agenda caused
  // no delivery.
  const std::size_t count = deliveries.size();
  // A second, running query over the same folder shows when the change has
  // been seen; by then the suspended one would have been told too.
  auto witness = fs->makeQueryForCriteria(criteria);
  std::size_t witnessed = 0;
  witness->setHandler([&](const auto& results) { witnessed = results.size(); });
  witness->resume();
  // The witness must first report the one remaining item, two.agenda. Only then does a count of 2
  // prove that it noticed three.agenda being added.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return witnessed == 1; }));
  write("Agendas/three.agenda", "3");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return witnessed == 2; }));
  EXPECT_EQ(deliveries.size(), count);
}

TEST_F(ConcreteFileSystem, CloudDriveFollowsItsAccount) {
  std::vector<bool> availability;
  auto subscription =
      fs->subscribeToUbiquitousContainerChangesWithHandler([&](bool available) { availability.push_back(available); });
  // Subscribing does not call the handler directly. The first report, which gives the current
  // state, arrives through the main loop.
  EXPECT_TRUE(availability.empty());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return availability.size() == 1; }));
  EXPECT_FALSE(availability[0]);
  // Without an account the cloud counts as unavailable, and the container, the agendas folder and
  // the token are all absent.
  EXPECT_FALSE(fs->isCloudAvailable());
  EXPECT_FALSE(fs->ubiquityContainerURL());
  EXPECT_FALSE(fs->nimbraAgendasDirectoryURL());
  EXPECT_FALSE(fs->cloudToken());

  const PFData token = PFDataFromString("identity-1");
  ASSERT_TRUE(MXKNimbraDrive::writeAccount(true, token));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return availability.size() == 2; }));
  EXPECT_TRUE(availability[1]);
  EXPECT_TRUE(fs->isCloudAvailable());
  ASSERT_TRUE(fs->nimbraAgendasDirectoryURL());
  EXPECT_EQ(fs->nimbraAgendasDirectoryURL()->path(), path("Library/Mobile Documents/com~vorel~lessonary/Documents"));
  auto archived = fs->cloudToken();
  ASSERT_TRUE(archived);
  // cloudToken returns a keyed archive and not the raw identity bytes, so it has to be unarchived
  // before it can be compared.
  EXPECT_EQ(PFKeyedUnarchiver::unarchiveValueOfClasses(PFPlainValueClasses(), *archived, nullptr), PFValue(token));

  // Items of the drive: current until evicted, current again once downloaded.
  write("Library/Mobile Documents/com~vorel~lessonary/Documents/a.agenda", "a");
  const PFURL item = url("Library/Mobile Documents/com~vorel~lessonary/Documents/a.agenda");
  EXPECT_TRUE(fs->isUbiquitousItemAtURL(item));
  EXPECT_FALSE(fs->isUbiquitousItemAtURL(url("elsewhere.agenda")));
  EXPECT_TRUE(fs->isUbiquitousItemDownloadedAtURL(item));
  ASSERT_TRUE(fs->evictUbiquitousItemAtURL(item));
  EXPECT_FALSE(fs->isUbiquitousItemDownloadedAtURL(item));
  // Promised values can be read while the content is evicted, so the download status is available
  // without fetching the item.
  auto promised = fs->promisedResourceValuesForKeysFromURL({PFURLUbiquitousItemDownloadingStatusKey}, item);
  ASSERT_TRUE(promised);
  EXPECT_EQ(promised->resources().at(PFURLUbiquitousItemDownloadingStatusKey),
            PFValue(PFURLUbiquitousItemDownloadingStatusNotDownloaded));
  ASSERT_TRUE(fs->startDownloadingUbiquitousItemAtURL(item));
  // Checked without running the main loop, so the download must be finished when the call returns.
  EXPECT_TRUE(fs->isUbiquitousItemDownloadedAtURL(item));
  PFErrorRef error;
  // The file lies outside the drive, so there is nothing to evict and the call must fail.
  EXPECT_FALSE(fs->evictUbiquitousItemAtURL(url("elsewhere.agenda"), &error));

  // Switches the account off with the same token, so availability alone has to be enough to
  // trigger the third report.
  ASSERT_TRUE(MXKNimbraDrive::writeAccount(false, token));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return availability.size() == 3; }));
  EXPECT_FALSE(availability[2]);

  subscription->cancel();
  std::vector<bool> witnessed;
  auto witness = fs->subscribeToUbiquitousContainerChangesWithHandler([&](bool a) { witnessed.push_back(a); });
  // Lets the witness receive its initial report before the account changes. Its second report then
  // proves that the change was delivered, while the cancelled handler stays at three.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return witnessed.size() == 1; }));
  ASSERT_TRUE(MXKNimbraDrive::writeAccount(true, token));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return witnessed.size() == 2; }));
  EXPECT_EQ(availability.size(), 3u) << "a cancelled subscription hears no more changes";
}

TEST_F(ConcreteFileSystem, OpenedDescriptorDrivesADispatchSource) {
  ASSERT_TRUE(fm.createDirectoryAtPath(path("watched"), true));
  PFErrorRef error;
  EXPECT_FALSE(fs->openURLOptions(url("missing"), 0, &error));
  // Opening reports a POSIX error, unlike the copy, write and read failures above, which use the
  // Cocoa domain.
  EXPECT_TRUE(error->isErrorWithDomainCode(PFPOSIXErrorDomain, ENOENT));

  auto descriptor = fs->openURLOptions(url("watched"), 0x8000, &error);
  ASSERT_TRUE(descriptor) << error->verboseDescription();
  auto source = fs->dispatchSourceForFileDescriptorOptions(*descriptor, PFDispatchSource::Write);
  std::uint32_t seen = 0;
  // Collects the flags of every event with OR, so the final comparison also fails if any event
  // carried a flag other than Write.
  source->setEventHandler([&] { seen |= source->data(); });
  write("watched/new.txt", "x");
  // Handles what is already pending and returns. Waiting for a condition would not work here,
  // because the point is that nothing arrives.
  PFRunLoop::main().runPending();
  EXPECT_EQ(seen, 0u) << "a source delivers nothing before it is resumed";
  source->resume();
  write("watched/second.txt", "x");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return seen != 0; }));
  EXPECT_EQ(seen, std::uint32_t(PFDispatchSource::Write));
  source->cancel();
}

TEST_F(ConcreteFileSystem, ResourcesRoundTripThroughTheFile) {
  write("a.txt", "abc");
  auto resources = fs->resourceValuesForKeysFromURL(
      {PFURLContentModificationDateKey, PFURLFileSizeKey, PFURLIsDirectoryKey, PFURLPathKey}, url("a.txt"));
  ASSERT_TRUE(resources);
  // size() is the file's length in bytes, 3 for "abc", and not the number of the four values asked
  // for.
  EXPECT_EQ(resources->size(), 3u);
  EXPECT_EQ(resources->isDirectory(), false);
  EXPECT_EQ(resources->path(), path("a.txt"));
  auto changed = resources->mutableResources();
  const PFDate date = PFDate(700000000.0);
  changed->setLastModificationDate(date);
  // Zero is a real value and keeps its key, while setting nullopt on the next line removes the key
  // altogether.
  changed->setSize(0);
  changed->setPath(std::nullopt);
  EXPECT_TRUE(changed->resources().count(PFURLFileSizeKey));
  EXPECT_FALSE(changed->resources().count(PFURLPathKey));
  EXPECT_EQ(resources->path(), path("a.txt")) << "a mutable copy never reaches the original";

  PFErrorRef error;
  // Starts empty and holds only the date. The changed copy also carries values read from the file,
  // such as its size, and for that reason it is refused at the end.
  MXKMutableURLResources settable;
  settable.setLastModificationDate(date);
  ASSERT_TRUE(fs->setResourcesOnURL(settable, url("a.txt"), &error)) << error->verboseDescription();
  // Reads the date again from the file, so the check covers what was stored and not the object
  // that was passed in.
  EXPECT_EQ(fs->resourceValuesForKeysFromURL({PFURLContentModificationDateKey}, url("a.txt"))->lastModificationDate(),
            date);
  // Values this file system cannot set are refused, not dropped.
  EXPECT_FALSE(fs->setResourcesOnURL(*changed, url("a.txt"), &error));
}

TEST_F(ConcreteFileSystem, FoldersComeFromTheHome) {
  EXPECT_EQ(fs->localAgendasDirectoryURL()->path(), path("Documents/Lessonary"));
  EXPECT_EQ(fs->agendaCloudMigrationMarkerURL()->path(), path("Library/mentorixd/.agendaCloudMigration"));
  // The marker is a file inside the folder, so its URL must not be marked as a directory.
  EXPECT_FALSE(fs->agendaCloudMigrationMarkerURL()->hasDirectoryPath());
  EXPECT_EQ(fs->agendaAssetBookmarkDirectoryURL()->path(), path("Library/mentorixd/AgendaAssetBookmarks"));
  EXPECT_TRUE(fs->noncontainerizedHomeDirectoryURL());
  // Asking for the folder's URL only works out the path; the folder must not appear on disk as a
  // side effect.
  EXPECT_FALSE(fm.fileExistsAtPath(path("Documents/Lessonary")));
}

TEST(ConcreteFileSystemDeath, CoordinatingAForeignIntentIsAProgrammingError) {
  // A valid MXKFileAccessIntent but not the coordinated kind. Coordination accepts the base type
  // in its signature and checks the actual type at run time, so the mismatch ends the process with
  // a message instead of returning an error.
  class ForeignIntent : public MXKFileAccessIntent {
   public:
    PFURL URL() const override { return PFURL::fileURLWithPath("/tmp"); }
  };
  auto fs = std::make_shared<MXKConcreteFileSystemPrimitives>();
  // The accessor can be empty because the type check has to end the process before any access is
  // granted.
  EXPECT_DEATH(fs->coordinateAccessWithIntentsQueueByAccessor({std::make_shared<ForeignIntent>()},
                                                              std::make_shared<PFOperationQueue>(), [](PFErrorRef) {}),
               "expected MXKCoordinatedFileAccessIntent, got");
}

}  // namespace
