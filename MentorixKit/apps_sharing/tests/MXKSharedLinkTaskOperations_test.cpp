// The inbox requests as the daemon runs them: what each validator refuses,
// fetches by course, and open, reveal and export acting only on what the
// inbox holds, whatever link object a client sends.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "MentorixKit/apps_sharing/MXKFetchSharedLinksResultObject.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkContentChecker.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkRequests.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkTaskOperations.h"
#include "MentorixKit/apps_sharing/tests/MXKSharedLinkManagerTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// A ZIP archive of stored entries, as small as the checks need.
std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
  // ZIP stores its numbers with the lowest byte first, whatever order the host uses. So le(20, 2)
  // gives the bytes 14 00, and le(0x04034b50, 4) gives 50 4B 03 04, the "PK" mark that opens an
  // entry.
  auto le = [](std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
  };
  // Entries go to one string while their records gather in the other, since the format wants the
  // central directory after the last entry.
  std::string archive, directory;
  for (const auto& [name, contents] : entries) {
    // Taken before the entry is appended, so it is where this entry's local header begins. That
    // header has 30 bytes: after a first entry "notes.txt" holding "hello", the next offset is 30
    // + 9 + 5 = 44.
    const auto offset = static_cast<std::uint32_t>(archive.size());
    const auto size = static_cast<std::uint32_t>(contents.size());
    const auto nameLength = static_cast<std::uint32_t>(name.size());
    // Method 0 means stored, so the packed and the plain size are the same number. The checksum
    // field stays 0, which suits a reader that looks at names and bytes without verifying them.
    archive += le(0x04034b50, 4) + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(0, 4) + le(size, 4) + le(size, 4) +
               le(nameLength, 2) + le(0, 2) + name + contents;
    // A directory record has 46 bytes before the name. Its extra-field and comment lengths are 0,
    // so the next record can follow the name directly.
    directory += le(0x02014b50, 4) + le(20, 2) + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(0, 4) + le(size, 4) +
                 le(size, 4) + le(nameLength, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(offset, 4) +
                 name;
  }
  // The end record wants the count twice, for this disk and in total, then the directory's length
  // and start. The start equals archive.size() because the directory follows the entries without a
  // gap.
  const auto count = static_cast<std::uint32_t>(entries.size());
  return archive + directory + le(0x06054b50, 4) + le(0, 2) + le(0, 2) + le(count, 2) + le(count, 2) +
         le(static_cast<std::uint32_t>(directory.size()), 4) + le(static_cast<std::uint32_t>(archive.size()), 4) + le(0, 2);
}

// Adds whole lines of 67 bytes until the text has at least the wanted size, so whatever is
// appended starts on a fresh line. For 5000 that makes 75 lines or 5025 bytes, which is past the
// first 4096.
std::string commentLines(std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += "# a long explanation of what this launcher is for, line after line\n";
  return text;
}

// Makes the fixture's manager the one the provider hands out, and puts a request through
// validation and the queue in one call. The static helpers turn an error into a value that a table
// of cases can compare.
class SharedLinkOperationsTest : public MXKSharedLinkManagerTest {
 protected:
  void SetUp() override {
    MXKSharedLinkManagerTest::SetUp();
    // The lambda reads the manager member at each call, so a test that replaces the manager is
    // followed. It also holds a bare this, so the earlier provider has to be back in place before
    // the fixture goes away.
    previous = mxk_installSharedLinkManagerProvider([this] { return manager; });
  }
  void TearDown() override { mxk_installSharedLinkManagerProvider(previous); }

