// A shared item's own file work: where a downloaded document goes and under
// which name, the lock on it, its trash copies, its preview and its keyed
// form; and the web-location reader.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkContext.h"
#include "MentorixKit/apps_sharing/MXKWeblocParser.h"
#include "MentorixKit/apps_sharing/tests/MXKSharedLinkTestSupport.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/lessonarykit/values/LSKStudentShareUserInfoKeys.h"

namespace {

// Adds a file link that has no address yet, as before its download, and a reader of permission
// bits for checking the locks.
class SharedLinkFilesTest : public MXKSharedLinkTest {
 protected:
  // The address stays empty until ingestDocumentAtURL() sets it, so tests can tell what ingestion
  // did from what they passed in.
  MXKSharedLinkRef fileLink(const std::string& student = "sam") {
    return std::make_shared<MXKSharedLink>(PFUUID::UUID(), course, student, PFDate::now(), std::string("Essay"),
                                           MXKSharedLinkFileTypeFile, std::nullopt, false, std::string("com.vorel.pages"));
  }
  static mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Drops the file-type bits and keeps the permissions with the set-id and sticky bits, so a
    // comparison with 0400 is exact. If stat fails, the zeroed struct gives 0 beside the reported
    // failure.
    return info.st_mode & 07777;
  }
};

// The student's display name goes between the base name and the extension after a dash, unless the
// name already contains it or the student is unknown. Cleaning removes leading dots, the colon,
// invisible characters and whole escape sequences: "..evil:name.sh" becomes "evilname", then the
// dash, "Sam" and ".sh".
TEST_F(SharedLinkFilesTest, AnIngestedDocumentGetsOneSafeNameWithTheStudentsNameInsideItsFolder) {
  // A base name that is nothing but a UUID tells a reader nothing and is replaced by "Motionshot",
  // while "Holiday" with the same extension stays.
  const std::string uuid = PFUUID::UUID().UUIDString();
  struct Case {
    std::string student;
    std::string downloaded;
    std::string stored;
  } cases[] = {
      {"sam", "Essay.pages", "Essay \u2014 Sam.pages"},
      {"sam", "Sam's Essay.pages", "Sam's Essay.pages"},  // has the name already
      {"sam", "Notes", "Notes \u2014 Sam"},
      {"sam", uuid + ".pvt", "Motionshot \u2014 Sam.pvt"},
      {"sam", "Holiday.pvt", "Holiday \u2014 Sam.pvt"},  // not a UUID: kept
      {"nobody", "Essay.pages", "Essay.pages"},          // no such student
      {"sam", "..evil:name.sh", "evilname \u2014 Sam.sh"},
      {"sam", "Es\u200Bsay\u2066\x1B[1m.pages", "Essay \u2014 Sam.pages"},  // hidden characters, an escape
      // A name kept as a device sent it (by an earlier version) is cleaned
      // as it joins the file name: no override turns the extension round.
      {"eve", "essay.pdf", "essay \u2014 Evegnp.exe.pdf"},
  };
  auto eve = std::make_shared<MXKStudent>("eve");
  eve->setDisplayName(std::string("Eve\u202Egnp.exe"));
  // eve is added to the catalog but not to the course's list of students, and her name is still
  // found, so the lookup goes by the catalog.
  catalog->upsertStudent(eve);
  for (const auto& c : cases) {
    auto link = fileLink(c.student);
    PFErrorRef error;
    ASSERT_TRUE(link->ingestDocumentAtURL(downloadedFile(c.downloaded), &error)) << PFVerboseDescription(error);
    ASSERT_TRUE(link->URL() && link->URL()->isFileURL());
    const std::string path = link->URL()->path();
    EXPECT_EQ(PFLastPathComponent(path), c.stored) << c.downloaded;
    // resources/<identifier>/<uuid>/<name>
    const std::string folder = path.substr(0, path.rfind('/', path.rfind('/') - 1));
    // The inner rfind starts before the last slash, so name and UUID folder are both cut off:
    // ".../A/B/Essay.pages" leaves ".../A", which must be the link's own directory.
    EXPECT_EQ(folder, link->resourceDirectoryURL()->path()) << c.downloaded;
    EXPECT_TRUE(link->storedFileLiesInResources());
    // The display name follows the stored file name and replaces the "Essay" the link was made
    // with. Only the last extension goes, so "Evegnp.exe.pdf" keeps its ".exe". Without a dot
    // rfind gives npos, and the whole name is expected.
    EXPECT_EQ(link->displayName(), c.stored.substr(0, c.stored.rfind('.')));
  }
}

