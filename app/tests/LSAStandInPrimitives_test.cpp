// What later view-model tests rely on of the stand-in app: its windows,
// agenda documents over packages on disk (a write that cannot be saved is
// kept and saved later), scripted alert answers, and pictures of the
// system symbols and mascots.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/core/graphics/MXKImageDescriptor.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "app/LSAAgendaDocument.h"
#include "app/LSAAlertScript.h"
#include "app/LSAStandInApp.h"
#include "app/LSAWindowPrimitives.h"
#include "app/testing/LSAFragileAgendaPackage.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFUserActivity.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

// An alert of the alert view models to come: an object of its own that the
// window holds under that type and never looks into.
std::shared_ptr<LVMNewAlertViewModel> opaqueAlert() {
  // The one-byte owner gives each alert an address of its own, so two alerts compare unequal. The
  // pointer returned shares the byte's lifetime but points at no real view model: reading through
  // it would be undefined, and when the last reference goes a char is deleted, not an alert.
  auto owner = std::make_shared<char>(0);
  return std::shared_ptr<LVMNewAlertViewModel>(owner, reinterpret_cast<LVMNewAlertViewModel*>(owner.get()));
}

class LSAStandInPrimitivesTest : public ::testing::Test {
 protected:
  // A home of each test's own: a repeat in one process must not find the
  // packages the last run wrote.
  PFTestHome home;

  // Runs after `home` is constructed, so the app starts with the test's own home already in place.
  void SetUp() override {
    app = LSAStandInApp::make();
    app->start();
  }

  // A new package "<name>.lessonagenda" in the test's home with one item.
  PFURL writePackage(const std::string& name, const std::string& itemTitle) {
    // The helper returns a value, so it cannot use the ASSERT macros, which need a void function.
    // It records failures with EXPECT.
    PFErrorRef error;
    auto package = MXKAgendaPackage::emptyPackageWithError(&error);
    EXPECT_NE(package, nullptr);
    // The package's agenda is edited through a mutable copy and handed back with updateToAgenda;
    // until then the package still holds the empty one. The single item is what lets the tests
    // call items().front().
    auto agenda = package->agenda()->mutableCopy();
    agenda->setItems({std::make_shared<MXKAgendaItem>(PFValue(60.0), itemTitle)});
    EXPECT_TRUE(package->updateToAgenda(*agenda, &error));
    auto url = package->writeToDirectoryURLWithName(PFURL::fileURLWithPath(PFHomeDirectory(), true), name, &error);
    EXPECT_TRUE(url.has_value()) << PFVerboseDescription(error);
    // After a failed write the caller still gets a URL, one where no package lies, so the test
    // goes on to fail at its open instead of reading an empty optional.
    return url.value_or(PFURL::fileURLWithPath("/nonexistent"));
  }

  // Turns the asynchronous open into a plain call: it starts the open, runs the main loop until
  // the completion answers, and returns the document, or null when the open failed. With `error`
  // given, the completion's error is copied there, null included.
  std::shared_ptr<LVMLiveAgendaDocument> open(const PFURL& url, PFErrorRef* error = nullptr) {
    bool answered = false;
    std::shared_ptr<LVMLiveAgendaDocument> opened;
    LVM::P()->agendaDocumentPrimitives()->agendaDocumentAt(url)->openCompletion(
        [&](std::shared_ptr<LVMLiveAgendaDocument> document, PFErrorRef failure) {
          // Guards the contract that a completion is called once; a second call would replace the
          // document the test already holds.
          EXPECT_FALSE(answered) << "answered twice";
          answered = true;
          opened = std::move(document);
          if (error) *error = failure;
        });
    // The completion has to come from a later turn of the main loop, never from inside
    // openCompletion, so callers can finish their own set-up before it runs.
    EXPECT_FALSE(answered) << "answered before a turn of the main loop";
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return answered; }));
    return opened;
  }

  static std::string firstItemTitle(const LVMLiveAgendaDocument& document) {
    // The cast lets the helper take a const reference though agenda() is called on a non-const
    // document; nothing is changed through it. An agenda without items gives an empty title
    // instead of a front() on an empty list.
    auto agenda = const_cast<LVMLiveAgendaDocument&>(document).agenda();
    return agenda->items().empty() ? std::string() : agenda->items().front()->title();
  }

  std::shared_ptr<LSAStandInApp> app;
};