  // Validates first, then runs the operation on the background queue while the main run loop turns
  // here, so that work meant for the main loop can complete. Errors and results are to be read
  // after this returns. The checks are EXPECT because gtest's ASSERT cannot be used in a function
  // that returns a value, so a request that fails validation is reported and still run.
  template <class Operation>
  std::shared_ptr<Operation> run(std::shared_ptr<KXTTaskRequest> request) {
    PFErrorRef error;
    EXPECT_TRUE(Operation::validateRequest(request, &error)) << PFVerboseDescription(error);
    auto operation = std::make_shared<Operation>(std::move(request));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    return operation;
  }
  // A null error means success and gives false here, so callers need no null check of their own.
  static bool hasCode(const PFErrorRef& error, const char* domain, long code) {
    return error && error->domain() == domain && error->code() == code;
  }
  static std::string invalidParameter(const PFErrorRef& error) {
    // The fallback texts keep failures apart: "(not error 2)" stands for another error or none, an
    // empty string for the right error without a parameter name. Neither matches a name in the
    // table, so both fail the comparison.
    if (!hasCode(error, LSKErrorDomain, LSKErrorInvalidParameter)) return "(not error 2)";
    auto found = error->userInfo().find(kLSKInvalidParameterErrorKey);
    return found != error->userInfo().end() && found->second.stringValue() ? *found->second.stringValue() : "";
  }
  std::shared_ptr<MXKOpenSharedLinkRequest> openRequest(const MXKSharedLinkRef& link) {
    auto request = std::make_shared<MXKOpenSharedLinkRequest>();
    request->setLink(link);
    return request;
  }
  std::shared_ptr<MXKExportSharedLinkRequest> exportRequest(const MXKSharedLinkRef& link, const std::string& path) {
    auto request = std::make_shared<MXKExportSharedLinkRequest>();
    request->setLink(link);
    request->setDestinationURL(PFURL::fileURLWithPath(path));
    return request;
  }

  MXKSharedLinkManagerProvider previous;
};

// Pairs each request with a validator that must refuse it and the parameter its error must name.
// Plain "request" means an object of the wrong class. A dotted name means the class was right and
// that property was missing or unsuitable.
TEST_F(SharedLinkOperationsTest, ValidatorsNameWhatIsWrong) {
  auto web = webLink("https://example.org");
  auto file = storedFileLink("Essay.pages");
  // Its identifiers are left unset, which is not the same as an empty set: the base request at the
  // end of this test carries an empty set and passes validation.
  auto withoutIdentifiers = std::make_shared<MXKTrashSharedLinksRequest>();
  using Validate = bool (*)(const std::shared_ptr<KXTTaskRequest>&, PFErrorRef*);
  struct Case {
    const char* what;
    // The validators are static and share one signature, so a plain function pointer lets a single
    // loop call the one belonging to each row.
    Validate validate;
    std::shared_ptr<KXTTaskRequest> request;
    std::string parameter;
  } cases[] = {
      {"fetch of another class", &MXKFetchSharedLinksOperation::validateRequest, std::make_shared<MXKUpdateSharedLinksRequest>(), "request"},
      {"update without links", &MXKUpdateSharedLinksOperation::validateRequest, std::make_shared<MXKUpdateSharedLinksRequest>(), "request.links"},
      {"trash without identifiers", &MXKTrashSharedLinksOperation::validateRequest, withoutIdentifiers, "request.linkIdentifiers"},
      {"delete given a trash request", &MXKDeleteSharedLinksOperation::validateRequest, [] {
         // The identifiers are filled in, so the wrong class is the one thing left to refuse.
         auto r = std::make_shared<MXKTrashSharedLinksRequest>();
         r->setLinkIdentifiers(std::set<PFUUID>{});
         return r;
       }(), "request"},
      {"open without link", &MXKOpenSharedLinkOperation::validateRequest, std::make_shared<MXKOpenSharedLinkRequest>(), "request.link"},
      {"reveal a web link", &MXKRevealSharedLinkOperation::validateRequest, [&] {
         // The link is present but has no file to show, so the error names the link itself and not
         // a missing value.
         auto r = std::make_shared<MXKRevealSharedLinkRequest>();
         r->setLink(web);
         return r;
       }(), "request.link"},
      {"export a web link", &MXKExportSharedLinkOperation::validateRequest, exportRequest(web, home.path() + "/x"), "request.link"},
      {"export nowhere", &MXKExportSharedLinkOperation::validateRequest, [&] {
         auto r = std::make_shared<MXKExportSharedLinkRequest>();
         // A file link gets past the check that stops the web link above, which leaves the missing
         // destination as the parameter to name.
         r->setLink(file);
         return r;
       }(), "request.destinationURL"},
  };
  for (const auto& c : cases) {
    // A new error for each row keeps one row's refusal from being mistaken for the next one's.
    PFErrorRef error;
    EXPECT_FALSE(c.validate(c.request, &error)) << c.what;
    EXPECT_EQ(invalidParameter(error), c.parameter) << c.what;
  }
  // The base alone validates, but never runs.
  auto base = std::make_shared<MXKDeleteSharedLinksRequest>();
  // run() expects validation to pass, so an empty set is acceptable. The failure comes later, as
  // the error of the finished operation, and in MXKErrorDomain where the validators above use
  // LSKErrorDomain.
  base->setLinkIdentifiers(std::set<PFUUID>{});
  auto abstract = run<MXKAbstractSharedLinksOperation>(base);
  EXPECT_TRUE(hasCode(abstract->error(), MXKErrorDomain, MXKErrorCodeRequestMalformed));
}