TEST_F(SharedLinkFilesTest, AStoredDocumentIsReadOnlyWithoutExecuteBitsUntilItsFolderIsPurged) {
  auto link = fileLink();
  const PFURL download = downloadedFile("run.sh", "#!/bin/sh\necho hi\n");
  // The download starts out executable, so the mode 0400 below proves that ingestion sets the bits
  // itself and does not carry them over.
  ASSERT_EQ(::chmod(download.path().c_str(), 0755), 0);
  PFErrorRef error;
  ASSERT_TRUE(link->ingestDocumentAtURL(download, &error)) << PFVerboseDescription(error);
  const std::string stored = link->URL()->path();
  EXPECT_EQ(modeOf(stored), 0400u);
  // Ingestion moves the file: once it has succeeded, the download's path is empty, and a caller
  // must not count on it any more.
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(download.path()));

  // The bytes are stored as given. Three bytes that form no image are accepted, so nothing is
  // decoded at this point.
  ASSERT_TRUE(link->ingestPreviewImageData(PFData{1, 2, 3}, &error));
  EXPECT_EQ(*PFFileManager::defaultManager().contentsAtPath(link->previewImageURL()->path()), (PFData{1, 2, 3}));

  // Purging has to cope with the read-only document in the folder. It also clears both addresses
  // on the link, so that none points to a file that is gone.
  ASSERT_TRUE(link->purgeResources(&error)) << PFVerboseDescription(error);
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(link->resourceDirectoryURL()->path()));
  EXPECT_FALSE(link->URL());
  EXPECT_FALSE(link->previewImageURL());
}

// Copies one link to the trash twice. The number goes before the extension, so the second copy of
// Essay.pdf becomes Essay-1.pdf and still opens as a PDF; Notes has no extension and gets it at
// the end. The student is unknown on purpose, which keeps a name from being added to the stored
// file.
TEST_F(SharedLinkFilesTest, TrashCopiesTakeTheFirstFreeNameAndAreWritable) {
  for (auto [name, second] : {std::pair{"Essay.pdf", "Essay-1.pdf"}, std::pair{"Notes", "Notes-1"}}) {
    auto link = std::make_shared<MXKSharedLink>(PFUUID::UUID(), course, "nobody", PFDate::now(), std::string("x"),
                                                MXKSharedLinkFileTypeFile, std::nullopt, false, std::nullopt);
    PFErrorRef error;
    ASSERT_TRUE(link->ingestDocumentAtURL(downloadedFile(name), &error));
    std::optional<PFURL> first, again;
    ASSERT_TRUE(link->copyToTrashResultingItemURL(&first, &error)) << PFVerboseDescription(error);
    ASSERT_TRUE(link->copyToTrashResultingItemURL(&again, &error)) << PFVerboseDescription(error);
    EXPECT_EQ(first->path(), MXKSharedLink::trash()->path() + "/" + name);
    EXPECT_EQ(again->path(), MXKSharedLink::trash()->path() + "/" + second);
    // The copy does not inherit the stored file's 0400, since a trashed document belongs to the
    // user, who may edit it.
    EXPECT_EQ(modeOf(again->path()) & 0200, 0200u);
    EXPECT_EQ(modeOf(link->URL()->path()), 0400u);  // the inbox's own stays locked
  }
  auto web = std::make_shared<MXKSharedLink>(PFUUID::UUID(), course, "sam", PFDate::now(), std::string("Site"),
                                             MXKSharedLinkFileTypeURL, PFURL::URLWithString("https://example.org"),
                                             false, std::nullopt);
  std::optional<PFURL> none;
  // A web link has no file to copy. That counts as success with no resulting item, so callers must
  // check the item as well as the return value.
  EXPECT_TRUE(web->copyToTrashResultingItemURL(&none, nullptr));
  EXPECT_FALSE(none);
}

// Ownership is decided by where the address leads, not by what the link says about itself. Both
// links here are of the file type and have a real course and student.
TEST_F(SharedLinkFilesTest, ALinkPointingOutsideItsFolderOwnsNoInboxFile) {
  const PFURL elsewhere = downloadedFile("secret.txt");
  auto forged = std::make_shared<MXKSharedLink>(PFUUID::UUID(), course, "sam", PFDate::now(), std::string("x"),
                                                MXKSharedLinkFileTypeFile, elsewhere, false, std::nullopt);
  EXPECT_FALSE(forged->storedFileLiesInResources());
  // ".." inside the folder's own path leads out just the same.
  auto dotted = std::make_shared<MXKSharedLink>(
      *forged->identifier(), course, "sam", PFDate::now(), std::string("x"), MXKSharedLinkFileTypeFile,
      PFURL::fileURLWithPath(forged->resourceDirectoryURL()->path() + "/../../../downloads/secret.txt"), false,
      std::nullopt);
  // This link has the first one's identifier, so its path begins with its own resource folder
  // letter for letter. A comparison of prefixes would accept it; the ".." parts have to be
  // resolved first.
  EXPECT_FALSE(dotted->storedFileLiesInResources());
}