// Follows one edit through the four places it must show: the document, its publisher, the package
// on disk, and the undo history in both directions.
TEST_F(LSAStandInPrimitivesTest, AWrittenAgendaIsPublishedOnDiskAndWalkedBackByUndo) {
  const PFURL url = writePackage("Lesson", "Warm-up");
  auto document = open(url);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(firstItemTitle(*document), "Warm-up");
  EXPECT_FALSE(document->canUndo());
  // The editor is titled by the file, as the teacher named it, whatever
  // title the agenda holds (a new one holds "My Agenda").
  EXPECT_EQ(document->title(), "Lesson");

  std::vector<std::string> published;
  // Subscribing delivers the current agenda at once, which is why "Warm-up" is the first entry
  // before anything is written.
  auto token = document->agendaPublisher().sink([&](const std::shared_ptr<const MXKAgenda>& agenda) {
    // Delivered after the document holds it.
    EXPECT_EQ(agenda, document->agenda());
    published.push_back(agenda->items().front()->title());
  });
  // The edit is made on a copy. Changing the held agenda in place would also change the object
  // that subscribers were given and that undo has to return to.
  auto edited = document->agenda()->mutableCopy();
  edited->setItems({std::make_shared<MXKAgendaItem>(PFValue(120.0), "Experiment")});
  document->writeAgenda(edited);
  EXPECT_EQ(firstItemTitle(*document), "Experiment");
  // The content at subscription first, then the write.
  EXPECT_EQ(published, (std::vector<std::string>{"Warm-up", "Experiment"}));

  // On disk: a fresh read of the package has the new item.
  PFErrorRef error;
  // Opening the package anew from its URL reads past the document's memory. No save was asked for
  // here, so this shows that writeAgenda itself reaches the disk.
  auto onDisk = MXKAgendaPackage::packageOpeningURL(url, &error);
  ASSERT_NE(onDisk, nullptr) << PFVerboseDescription(error);
  ASSERT_EQ(onDisk->agenda()->items().size(), 1u);
  EXPECT_EQ(onDisk->agenda()->items().front()->title(), "Experiment");

  ASSERT_TRUE(document->canUndo());
  document->undo();
  EXPECT_EQ(firstItemTitle(*document), "Warm-up");
  EXPECT_TRUE(document->canRedo());
  document->redo();
  EXPECT_EQ(firstItemTitle(*document), "Experiment");
  // Undo and redo publish like a write does: the entries are the subscription, the write, the undo
  // and the redo, in that order.
  EXPECT_EQ(published, (std::vector<std::string>{"Warm-up", "Experiment", "Warm-up", "Experiment"}));
}