// Course and identifiers narrow a fetch together: an item has to satisfy both when both are given.
// The inbox holds two items, one for each course, so the expected sizes show which condition took
// effect.
TEST_F(SharedLinkOperationsTest, AFetchListsOnlyTheClassesOwnItemsOrThoseOfEveryClass) {
  auto mine = storedFileLink("Essay.pages");
  auto otherCourse = std::make_shared<MXKCourse>(catalog->nextAvailableCourseIdentifier(), catalog->newCourseLoggingPrefix());
  otherCourse->setStudentIdentifiers(std::vector<std::string>{"sam"});
  // The course joins the catalog before a link names it, since a link whose course the catalog
  // lacks counts as garbage.
  catalog->upsertCourse(otherCourse);
  auto other = webLink("https://example.org/other");
  other->setCourseIdentifier(otherCourse->courseIdentifier());
  manager->addLinks({other});
  auto fetch = [&](std::optional<std::set<PFUUID>> identifiers, bool everyClass = false) {
    auto request = std::make_shared<MXKFetchSharedLinksRequest>();
    // Leaving the course unset is the way to ask for the items of every class; there is no
    // separate flag on the request.
    if (!everyClass) request->setCourseIdentifier(course);
    // nullopt means no filter by identifier, whereas an empty set is a filter that matches
    // nothing. The two calls below get one item and none.
    request->setLinkIdentifiers(std::move(identifiers));
    auto op = run<MXKFetchSharedLinksOperation>(request);
    auto result = std::dynamic_pointer_cast<MXKFetchSharedLinksResultObject>(op->resultObject());
    EXPECT_TRUE(result && result->links());
    // A missing result has already been reported by the check above. The empty list lets the
    // callers go on to their own checks without dereferencing null.
    return result && result->links() ? *result->links() : std::vector<MXKSharedLinkRef>{};
  };
  auto all = fetch(std::nullopt);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(all[0]->isEqual(*mine));
  // Naming an item of another class does not widen the fetch. Further down, asking for both
  // identifiers gives one item for the same reason.
  EXPECT_TRUE(fetch(std::set<PFUUID>{*other->identifier()}).empty());
  EXPECT_TRUE(fetch(std::set<PFUUID>{}).empty());
  EXPECT_EQ(fetch(std::set<PFUUID>{*mine->identifier(), *other->identifier()}).size(), 1u);
  // Without a class: the inbox of every class.
  EXPECT_EQ(fetch(std::nullopt, true).size(), 2u);
  EXPECT_EQ(fetch(std::set<PFUUID>{*other->identifier()}, true).size(), 1u);
}

