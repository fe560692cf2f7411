// Agenda files handed to the app, through the stand-in app over the real
// daemon: shared files are staged, ingested by the daemon and opened after a
// quiet burst of one; failures show their alert in the first foreground
// window; a package that holds a link or a device file is refused before
// anything is copied.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_library/import/LVMDocumentImporter.h"
#include "LessonaryViewModelKit/agenda_library/import/LVMDocumentImporterWindows.h"
#include "LessonaryViewModelKit/agenda_library/import/LVMDocumentIngestionOperation.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"
#include "app/LSAWindow.h"
#include "app/LSAWindowPrimitives.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {

// A namespace-scope initializer carries the call, so the daemon is configured before gtest runs
// any SetUp or test body. Nothing reads the constant, hence maybe_unused.
[[maybe_unused]] const bool kDocumentImportDaemonConfigured = mxk_configureTestDaemon();

// The shell's side as the importer sees it: which stand-in windows show the
// library, and what the importer asked of them.
class ImportTestWindows : public LVMDocumentImporterWindows {
 public:
  // Matches by file URL and not by document identity, so a newly made live document for the same
  // file still finds its window. With several matches the earliest entry in editors wins; null
  // means no editor shows the file.
  std::shared_ptr<LVMWindow> firstAgendaEditorMatching(
      const std::shared_ptr<LVMLiveAgendaDocument>& document) override {
    for (const auto& [window, edited] : editors)
      if (edited == document->fileURL()) return window;
    return nullptr;
  }
  // The library set is consulted first. A library window listed in hidden is unavailable only when
  // visibility is required, while an empty window answers withoutHome whatever hidden says. A
  // window in neither set is unavailable, so a window from openWindow() takes no document until
  // the test inserts it.
  Availability availability(const std::shared_ptr<LVMWindow>& window, bool requiringVisibility) override {
    if (libraryWindows.count(window))
      return !requiringVisibility || !hidden.count(window) ? Availability::withHome : Availability::unavailable;
    if (emptyWindows.count(window)) return Availability::withoutHome;
    return Availability::unavailable;
  }
  void clearStagedModalContent(const std::shared_ptr<LVMWindow>&) override { ++clearedStagedContent; }
  void openAgendaEditorInHome(const std::shared_ptr<LVMWindow>& window,
                              const std::shared_ptr<LVMLiveAgendaDocument>& document) override {
    opened.push_back({window, document, "home"});
  }
  void openAgendaEditorInNewMainContent(const std::shared_ptr<LVMWindow>& window,
                                        const std::shared_ptr<LVMLiveAgendaDocument>& document) override {
    opened.push_back({window, document, "new main content"});
  }
  // No window is handed over on this route, so the entry holds null and tests tell it apart by its
  // how text.
  void openNewAgendaEditor(const std::shared_ptr<LVMLiveAgendaDocument>& document) override {
    opened.push_back({nullptr, document, "new window"});
  }

  struct Opening {
    std::shared_ptr<LVMWindow> window;
    std::shared_ptr<LVMLiveAgendaDocument> document;
    std::string how;
  };
  // Filled by each test by hand; the real windows opened through the app are not added on their
  // own.
  std::set<std::shared_ptr<LVMWindow>> libraryWindows, emptyWindows, hidden;
  std::vector<std::pair<std::shared_ptr<LVMWindow>, PFURL>> editors;
  std::vector<Opening> opened;
  int clearedStagedContent = 0;
};

// Joins the real app, daemon and file system to recorded window requests. A test hands a file to
// importer, waits for the daemon's work, steps the clock past the quiet period, then reads
// windows->opened, the presented alerts and the folders on disk.
class DocumentImportTest : public LSAAppTest {
 protected:
  void SetUp() override {
    LSAAppTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so the failure has to
    // be looked for here before the app is used.
    if (HasFatalFailure()) return;
    // Tests compare the whole content of the library, so files from an earlier test would break
    // their counts. The folder is not made again here; libraryNames() reads a missing folder as
    // empty.
    std::filesystem::remove_all(libraryFolder());
    std::filesystem::remove_all(handedFolder());
    std::filesystem::create_directories(handedFolder());
    // The app's connection is up long before anything is handed to it.
    ASSERT_TRUE(waitFor([&] { return whiteboard()->daemonProxy()->currentStateName() == "Connected"; }));
    importer = LVMDocumentImporter::make(windows);
    // Later checks compare with this baseline and not with an empty set, so staging folders that
    // were already in the temporary directory do not count against a test.
    stagingBefore = stagingFolders();
  }