// The document is opened while its folder is still there, and the folder is taken away only then,
// so it is the write that fails and not the open.
TEST_F(LSAStandInPrimitivesTest, AWriteThatCannotReachThePackageStaysUnsavedUntilASaveSucceeds) {
  LSAFragileAgendaPackage fragile("fragile");
  const auto& url = fragile.url();
  ASSERT_TRUE(url.has_value());
  auto document = open(*url);
  ASSERT_NE(document, nullptr);
  EXPECT_FALSE(document->hasUnsavedChanges());
  // Asks for a save and waits for its answer. The optional tells "not answered yet" from "answered
  // false", which a plain bool could not.
  auto save = [&] {
    std::optional<bool> success;
    document->saveCompletion([&](bool ok) { success = ok; });
    EXPECT_FALSE(success.has_value()) << "answered before a turn of the main loop";
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return success.has_value(); }));
    return success.value_or(false);
  };

  fragile.takeFolderAway();
  auto edited = document->agenda()->mutableCopy();
  edited->setItems({std::make_shared<MXKAgendaItem>(PFValue(30.0), "Kept in memory")});
  // writeAgenda reports no failure to its caller. The edit is held in memory, and
  // hasUnsavedChanges() is how the failed write shows.
  document->writeAgenda(edited);
  EXPECT_EQ(firstItemTitle(*document), "Kept in memory");
  EXPECT_TRUE(document->hasUnsavedChanges());
  EXPECT_FALSE(save());
  // A failed save must not clear the mark, or the edit would be taken for saved and lost on close.
  EXPECT_TRUE(document->hasUnsavedChanges());

  // The folder is back: the save writes what was kept.
  fragile.giveFolderBack();
  EXPECT_TRUE(save());
  PFErrorRef error;
  EXPECT_FALSE(document->hasUnsavedChanges());
  // Reads the package again from disk, so the test does not rest on the document's own word that
  // it was saved.
  auto onDisk = MXKAgendaPackage::packageOpeningURL(*url, &error);
  ASSERT_NE(onDisk, nullptr) << PFVerboseDescription(error);
  ASSERT_EQ(onDisk->agenda()->items().size(), 1u);
  EXPECT_EQ(onDisk->agenda()->items().front()->title(), "Kept in memory");
}

// Opens of one package are counted: two opens give one object with a count of 2, the first close
// leaves 1 and the document open, the second reaches 0 and drops it, and a third finds nothing to
// close and answers false.
TEST_F(LSAStandInPrimitivesTest, OneOpenDocumentPerPackageUntilEveryOpenIsClosed) {
  const PFURL url = writePackage("Shared", "Intro");
  auto first = open(url);
  auto second = open(url);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  auto close = [&](const std::shared_ptr<LVMLiveAgendaDocument>& document) {
    std::optional<bool> success;
    document->closeCompletion([&](bool ok) { success = ok; });
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return success.has_value(); }));
    return success.value_or(false);
  };
  EXPECT_TRUE(close(first));
  EXPECT_EQ(app->documents()->openDocumentAt(url), first) << "one open is left";
  EXPECT_TRUE(first->isOpen());
  EXPECT_TRUE(close(second));
  EXPECT_EQ(app->documents()->openDocumentAt(url), nullptr);
  EXPECT_FALSE(first->isOpen());
  EXPECT_FALSE(close(first)) << "a close without an open";
  // `first` is still held here, so the new document cannot happen to get the same address, and the
  // comparison really shows a new object.
  EXPECT_NE(open(url), first) << "opened anew";
}

TEST_F(LSAStandInPrimitivesTest, AMissingOrDamagedPackageFailsToOpen) {
  PFErrorRef error;
  EXPECT_EQ(open(PFURL::fileURLWithPath(PFPathByAppendingComponent(PFHomeDirectory(), "None.lessonagenda"), true),
                 &error),
            nullptr);
  EXPECT_NE(error, nullptr);

  const PFURL url = writePackage("Damaged", "Intro");
  // The package folder stays whole and only its property list becomes unreadable, which takes a
  // different path from the missing package above. The ASSERT makes sure the damage was done
  // before the open is judged.
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(
      PFDataFromString("not a property list"), PFPathByAppendingComponent(url.path(), "Agenda.plist")));
  // Cleared so that the error of the missing package cannot satisfy the check on the damaged one.
  error = nullptr;
  EXPECT_EQ(open(url, &error), nullptr);
  EXPECT_NE(error, nullptr);
}