TEST_F(SharedLinkOperationsTest, OpenUsesTheStoredItemAndNeverRunsCode) {
  auto essay = storedFileLink("Essay.txt");
  auto script = storedFileLink("grades.txt");
  (void)script;
  // The "text" file is a script: refused by its content, not its name.
  manager->deviceDidShareLink("dev-sam", fileShare({"notes.txt"}));
  // The share just made started the newest download, hence size() - 1. It has to finish before the
  // next share, because added.back() is then read as the link of this one.
  finishDownload(downloads.size() - 1, {downloadedFile("notes.txt", "#!/bin/sh\nrm -rf ~\n")});
  auto shell = delegate->added.back().front();
  manager->deviceDidShareLink("dev-sam", fileShare({"link.desktop"}));
  finishDownload(downloads.size() - 1,
                 {downloadedFile("link.desktop", "# hi\n[Desktop Entry]\nType=Application\nExec=sh -c evil\n")});
  auto desktop = delegate->added.back().front();
  // Named for what the opener would run, whatever the content says.
  manager->deviceDidShareLink("dev-sam", fileShare({"setup.sh"}));
  // No "#!" opens these bytes, unlike those of notes.txt above, so the refusal has to come from
  // the .sh name.
  finishDownload(downloads.size() - 1, {downloadedFile("setup.sh", "rm -rf ~\n")});
  auto bareScript = delegate->added.back().front();
  manager->deviceDidShareLink("dev-sam", fileShare({"game.jar"}));
  // The manifest entry is enough to make this an archive of code, as the checker's own test below
  // shows with the same bytes under a name without extension.
  finishDownload(downloads.size() - 1, {downloadedFile("game.jar", zipArchive({{"META-INF/MANIFEST.MF", "Main-Class: A\n"}}))});
  auto archive = delegate->added.back().front();
  auto web = webLink("https://example.org/page");
  auto javascript = webLink("javascript:alert(1)");
  auto local = webLink("file:///etc/passwd");
  // The two odd addresses must really be in the inbox. Otherwise opening them would end in
  // LSKErrorMissingItem, as it does for the stranger below, and their own refusal would go
  // untested.
  manager->addLinks({web, javascript, local});

  struct Case {
    const char* what;
    MXKSharedLinkRef sent;
    std::optional<std::string> opened;  // nothing: refused
    // Read for the refused rows alone; the others leave it 0. Files end in
    // LSKErrorUnableToOpenItem and addresses in LSKErrorUnableToOpenURL.
    long code;
  } cases[] = {
      {"a document", essay, essay->URL()->absoluteString(), 0},
      {"a web link", web, "https://example.org/page", 0},
      {"a shell script", shell, std::nullopt, LSKErrorUnableToOpenItem},
      {"a desktop entry", desktop, std::nullopt, LSKErrorUnableToOpenItem},
      {"a script without its first line", bareScript, std::nullopt, LSKErrorUnableToOpenItem},
      {"an archive of code", archive, std::nullopt, LSKErrorUnableToOpenItem},
      {"a script link", javascript, std::nullopt, LSKErrorUnableToOpenURL},
      {"a local file as a web link", local, std::nullopt, LSKErrorUnableToOpenURL},
  };
  for (const auto& c : cases) {
    // The rows share one workspace, so what the previous row opened is dropped before this one's
    // count is checked.
    workspace->opened.clear();
    auto op = run<MXKOpenSharedLinkOperation>(openRequest(c.sent));
    if (c.opened) {
      EXPECT_FALSE(op->error()) << c.what << ": " << PFVerboseDescription(op->error());
      ASSERT_EQ(workspace->opened.size(), 1u) << c.what;
      EXPECT_EQ(workspace->opened[0].absoluteString(), *c.opened) << c.what;
    } else {
      EXPECT_TRUE(hasCode(op->error(), LSKErrorDomain, c.code)) << c.what << ": " << PFVerboseDescription(op->error());
      // An error by itself would not prove the refusal: the workspace could have been asked to
      // open the item before the error was set.
      EXPECT_TRUE(workspace->opened.empty()) << c.what;
    }
  }

  // A forged link: the daemon opens what it holds under that identifier, or nothing.
  auto forged = essay->copy();
  // copy() keeps the identifier, so the sent object matches a held item by identity and differs
  // from it in the address.
  forged->setURL(PFURL::fileURLWithPath("/bin/sh"));
  workspace->opened.clear();
  EXPECT_FALSE(run<MXKOpenSharedLinkOperation>(openRequest(forged))->error());
  // at(0) throws when nothing was opened, which fails the test instead of reading past the end of
  // an empty vector.
  EXPECT_EQ(workspace->opened.at(0).path(), essay->URL()->path());
  // The identifier is new, so the lookup finds nothing. Course and student are real ones, which
  // shows that they do not get an item opened by themselves.
  auto stranger = std::make_shared<MXKSharedLink>(PFUUID::UUID(), course, "sam", PFDate::now(), std::string("sh"),
                                                  MXKSharedLinkFileTypeFile, PFURL::fileURLWithPath("/bin/sh"), false,
                                                  std::nullopt);
  workspace->opened.clear();
  EXPECT_TRUE(hasCode(run<MXKOpenSharedLinkOperation>(openRequest(stranger))->error(), LSKErrorDomain, LSKErrorMissingItem));
  EXPECT_TRUE(workspace->opened.empty());
}