  std::string libraryFolder() const { return PFFileManager::defaultManager().documentsDirectory() + "/Lessonary"; }
  std::string handedFolder() const { return PFFileManager::defaultManager().homeDirectory() + "/handed-over"; }
  static std::string temporaryFolder() { return MXK::P()->fileSystem()->temporaryDirectoryURL()->path(); }

  // Writes an empty agenda package into the handed-over folder and returns its URL. Failures are
  // reported with EXPECT because gtest's ASSERT macros need a function returning void.
  PFURL makePackage(const std::string& name) {
    PFErrorRef error;
    auto package = MXKAgendaPackage::emptyPackageWithError(&error);
    EXPECT_TRUE(package) << PFVerboseDescription(error);
    auto url = package->writeToDirectoryURLWithName(PFURL::fileURLWithPath(handedFolder(), true), name, &error);
    EXPECT_TRUE(url) << PFVerboseDescription(error);
    return url.value_or(PFURL());
  }
  // A package an app of a later format wrote: its format needs the apps
  // 9.1 (tablet) and 8.4 (desktop).
  PFURL makeNewerFormatPackage(const std::string& name) {
    PFErrorRef error;
    // The alert quotes one of these two version strings: the test of the newer format expects 8.4
    // when lvm_isDeskonKestrix() is true and 9.1 otherwise.
    auto metadata = std::make_shared<MXKAgendaMetadata>(std::make_shared<MXKAgendaVersion>(2, "9.1", "8.4"),
                                                        "com.vorel.lessonary", "90A1", 1, "25A1", name);
    auto package = MXKAgendaPackage::packageInitializingRootNodeAgendaMetadata(
        MXK::P()->fileSystem()->emptyDirectoryNode(), std::make_shared<MXKAgenda>(), metadata, &error);
    EXPECT_TRUE(package) << PFVerboseDescription(error);
    if (!package) return PFURL();
    auto url = package->writeToDirectoryURLWithName(PFURL::fileURLWithPath(handedFolder(), true), name, &error);
    EXPECT_TRUE(url) << PFVerboseDescription(error);
    return url.value_or(PFURL());
  }

  // Gives bare file names with their extension, in a set, so the order in which the directory is
  // read does not matter.
  std::set<std::string> libraryNames() const {
    std::set<std::string> names;
    if (std::filesystem::exists(libraryFolder()))
      for (const auto& entry : std::filesystem::directory_iterator(libraryFolder()))
        names.insert(entry.path().filename().string());
    return names;
  }

  // The staging folders (UUID names) in the temporary directory.
  static std::set<std::string> stagingFolders() {
    // Only names that parse as a UUID are kept, so other temporary files may come and go without
    // upsetting the comparisons. A missing temporary directory gives an empty set.
    std::set<std::string> folders;
    if (std::filesystem::exists(temporaryFolder()))
      for (const auto& entry : std::filesystem::directory_iterator(temporaryFolder()))
        if (PFUUID::fromString(entry.path().filename().string())) folders.insert(entry.path().filename().string());
    return folders;
  }

  // Relies on openWindows() listing the newest window last. Tests also count on the window opened
  // last being the one in front.
  std::shared_ptr<LSAWindow> openWindow() {
    app->windows()->openWindowForBehavior(nullptr, LVMWindowOpenBehavior::default_);
    return app->windows()->openWindows().back();
  }

  // The activityView source is what sends a file through staging and the daemon although
  // openInPlace is set; the in-place test leaves the source out and sees no staging.
  static LVMDocumentImporter::Context shared() {
    return {.openInPlace = true, .sourceApplication = LVMDocumentImporter::Context::SourceApplication::activityView};
  }