// Either missing party is enough. The second link names a student the catalog lacks, and the third
// a course identifier that was handed out but never added, although its student exists.
TEST_F(SharedLinkFilesTest, GarbageIsAnItemWhoseStudentOrCourseIsGone) {
  EXPECT_FALSE(fileLink("sam")->isGarbage());
  EXPECT_TRUE(fileLink("left")->isGarbage());
  auto other = std::make_shared<MXKSharedLink>(PFUUID::UUID(), catalog->nextAvailableCourseIdentifier(), "sam",
                                               PFDate::now(), std::string("x"), MXKSharedLinkFileTypeURL, std::nullopt,
                                               false, std::nullopt);
  EXPECT_TRUE(other->isGarbage());
}

TEST_F(SharedLinkFilesTest, TheKeyedFormKeepsEveryFieldAndDefaultsToAnUnreadWebLink) {
  // Uses the longer constructor, which takes a second text and a preview address, so that each
  // field has a value that could get lost on the way.
  auto link = std::make_shared<MXKSharedLink>(PFUUID::UUID(), course, "sam", PFDate(1000), std::string("Short"),
                                              std::string("Long"), MXKSharedLinkFileTypeFile,
                                              PFURL::fileURLWithPath("/tmp/x"), PFURL::fileURLWithPath("/tmp/p"), true,
                                              std::string("com.vorel.pages"));
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(link, &error);
  ASSERT_TRUE(data);
  auto back = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKSharedLink>(*data, &error);
  ASSERT_TRUE(back) << PFVerboseDescription(error);
  EXPECT_TRUE(back->isEqual(*link));
  // Compares the descriptions from the first brace on, so the text before it may differ between
  // the two objects.
  EXPECT_EQ(back->description().substr(back->description().find('{')), link->description().substr(link->description().find('{')));

  // An unread web link comes back as one.
  auto minimal = std::make_shared<MXKSharedLink>(PFUUID::UUID(), course, "sam", PFDate(1), std::nullopt,
                                                 MXKSharedLinkFileTypeURL, std::nullopt, false, std::nullopt);
  auto minimalData = PFKeyedArchiver::archivedDataWithRootObject(minimal, &error);
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKSharedLink>(*minimalData, &error);
  ASSERT_TRUE(decoded);
  // A web link that is unread and has no optional value must not come back as a file or as read.
  EXPECT_EQ(decoded->fileType(), MXKSharedLinkFileTypeURL);
  EXPECT_FALSE(decoded->isRead());
}

// Each key decides only when the ones before it are equal, and the identifier comes last, so two
// different links never tie and the order does not depend on how they were added.
TEST_F(SharedLinkFilesTest, TheInboxOrderIsNewestFirstThenNameStudentAndIdentifier) {
  auto make = [&](double date, const char* name, const char* student, const char* uuid) {
    return std::make_shared<MXKSharedLink>(*PFUUID::fromString(uuid), course, student, PFDate(date), std::string(name),
                                           MXKSharedLinkFileTypeURL, std::nullopt, false, std::nullopt);
  };
  std::vector<MXKSharedLinkRef> links{
      make(10, "B", "sam", "00000000-0000-0000-0000-000000000001"),
      make(20, "Z", "sam", "00000000-0000-0000-0000-000000000002"),
      make(10, "A", "sam", "00000000-0000-0000-0000-000000000003"),
      make(10, "B", "ali", "00000000-0000-0000-0000-000000000004"),
      make(10, "B", "ali", "00000000-0000-0000-0000-000000000000"),
  };
  std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) { return MXKSharedLink::defaultSortOrder(*a, *b); });
  std::vector<std::string> order;
  // A UUID string has 36 characters, so substr(35) is its last digit, the one in which these
  // identifiers differ.
  for (const auto& link : links) order.push_back(link->identifier()->UUIDString().substr(35));
  // 2 is first with date 20. The rest share date 10: 3 is named "A", then the "B" items of ali
  // come before sam's, with 0 ahead of 4 by identifier, and 1 is left for the end.
  EXPECT_EQ(order, (std::vector<std::string>{"2", "3", "0", "4", "1"}));
}