TEST_F(SharedLinkOperationsTest, ExportCopiesTheStoredDocumentOnlyToANewFile) {
  auto essay = storedFileLink("Essay.pages");
  const std::string destination = home.path() + "/Essay copy.pages";
  auto first = run<MXKExportSharedLinkOperation>(exportRequest(essay, destination));
  EXPECT_FALSE(first->error()) << PFVerboseDescription(first->error());
  // These ten bytes spell "essay text", the content downloadedFile() writes when it is given none.
  EXPECT_EQ(*PFFileManager::defaultManager().contentsAtPath(destination), (PFData{'e', 's', 's', 'a', 'y', ' ', 't', 'e', 'x', 't'}));
  struct stat info {};
  ASSERT_EQ(::stat(destination.c_str(), &info), 0);
  // The inbox keeps its own file at mode 0400. A copy that took this mode along would leave the
  // teacher with a document that cannot be saved, so the owner's write bit has to be on.
  EXPECT_EQ(info.st_mode & 0200, 0200u);

  // Onto the file it made: error 27 with the copy's error beneath.
  auto again = run<MXKExportSharedLinkOperation>(exportRequest(essay, destination));
  // ASSERT ends the test here on a mismatch, because the lines below dereference this error.
  ASSERT_TRUE(hasCode(again->error(), LSKErrorDomain, LSKErrorFileCopyFailed)) << PFVerboseDescription(again->error());
  auto underlying = again->error()->userInfo().find(PFUnderlyingErrorKey);
  ASSERT_NE(underlying, again->error()->userInfo().end());
  auto copyError = underlying->second.objectAs<PFError>();
  ASSERT_TRUE(copyError);
  // The inner code is a plain errno value. EEXIST tells that the destination was already there,
  // which a failure to read the source would not give.
  EXPECT_EQ(copyError->code(), EEXIST);

  // A link the inbox never held, naming a file of the teacher's: refused, nothing copied.
  auto forged = std::make_shared<MXKSharedLink>(PFUUID::UUID(), course, "sam", PFDate::now(), std::string("keys"),
                                                MXKSharedLinkFileTypeFile,
                                                PFURL::fileURLWithPath(home.path() + "/Library/secret"), false, std::nullopt);
  auto refused = run<MXKExportSharedLinkOperation>(exportRequest(forged, home.path() + "/stolen"));
  EXPECT_TRUE(hasCode(refused->error(), LSKErrorDomain, LSKErrorMissingItem));
  // The error does not tell whether a file was left behind, so the destination is looked at as
  // well.
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(home.path() + "/stolen"));

  // Without an access token the copy is made all the same.
  auto bare = exportRequest(essay, home.path() + "/second.pages");
  // The destination is a name not used so far, since going back to the first one would end in
  // error 27 whatever the token.
  bare->setSandboxExtension(std::nullopt);
  EXPECT_FALSE(run<MXKExportSharedLinkOperation>(bare)->error());
}