  // Everything the daemon and the app have to do, then the quiet period.
  void settleBurst(std::size_t expectedInLibrary) {
    // Both conditions are needed: a file can be visible in the library while its operation is
    // still counted as in flight. The number is that of the whole library, which SetUp emptied.
    // Callers step over the quiet period themselves with clock.advance.
    ASSERT_TRUE(waitFor(
        [&] { return libraryNames().size() == expectedInLibrary && importer->inFlightIngestionOperations() == 0; }));
  }

  // gtest builds a new fixture object for each test, so recorded openings and window sets do not
  // carry over.
  std::shared_ptr<ImportTestWindows> windows = std::make_shared<ImportTestWindows>();
  std::shared_ptr<LVMDocumentImporter> importer;
  std::set<std::string> stagingBefore;
};

TEST_F(DocumentImportTest, ABurstOfSharedFilesIsIngestedWholeAndOpensNothing) {
  auto library = openWindow();
  // Without a window able to take an agenda, the later check that nothing opened would pass for
  // the wrong reason.
  windows->libraryWindows.insert(library);
  // The ingestions held once staged (staging runs off the main thread).
  KXTOperationQueue::lsk_backgroundQueue()->setSuspended(true);
  for (const char* name : {"Algebra", "Biology", "Chemistry"}) importer->importDocument(makePackage(name), shared());
  // With the background queue suspended no ingestion can finish, so the three folders and the
  // three operations can be seen together and stay until the queue resumes.
  EXPECT_TRUE(waitFor([&] {
    return stagingFolders().size() == stagingBefore.size() + 3 && importer->inFlightIngestionOperations() == 3;
  })) << "each file is staged in a folder of its own";
  KXTOperationQueue::lsk_backgroundQueue()->setSuspended(false);

  settleBurst(3);
  EXPECT_EQ(libraryNames(),
            (std::set<std::string>{"Algebra.lessonagenda", "Biology.lessonagenda", "Chemistry.lessonagenda"}));
  // One second is past the quiet period, which the single-file test places between 0.7 and 0.8
  // seconds, so an empty list here does not just mean that it is too early.
  clock.advance(1.0);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(windows->opened.empty()) << "a burst of several agendas leaves them in the library";
  EXPECT_TRUE(waitFor([&] { return stagingFolders() == stagingBefore; })) << "every staging folder is removed";
  EXPECT_TRUE(library->presentedAlerts().empty());
}

TEST_F(DocumentImportTest, OneSharedFileOpensInTheLibraryWindowAfterAQuietBurst) {
  auto other = openWindow();
  auto library = openWindow();  // in front
  // Only this window is registered; the other one stays unavailable, so the opening must land
  // here.
  windows->libraryWindows.insert(library);
  importer->importDocument(makePackage("Geometry"), shared());
  settleBurst(1);

  // The two steps bracket the quiet period: at 0.7 seconds nothing may have opened, and at 0.7 +
  // 0.1 = 0.8 seconds the document must open.
  clock.advance(0.7);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(windows->opened.empty()) << "still inside the quiet period";
  clock.advance(0.1);
  ASSERT_TRUE(waitFor([&] { return !windows->opened.empty(); }));
  // Stops the test unless there is exactly one entry, since the lines below index it.
  ASSERT_EQ(windows->opened.size(), 1u);
  EXPECT_EQ(windows->opened[0].window, library);
  EXPECT_EQ(windows->opened[0].how, "home");
  EXPECT_EQ(windows->opened[0].document->fileURL().path(), libraryFolder() + "/Geometry.lessonagenda")
      << "the library's copy opens, not the handed-over file";
  EXPECT_TRUE(waitFor([&] { return stagingFolders() == stagingBefore; }));
  EXPECT_NE(other, nullptr);
}