// One context describes what a device shared and can make several links from it. A value of the
// wrong kind is dropped without spoiling the rest, so the web share still gives a link with
// address, name and preview.
TEST_F(SharedLinkFilesTest, AContextMakesLinksWithFreshIdentifiersAndTheirOwnPreviews) {
  MXKSharedLinkContext web({{LSKSharedURLUserInfoKey, PFValue("https://example.org/a")},
                            {LSKSharedURLDisplayNameUserInfoKey, PFValue("A page")},
                            {LSKSharedURLPreviewImageDataUserInfoKey, PFValue(PFData{9, 9})},
                            {LSKSharedURLSourceBundleIdentifierUserInfoKey, PFValue(42)}},  // wrong kind: dropped
                           "sam", course);
  EXPECT_EQ(web.fileType(), MXKSharedLinkFileTypeURL);
  auto one = web.makeLink();
  auto two = web.makeLink();
  EXPECT_NE(one->identifier(), two->identifier());
  EXPECT_EQ(one->URL()->absoluteString(), "https://example.org/a");
  EXPECT_EQ(one->displayName(), "A page");
  EXPECT_FALSE(one->sourceBundleIdentifier());
  ASSERT_TRUE(one->previewImageURL() && two->previewImageURL());
  // Each link has a preview file of its own, so purging one leaves the other's picture in place.
  EXPECT_NE(one->previewImageURL()->path(), two->previewImageURL()->path());
  EXPECT_TRUE(one->previewImageRequiresBorder());

  MXKSharedLinkContext files({{LSKSharedURLResourcesKey,
                               PFValue(PFValue::Array{PFValue(PFValue::Dictionary{{"URL", PFValue("lskdevice://d/1")}}),
                                                      PFValue(PFValue::Dictionary{{"fileName", PFValue("no URL")}}),
                                                      PFValue("not a dictionary")})}},
                             "sam", course);
  EXPECT_EQ(files.fileType(), MXKSharedLinkFileTypeFile);
  // Of three entries one counts: the second has no "URL" and the third is not a dictionary. Both
  // are skipped, and the share as a whole stays valid.
  EXPECT_EQ(files.resources().size(), 1u);
  // The address a device gives for a file is where to fetch it, not where it is kept, so the link
  // has none until a document is ingested.
  EXPECT_FALSE(files.makeLink()->URL());
}

// Accepts a property list, XML or binary, whose top level is a dictionary with "URL" as its sole
// key and non-empty text as the value. Anything else gives no address, including a valid "URL"
// with a second key beside it.
TEST(MXKWeblocParser, OnlyADictionaryWithTheSingleURLEntryRepresentsAnAddress) {
  PFTestHome home;
  auto xml = [](const PFValue& value) {
    return PFPropertyList::dataWithPropertyList(value, PFPropertyListFormat::XML).value();
  };
  struct Case {
    const char* what;
    PFData bytes;
    std::optional<std::string> expected;
  } cases[] = {
      {"the URL", xml(PFValue(PFValue::Dictionary{{"URL", PFValue("https://example.org/x")}})), "https://example.org/x"},
      {"binary", PFPropertyList::dataWithPropertyList(PFValue(PFValue::Dictionary{{"URL", PFValue("http://a.b/")}}),
                                                      PFPropertyListFormat::Binary).value(), "http://a.b/"},
      {"a second key", xml(PFValue(PFValue::Dictionary{{"URL", PFValue("https://e.org")}, {"x", PFValue(1)}})), {}},
      {"not text", xml(PFValue(PFValue::Dictionary{{"URL", PFValue(3)}})), {}},
      {"no URL text", xml(PFValue(PFValue::Dictionary{{"URL", PFValue("")}})), {}},
      {"an array", xml(PFValue(PFValue::Array{PFValue("https://e.org")})), {}},
      {"garbage", PFData{'n', 'o', 'p', 'e'}, {}},
  };
  for (const auto& c : cases) {
    const std::string path = home.path() + "/link.webloc";
    ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(c.bytes, path));
    // A new parser for each row, because a parser keeps its first answer and the path is the same
    // throughout.
    MXKWeblocParser parser(PFURL::fileURLWithPath(path));
    auto url = parser.representedURL();
    EXPECT_EQ(url ? std::optional<std::string>(url->absoluteString()) : std::nullopt, c.expected) << c.what;
    // Read once: a changed file gives the same answer.
    ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFData{'x'}, path));
    // The file now holds a single "x", which is no property list. A second reading would give
    // nothing and fail the rows that expect an address.
    auto again = parser.representedURL();
    EXPECT_EQ(again ? std::optional<std::string>(again->absoluteString()) : std::nullopt, c.expected) << c.what;
  }
  MXKWeblocParser missing(PFURL::fileURLWithPath(home.path() + "/none.webloc"));
  // A file that does not exist gives no address, the same answer as for unreadable content, so
  // callers cannot tell the two apart here.
  EXPECT_FALSE(missing.representedURL());
}

}  // namespace