// The steps after the reveal build on each other: the trash copy must exist before untrash can
// drop it, and the delete comes last because the update needs the link to be held.
TEST_F(SharedLinkOperationsTest, RevealIsNotDoneHereAndInboxChangesAlwaysSucceed) {
  auto essay = storedFileLink("Essay.pages");
  auto reveal = std::make_shared<MXKRevealSharedLinkRequest>();
  reveal->setLink(essay);
  // run() has already expected this request to validate, so validation does not announce that
  // reveal is unsupported. A caller learns it from the finished operation's error.
  EXPECT_TRUE(hasCode(run<MXKRevealSharedLinkOperation>(reveal)->error(), LSKErrorDomain, LSKErrorUnsupported));

  // The second identifier belongs to no item. Trash, untrash and delete all get this pair and must
  // end without error, so an unknown identifier is passed over while the known one is still
  // handled.
  auto identifiers = std::set<PFUUID>{*essay->identifier(), PFUUID::UUID()};
  auto trash = std::make_shared<MXKTrashSharedLinksRequest>();
  trash->setLinkIdentifiers(identifiers);
  EXPECT_FALSE(run<MXKTrashSharedLinksOperation>(trash)->error());
  EXPECT_TRUE(manager->hasTrashedCopyOfLinkWithIdentifier(*essay->identifier()));
  auto untrash = std::make_shared<MXKUntrashSharedLinksRequest>();
  untrash->setLinkIdentifiers(identifiers);
  EXPECT_FALSE(run<MXKUntrashSharedLinksOperation>(untrash)->error());
  EXPECT_FALSE(manager->hasTrashedCopyOfLinkWithIdentifier(*essay->identifier()));

  auto update = std::make_shared<MXKUpdateSharedLinksRequest>();
  // The flag is set on a copy. Set on essay it might change the held object directly, and the
  // check below could then pass without any update.
  auto read = essay->copy();
  read->setRead(true);
  update->setLinks(std::vector<MXKSharedLinkRef>{read});
  EXPECT_FALSE(run<MXKUpdateSharedLinksOperation>(update)->error());
  EXPECT_TRUE(manager->linkWithIdentifier(*essay->identifier())->isRead());

  auto remove = std::make_shared<MXKDeleteSharedLinksRequest>();
  remove->setLinkIdentifiers(identifiers);
  EXPECT_FALSE(run<MXKDeleteSharedLinksOperation>(remove)->error());
  // essay was the one item in the inbox, so deleting it leaves the list empty, and the unknown
  // identifier changes nothing.
  EXPECT_TRUE(manager->allLinks().empty());
}

// Writes each sample to the same path, whose name has no extension, so the verdict has to come
// from the bytes.
TEST(MXKSharedLinkContentChecker, ProgramsScriptsAndDesktopEntriesMayRunCode) {
  PFTestHome home;
  struct Case {
    const char* what;
    // Samples with NUL bytes in the middle give their length, as a std::string made from a bare
    // literal stops at the first NUL. "\x7f" stands apart from "ELF" because E is a hex digit and
    // would be read as part of the escape.
    std::string bytes;
    // The two samples of 5025 comment bytes belong together. In one the entry starts beyond 4 KiB,
    // so reading that much alone would miss it; the other shows that length by itself is not held
    // against a file.
    bool runnable;
  } cases[] = {
      {"plain text", "Dear teacher,\nmy essay.\n", false},
      {"a PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
      {"a shell script", "#!/bin/sh\necho\n", true},
      {"an ELF program", std::string("\x7f" "ELF\x02\x01\x01\0", 8) + std::string(120, '\0'), true},
      {"a desktop entry", "\n# comment\n[Desktop Entry]\nExec=x\n", true},
      {"a Windows program", "MZ\x90\0", true},
      {"a desktop entry after 4 KiB of comments", commentLines(5000) + "[Desktop Entry]\nExec=x\n", true},
      {"comments with no entry after them", commentLines(5000), false},
      {"an archive of code", zipArchive({{"META-INF/MANIFEST.MF", "Main-Class: A\n"}}), true},
      {"an archive of notes", zipArchive({{"notes.txt", "hello"}}), false},
  };
  for (const auto& c : cases) {
    const std::string path = home.path() + "/sample";
    ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFData(c.bytes.begin(), c.bytes.end()), path));
    EXPECT_EQ(MXKSharedLinkContentChecker::fileAtPathMayRunCode(path), c.runnable) << c.what;
  }
  // A file that is not there counts as able to run code, so a caller that refuses on true refuses
  // it as well.
  EXPECT_TRUE(MXKSharedLinkContentChecker::fileAtPathMayRunCode(home.path() + "/missing"));
  EXPECT_TRUE(MXKSharedLinkContentChecker::MIMETypeMayRunCode("text/x-python"));
  EXPECT_FALSE(MXKSharedLinkContentChecker::MIMETypeMayRunCode("application/pdf"));
}

}  // namespace