TEST_F(DocumentImportTest, ADaemonErrorIsShownInTheFirstForegroundWindow) {
  auto behind = openWindow();
  auto front = openWindow();
  const std::string broken = handedFolder() + "/Broken.lessonagenda";
  // The package is an ordinary folder holding an ordinary file, so staging accepts it and the
  // error comes from reading its content later, in the daemon.
  std::filesystem::create_directories(broken);
  { std::ofstream(broken + "/Agenda.plist") << "not a property list"; }

  importer->importDocument(PFURL::fileURLWithPath(broken, true), shared());
  ASSERT_TRUE(waitFor([&] { return !front->presentedAlerts().empty(); }));
  EXPECT_TRUE(behind->presentedAlerts().empty());
  ASSERT_EQ(front->presentedAlerts().size(), 1u);
  EXPECT_FALSE(front->presentedAlerts()[0]->title().empty()) << "the daemon's error is described";
  EXPECT_TRUE(libraryNames().empty());
  // Polled, because the alert may be up before the operation is counted out.
  EXPECT_TRUE(waitFor([&] { return importer->inFlightIngestionOperations() == 0; }));
  EXPECT_TRUE(waitFor([&] { return stagingFolders() == stagingBefore; })) << "a failed ingestion is cleaned up too";
  // Lets the quiet period run out, to show that a failed import does not open anything late.
  clock.advance(1.0);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(windows->opened.empty());
}

TEST_F(DocumentImportTest, AFileOfANewerFormatIsRefusedNamingTheVersionItNeeds) {
  auto front = openWindow();
  const PFURL newer = makeNewerFormatPackage("Week 1");
  importer->importDocument(newer, shared());
  ASSERT_TRUE(waitFor([&] { return !front->presentedAlerts().empty(); }));
  const auto alert = front->presentedAlerts()[0];
  const std::string needed = lvm_isDeskonKestrix() ? "8.4" : "9.1";
  // The title names the agenda without its file extension.
  EXPECT_EQ(alert->title(), "Lessonary " + needed + " or later is required to open Week 1");
  EXPECT_EQ(alert->subtitle(), "Update Lessonary to open this agenda");
  EXPECT_TRUE(waitFor([&] { return importer->inFlightIngestionOperations() == 0; }));
  EXPECT_TRUE(libraryNames().empty()) << "nothing of it reaches the library";
  EXPECT_TRUE(std::filesystem::exists(newer.path() + "/" + MXKAgendaPackageMetadataFileName)) << "the file is left as it was";

  // Opened where it lies, the app's document refuses it the same way.
  PFErrorRef error;
  // This path involves neither importer nor daemon: the package is opened directly, and the format
  // check must refuse it with the version error.
  EXPECT_EQ(MXKAgendaPackage::packageOpeningURL(newer, &error), nullptr);
  EXPECT_TRUE(error && error->isErrorWithDomainCode(MXKErrorDomain, MXKErrorCodeAgendaFileVersionUnsupported))
      << PFVerboseDescription(error);
}

TEST_F(DocumentImportTest, APackageWithALinkOutOfItIsRefusedAndNothingIsCopied) {
  auto front = openWindow();
  const PFURL package = makePackage("Linked");
  const std::string secret = handedFolder() + "/secret.txt";
  { std::ofstream(secret) << "outside the package"; }
  // The link lies inside the package and its target outside, so a copy that followed it would
  // carry the text of secret.txt into the library.
  ASSERT_EQ(::symlink(secret.c_str(), (package.path() + "/Attachment.txt").c_str()), 0);

  importer->importDocument(package, shared());
  EXPECT_EQ(stagingFolders(), stagingBefore) << "nothing is staged, not even an empty folder";
  ASSERT_TRUE(waitFor([&] { return !front->presentedAlerts().empty(); }));
  // Read once without waiting: by the time the alert is shown, the import must already be counted
  // out.
  EXPECT_EQ(importer->inFlightIngestionOperations(), 0);
  clock.advance(1.0);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(libraryNames().empty()) << "the daemon was never asked";
}