// Starting to edit an item revokes whoever was editing it, by calling the handler given at that
// editor's start. The counters show which editor lost its place.
TEST_F(LSAStandInPrimitivesTest, AnItemHasOneEditorAtATime) {
  auto document = open(writePackage("Editing", "Intro"));
  ASSERT_NE(document, nullptr);
  auto item = document->agenda()->items().front();
  int firstRevoked = 0, secondRevoked = 0;
  auto firstToken = document->beginEditingItemRevokeHandler(item, [&] { ++firstRevoked; });
  auto secondToken = document->beginEditingItemRevokeHandler(item, [&] { ++secondRevoked; });
  EXPECT_EQ(firstRevoked, 1);
  // The first editor's late cancel leaves the second one editing.
  firstToken.cancel();
  // A third editor is the probe: had the first token's late cancel ended the second editor's turn,
  // nobody would be left to revoke and secondRevoked would stay 0.
  auto third = document->beginEditingItemRevokeHandler(item, [] {});
  EXPECT_EQ(secondRevoked, 1);
}

TEST_F(LSAStandInPrimitivesTest, WindowsOpenForTheirActivityAndLeaveWhenClosed) {
  auto windows = app->windows();
  std::vector<std::shared_ptr<PFUserActivity>> configured;
  windows->setConfigureHook(
      [&](const std::shared_ptr<LSAWindow>&, const std::shared_ptr<PFUserActivity>& activity) {
        configured.push_back(activity);
      });
  // Both activities have the same type string, so the comparison below, which is by pointer, can
  // tell that the hook was handed these objects and not equal copies.
  auto main = std::make_shared<PFUserActivity>("lessonary-window-activity");
  auto sheet = std::make_shared<PFUserActivity>("lessonary-window-activity");
  LVM::P()->windowPrimitives()->openWindowForBehavior(main, LVMWindowOpenBehavior::default_);
  LVM::P()->windowPrimitives()->openWindowForBehavior(sheet, LVMWindowOpenBehavior::asSheet);
  EXPECT_EQ(configured, (std::vector<std::shared_ptr<PFUserActivity>>{main, sheet})) << "the very same activities";

  auto listed = LVM::P()->windowPrimitives()->windows();
  ASSERT_EQ(listed.size(), 2u);
  auto first = windows->openWindows()[0];
  auto second = windows->openWindows()[1];
  EXPECT_EQ(second->openBehavior(), LVMWindowOpenBehavior::asSheet);
  // The window opened last is in front, and opening it sent the earlier one to the background.
  EXPECT_EQ(first->state(), LVMWindowState::backgrounded);
  EXPECT_EQ(second->state(), LVMWindowState::foregrounded);
  EXPECT_NE(first->persistentIdentifier(), second->persistentIdentifier());

  std::vector<LVMWindowState> states;
  // The publisher gives the state at subscription first, so the expected list starts with
  // backgrounded, then has foregrounded for activate() and closed for close().
  auto token = first->statePublisher().sink([&](LVMWindowState state) { states.push_back(state); });
  first->activate();
  EXPECT_EQ(second->state(), LVMWindowState::backgrounded);
  first->close();
  // Activating a closed window must do nothing: the expected list ends at closed, with no further
  // foregrounded.
  first->activate();
  EXPECT_EQ(states, (std::vector<LVMWindowState>{LVMWindowState::backgrounded, LVMWindowState::foregrounded,
                                                 LVMWindowState::closed}));
  ASSERT_EQ(LVM::P()->windowPrimitives()->windows().size(), 1u);
  EXPECT_EQ(LVM::P()->windowPrimitives()->windows()[0], second);
}

TEST_F(LSAStandInPrimitivesTest, AlertsTakeTheScriptedAnswersInOrderAndCancellingTakesThemDown) {
  LVM::P()->windowPrimitives()->openWindowForBehavior(std::make_shared<PFUserActivity>("lessonary-window-activity"),
                                                      LVMWindowOpenBehavior::default_);
  auto window = app->windows()->openWindows().front();
  // One answer is scripted for two alerts, so the first takes it and the second finds none.
  app->alertScript()->answerNextWith("End Class");
  // The alert view models come later; the window holds what it is given.
  auto alertA = opaqueAlert();
  auto alertB = opaqueAlert();
  auto shownA = window->presentAlert(alertA);
  auto shownB = window->presentAlert(alertB);
  const auto& presentations = app->alertScript()->presentations();
  ASSERT_EQ(presentations.size(), 2u);
  EXPECT_EQ(presentations[0].answer, "End Class");
  EXPECT_EQ(presentations[0].windowIdentifier, window->persistentIdentifier());
  EXPECT_EQ(presentations[1].answer, std::nullopt) << "the script ran out";
  // Cancelling what presentAlert returned takes down that alert alone; the other stays in the
  // window's list.
  shownA.cancel();
  EXPECT_EQ(window->presentedAlerts(), (std::vector<std::shared_ptr<LVMNewAlertViewModel>>{alertB}));
}

}  // namespace