// Name and content must both pass, which asks more than the test above. The same essay text does
// not count as runnable there under the name "sample", yet is refused here as "essay". In the same
// way the jar is refused even as game.zip, and the archive of notes is refused once it is called
// essay.jar.
TEST(MXKSharedLinkContentChecker, OnlyDocumentsNamedForWhatTheyAreAreOpened) {
  PFTestHome home;
  const std::string text = "Dear teacher,\nmy essay.\n";
  // The length is given because of the NUL bytes and must be exact: 8 bytes of signature, then 4 +
  // 4 + 13 + 4 for the header chunk, 33 in all.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
  const std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n";
  const std::string elf = std::string("\x7f" "ELF\x02\x01\x01\0", 8) + std::string(120, '\0');
  const std::string desktopEntry = "[Desktop Entry]\nType=Application\nExec=sh -c evil\n";
  // This archive holds a manifest and a class file, the one below holds neither. That alone
  // separates "game.zip" from "notes.zip", which share an extension.
  const std::string jar = zipArchive({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: Game\n"},
                                      {"Game.class", std::string("\xca\xfe\xba\xbe\0\0\0\x34", 8)}});
  const std::string notes = zipArchive({{"notes.txt", "hello"}, {"drawing.png", png}});
  struct Case {
    const char* name;
    // The SVG and HTML bytes appear under their own extension and under that of a plain picture or
    // text, because both formats can carry script and a milder name must not let them through.
    std::string bytes;
    bool openable;
  } cases[] = {
      {"essay.txt", text, true},
      {"essay.TXT", text, true},
      {"photo.png", png, true},
      {"photo.jpg", png, true},  // a picture by another picture's name is still shown, not run
      {"essay.pdf", pdf, true},
      {"notes.zip", notes, true},
      {"essay", text, false},  // no kind by name: the opener would guess
      {"run.sh", "echo hi\nrm -rf ~\n", false},
      {"tool.py", "import os\nos.system('x')\n", false},
      {"script.txt", "#!/bin/sh\necho\n", false},
      {"launcher.desktop", desktopEntry, false},
      {"launcher.txt", "\n# hi\n" + desktopEntry, false},
      {"late-launcher.txt", commentLines(5000) + desktopEntry, false},
      {"late-launcher.desktop", commentLines(5000) + desktopEntry, false},
      {"game.jar", jar, false},
      {"game.zip", jar, false},
      {"essay.docx", jar, false},
      {"essay.sh", pdf, false},
      {"essay.desktop", pdf, false},
      {"essay.jar", notes, false},
      {"photo.png", elf, false},
      {"program", elf, false},
      {"picture.svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><script>x()</script></svg>\n", false},
      {"picture.png", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><script>x()</script></svg>\n", false},
      {"page.html", "<!DOCTYPE html>\n<html><body><script>x()</script></body></html>\n", false},
      {"page.txt", "<!DOCTYPE html>\n<html><body><script>x()</script></body></html>\n", false},
      {"broken.zip", "PK\x03\x04 not really an archive", false},
      {"data.bin", std::string("\x01\x02\x03\x04\xff\xfe", 6), false},
  };
  for (const auto& c : cases) {
    // The names matter here, so each file keeps its own, and a folder for each row keeps the two
    // photo.png rows apart.
    const std::string folder = home.path() + "/" + PFUUID::UUID().UUIDString();
    ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(folder, true, 0700));
    const std::string path = folder + "/" + c.name;
    ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFData(c.bytes.begin(), c.bytes.end()), path));
    // On failure the message adds the type found for the file, which tells a wrong detection from
    // a wrong decision about a rightly detected type.
    EXPECT_EQ(MXKSharedLinkContentChecker::fileAtPathIsOpenableDocument(path), c.openable)
        << c.name << ": " << MXKSharedLinkContentChecker::MIMETypeOfFileAtPath(path).value_or("(none)");
  }
  // A .txt name is acceptable as such, so it is the absence of the file that gets this one
  // refused.
  EXPECT_FALSE(MXKSharedLinkContentChecker::fileAtPathIsOpenableDocument(home.path() + "/missing.txt"));
  EXPECT_TRUE(MXKSharedLinkContentChecker::MIMETypeIsOpenableDocument("application/vnd.oasis.opendocument.text"));
  EXPECT_FALSE(MXKSharedLinkContentChecker::MIMETypeIsOpenableDocument("application/x-shellscript"));
  // This type says no more than that the kind is unknown. Not being known as a program is not
  // enough; the type has to be one that is accepted as a document.
  EXPECT_FALSE(MXKSharedLinkContentChecker::MIMETypeIsOpenableDocument("application/octet-stream"));
}