TEST_F(DocumentImportTest, StagingAcceptsOnlyRegularFilesAndFolders) {
  const std::string root = handedFolder() + "/tree";
  std::filesystem::create_directories(root + "/folder");
  { std::ofstream(root + "/folder/file.txt") << "x"; }
  // Opening a pipe for reading blocks until a writer appears, so it has to be refused by its type
  // and not by trying to read it.
  ASSERT_EQ(::mkfifo((handedFolder() + "/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((root + "/folder").c_str(), (handedFolder() + "/folder-link").c_str()), 0);
  // Put beside file.txt on purpose: staging file.txt alone succeeds, while staging root must walk
  // down to this link and refuse the whole tree.
  ASSERT_EQ(::symlink("/etc/passwd", (root + "/folder/deep-link").c_str()), 0);
  // Lengths without blocks behind them: what a copy would write counts.
  const std::string sparse = handedFolder() + "/Huge.agenda";
  std::filesystem::create_directories(handedFolder() + "/many/Agenda");
  { std::ofstream created(sparse); }
  // resize_file sets the length without writing data, so one byte over the limit costs almost no
  // disk space. The file below has exactly the limit and must be accepted, which makes the limit
  // inclusive.
  std::filesystem::resize_file(sparse, LVMDocumentIngestionOperation::kMaxStagedBytes + 1);
  const std::string full = handedFolder() + "/Full.agenda";
  { std::ofstream created(full); }
  std::filesystem::resize_file(full, LVMDocumentIngestionOperation::kMaxStagedBytes);
  // Fills the folder with exactly kMaxStagedItems files; the folders many and Agenda count too and
  // push the total over the limit. Each temporary stream closes at the end of its statement, so
  // open descriptors do not pile up.
  for (std::size_t index = 0; index < LVMDocumentIngestionOperation::kMaxStagedItems; ++index)
    std::ofstream(handedFolder() + "/many/Agenda/" + std::to_string(index));

  struct Case {
    std::string path;
    int refusal;  // errno, 0 for accepted
  };
  const std::vector<Case> cases = {
      {root + "/folder/file.txt", 0},
      {handedFolder() + "/pipe", ENOTSUP},
      {handedFolder() + "/folder-link", ELOOP},
      {root, ELOOP},  // the link two folders down
      {"/dev/null", ENOTSUP},
      {full, 0},
      {sparse, EFBIG},
      {handedFolder() + "/many", EFBIG},  // one entry too many, with the folders
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto before = stagingFolders();
    // Called directly and not through the importer, so the result is there on return and the
    // folder checks below need no waiting.
    auto staged = LVMDocumentIngestionOperation::copyToAccessibleLocation(PFURL::fileURLWithPath(c.path));
    if (c.refusal == 0) {
      ASSERT_TRUE(staged.ok());
      struct stat folder {};
      ASSERT_EQ(::stat(staged.value().URLByDeletingLastPathComponent().path().c_str(), &folder), 0);
      EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the staging folder is the app's alone";
      EXPECT_EQ(staged.value().lastPathComponent(), PFURL::fileURLWithPath(c.path).lastPathComponent());
      // No ingestion operation takes over this copy, so the test removes the staging folder
      // itself.
      std::filesystem::remove_all(staged.value().URLByDeletingLastPathComponent().path());
    } else {
      ASSERT_FALSE(staged.ok());
      // The refusal must carry the exact errno in the POSIX domain: for example ELOOP for a link
      // and ENOTSUP for a pipe or device.
      EXPECT_TRUE(staged.error()->isErrorWithDomainCode(PFPOSIXErrorDomain, c.refusal))
          << PFVerboseDescription(staged.error());
      EXPECT_EQ(stagingFolders(), before);
    }
  }
}

TEST_F(DocumentImportTest, AnOversizedFileIsRefusedBeforeAnyByteIsWrittenAndStagingLeavesTheMainLoopFree) {
  auto front = openWindow();
  const std::string huge = handedFolder() + "/Huge.agenda";
  { std::ofstream created(huge); }
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);  // sparse: 1 GiB long, nothing on disk

  // The staging worker is held: the main loop goes on meanwhile (a timer of
  // the app's clock fires), and the import counts as in flight.
  LVMDocumentImporter::stagingQueue().setSuspended(true);
  importer->importDocument(PFURL::fileURLWithPath(huge), shared());
  bool fired = false;
  // Half a second of the app's clock is enough to fire this timer, but only if the main loop is
  // not blocked by the held staging work.
  auto timer = PFRunLoop::main().scheduleTimer(0.5, [&] { fired = true; });
  clock.advance(0.5);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return fired; }));
  // The import counts from the moment it is handed over, before the staging worker has looked at
  // the file.
  EXPECT_EQ(importer->inFlightIngestionOperations(), 1);
  EXPECT_TRUE(front->presentedAlerts().empty());
  // The queue is reached through a static call and not through this importer, so it must be
  // resumed here for the refusal to arrive.
  LVMDocumentImporter::stagingQueue().setSuspended(false);

  ASSERT_TRUE(waitFor([&] { return !front->presentedAlerts().empty(); }));
  EXPECT_NE(front->presentedAlerts()[0]->title().find("too large"), std::string::npos)
      << front->presentedAlerts()[0]->title();
  EXPECT_EQ(importer->inFlightIngestionOperations(), 0);
  EXPECT_EQ(stagingFolders(), stagingBefore) << "nothing is staged, not even an empty folder";
  clock.advance(1.0);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(libraryNames().empty()) << "the daemon was never asked";
}