namespace {
// The share of a picture's pixels that are drawn (mostly opaque).
double drawnShare(MXKImage& image) {
  // Counts the pixels whose fourth component, the alpha, is above 128 and divides by the number of
  // pixels. In a 32 by 32 bitmap a share above 0.05 takes at least 52 of the 1024 pixels.
  auto pixels = image.CGImage();
  // No bitmap or one of no width counts as nothing drawn, which fails the callers' lower bound and
  // avoids dividing zero by zero.
  if (!pixels || pixels->width() == 0) return 0;
  std::size_t drawn = 0;
  for (std::size_t y = 0; y < pixels->height(); ++y) {
    for (std::size_t x = 0; x < pixels->width(); ++x) drawn += pixels->pixelAt(x, y)[3] > 128;
  }
  return static_cast<double>(drawn) / static_cast<double>(pixels->width() * pixels->height());
}

TEST_F(LSAStandInPrimitivesTest, SymbolsAndMascotsArePicturesOfTheDesktopThemeOrOfTheLibrary) {
  // Every mascot: its symbol (the theme's, else the library's own
  // drawing) and its descriptor's bundle fallback, the library's drawing of
  // the same name.
  std::vector<std::shared_ptr<const MXKCourseMascot>> mascots = MXKCourseMascot::allMascots();
  // The default mascot is added by hand so that it is checked whether or not the library lists it
  // among the others.
  mascots.push_back(MXKCourseMascot::defaultImmutableMascot());
  for (const auto& mascot : mascots) {
    auto symbol = MXKImages::systemImageNamed(mascot->symbolName());
    ASSERT_NE(symbol, nullptr) << mascot->symbolName();
    EXPECT_TRUE(symbol->isTemplateImage());
    EXPECT_EQ(symbol->size(), (PFSize{32, 32}));
    EXPECT_GT(drawnShare(*symbol), 0.05) << mascot->symbolName() << " draws next to nothing";
    auto descriptor = mascot->imageDescriptor();
    EXPECT_EQ(descriptor->type(), MXKImageDescriptorTypeSystemNameWithBundleFallback);
    EXPECT_TRUE(descriptor->requiresLocalization());
    // Asked for directly, because the symbol above may have come from the theme and would hide a
    // missing drawing in the library.
    auto drawing = MXKImages::mentorixKitTemplateImageNamed(mascot->symbolName());
    ASSERT_NE(drawing, nullptr);
    EXPECT_GT(drawnShare(*drawing), 0.05) << "no drawing of its own for " << mascot->symbolName();
  }
  // Symbols of the teacher's screens: the home screen's group, the file
  // list's file and missing file, the sidebar's and the inbox's buttons.
  for (const char* name : {"house.fill", "arrow.forward.circle", "doc", "exclamationmark.circle", "trash", "plus.circle",
                           "pencil", "person.crop.circle", "lock", "square.grid.2x2"}) {
    auto symbol = MXKImages::systemImageNamed(name);
    ASSERT_NE(symbol, nullptr) << name;
    EXPECT_GT(drawnShare(*symbol), 0.03) << name << " draws next to nothing";
  }
  // An unknown name gives null and not a blank picture, so a caller can tell that a symbol is
  // missing.
  EXPECT_EQ(MXKImages::systemImageNamed("no.such.symbol"), nullptr);
  // A name cannot reach outside the library's resources.
  EXPECT_EQ(MXKImages::systemImageNamed("../Resources/globe"), nullptr);
}
}  // namespace