TEST_F(DocumentImportTest, AFileThatMayOpenInPlaceOpensInTheSenderWithoutIngestion) {
  auto sender = openWindow();
  // An empty window answers withoutHome, which leads to the route recorded as "new main content".
  windows->emptyWindows.insert(sender);
  const PFURL package = makePackage("Physics");
  importer->importDocument(package, {.openInPlace = true, .sender = sender});
  EXPECT_EQ(stagingFolders(), stagingBefore);
  ASSERT_TRUE(waitFor([&] { return !windows->opened.empty(); }));
  EXPECT_EQ(windows->opened[0].window, sender);
  EXPECT_EQ(windows->opened[0].how, "new main content");
  // The original URL is opened, unlike a shared file, where the library's copy is.
  EXPECT_EQ(windows->opened[0].document->fileURL(), package);
  EXPECT_TRUE(libraryNames().empty());

  // Opened again from elsewhere while its editor is shown: that window is
  // brought forward (the desktop build does so even when it is in front).
  auto editor = openWindow();
  windows->editors.push_back({editor, package});
  // editor was opened last and is in front; bringing sender forward first means editor can return
  // to the foreground only through the import below.
  sender->activate();
  importer->importDocument(package, {.openInPlace = true, .canFocusExistingWindow = true});
  ASSERT_TRUE(waitFor([&] { return editor->state() == LVMWindowState::foregrounded; }));
  EXPECT_EQ(windows->opened.size(), 1u);

  // Without leave to focus, a sender showing a sheet passes the document to
  // a new editor window.
  importer->importDocument(package, {.openInPlace = true, .sender = editor});
  // editor is in neither window set, so availability() reports it unavailable and the document
  // goes to a window of its own.
  ASSERT_TRUE(waitFor([&] { return windows->opened.size() == 2; }));
  EXPECT_EQ(windows->opened[1].how, "new window");
  // The counter runs over all three imports of this test, and only one of them may clear staged
  // content.
  EXPECT_EQ(windows->clearedStagedContent, 1);
}

}  // namespace

namespace {

TEST_F(DocumentImportTest, ACancelledIngestionEndsWith404AndRemovesItsStagingFolder) {
  // make() has already staged the package when it returns, so the extra folder can be counted
  // before the operation is queued.
  auto staged = LVMDocumentIngestionOperation::make(makePackage("Cancelled"));
  ASSERT_TRUE(staged.ok());
  auto operation = staged.value();
  EXPECT_EQ(stagingFolders().size(), stagingBefore.size() + 1);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  // The queue may or may not have started the operation by now; in both cases it must finish with
  // the cancelled error and remove its folder.
  operation->cancel();
  ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(operation->error(), KXTErrorCancelled)) << PFVerboseDescription(operation->error());
  EXPECT_TRUE(waitFor([&] { return stagingFolders() == stagingBefore; }));
}

}  // namespace
