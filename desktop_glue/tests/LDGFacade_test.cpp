/*
 * Exercises the desktop facade and the objects it hands out. One test loads the built bundle and
 * obtains the facade from its entry function; the others construct the facade, or a piece of it,
 * directly. Calls that act on the desktop are checked by what they leave behind on the shared
 * application object, on the workspace given to the facade or as a sheet on the key window. The
 * later tests cover the controller wrappers, the button-backed toolbar items with their images,
 * and file icons.
 */
#include <dlfcn.h>

#include "LessonaryViewModelKit/foundation/utilities/LVMBox.h"
#include "app/LSAWorkspace.h"
#include "desktop_glue/LDGButtonBackedToolbarItem.h"
#include "desktop_glue/LDGClassInfoViewController.h"
#include "desktop_glue/LDGConcreteFacade.h"
#include "desktop_glue/LDGMentorixKitViewController.h"
#include "desktop_glue/LDGToolbarItemProvider.h"
#include "desktop_glue/tests/LDGGlueTestSupport.h"
#include "desktop_glue/tests/LDGTestClassInfo.h"
#include "platform/deskframe/DFOpenPanel.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"

namespace {
using LDGFacadeTest = LDGGlueTest;

TEST_F(LDGFacadeTest, TheLoadedBundleMakesAFacadeThatHandsOutNewObjectsEachTime) {
  // RTLD_NOW resolves all symbols during loading, so a missing one fails here with a message and
  // not at some later call. RTLD_LOCAL keeps the bundle's symbols from satisfying those of
  // libraries loaded afterwards.
  void* bundle = dlopen(LDG_BUNDLE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(bundle, nullptr) << dlerror();
  auto entry = reinterpret_cast<LDXFacadeEntry>(dlsym(bundle, LDXFacadeEntryName));
  ASSERT_NE(entry, nullptr) << dlerror();
  std::shared_ptr<LDXFacade> facade;
  // The facade comes back through the pointer argument, so an entry function that failed to fill
  // it in shows as null in the next check.
  entry(&facade);
  ASSERT_TRUE(facade);
  auto firstProvider = facade->toolbarItemProvider();
  EXPECT_TRUE(firstProvider);
  // The first provider is still held while the second is made, so the two cannot share an address
  // by reuse: different pointers mean different objects.
  EXPECT_NE(firstProvider, facade->toolbarItemProvider());
  auto firstPrimitives = facade->displayPrimitives();
  EXPECT_TRUE(firstPrimitives);
  EXPECT_NE(firstPrimitives, facade->displayPrimitives());
  // A URL no application opens: an empty list, no default.
  const PFURL nowhere = *PFURL::URLWithString("lessonary-test-no-handler://x");
  EXPECT_TRUE(facade->URLsOfApplicationsHandlingURL(nowhere).empty());
  EXPECT_FALSE(facade->URLOfDefaultApplicationForURL(nowhere));
  // The bundle's objects are released before it is unloaded.
  firstProvider.reset();
  firstPrimitives.reset();
  facade.reset();
  // The code of those objects, destructors included, lies in the bundle, so releasing one after
  // this call could jump into unmapped memory. The entry pointer is unusable from here on too.
  dlclose(bundle);
}

TEST_F(LDGFacadeTest, HelpRevealAndApplicationLookupsGoToTheDesktop) {
  auto workspace = std::make_shared<LSAWorkspace>();
  const PFURL editor = PFURL::fileURLWithPath("/usr/share/applications/editor.desktop");
  workspace->setHandlersForScheme("file", {{editor}, editor});
  LDGConcreteFacade facade(workspace);
  // Without an anchor the general help is shown, even though a book is named, and no anchor is
  // recorded.
  facade.openHelpAnchorInBook(std::nullopt, std::string("Lessonary Help"));
  EXPECT_EQ(DFApplication::shared().generalHelpShown(), 1);
  EXPECT_TRUE(DFApplication::shared().helpAnchorsOpened().empty());
  // An anchor without a book is still opened; the missing book is passed on as missing.
  facade.openHelpAnchorInBook(std::string("start-a-class"), std::nullopt);
  ASSERT_EQ(DFApplication::shared().helpAnchorsOpened().size(), 1u);
  EXPECT_EQ(DFApplication::shared().helpAnchorsOpened()[0].first, "start-a-class");
  EXPECT_FALSE(DFApplication::shared().helpAnchorsOpened()[0].second);

  const PFURL file = PFURL::fileURLWithPath("/tmp/notes.txt");
  facade.revealURLInFilescope(file);
  EXPECT_EQ(workspace->revealed(), std::vector<PFURL>{file});
  EXPECT_EQ(facade.URLsOfApplicationsHandlingURL(file), std::vector<PFURL>{editor});
  EXPECT_EQ(facade.URLOfDefaultApplicationForURL(file), editor);
}

TEST_F(LDGFacadeTest, TheOpenPanelAnswersNoneAtOnceWithoutAKeyWindowAndTheChoiceOtherwise) {
  LDGConcreteFacade facade(std::make_shared<LSAWorkspace>());
  std::vector<std::optional<std::vector<PFURL>>> answers;
  auto record = [&](std::optional<std::vector<PFURL>> urls) { answers.push_back(std::move(urls)); };
  facade.presentOpenDialogAsSheetAllowingContentTypesAllowsMultipleSelectionCompletionHandler({"public.pdf"}, true, record);
  ASSERT_EQ(answers.size(), 1u);
  // No key window has been set yet, so the handler has already run by the time the call returns.
  // It gets no list at all, which is different from an empty one.
  EXPECT_FALSE(answers[0]);

  auto window = appWindow({{0, 0}, {800, 600}});
  DFApplication::shared().setKeyWindow(window);
  facade.presentOpenDialogAsSheetAllowingContentTypesAllowsMultipleSelectionCompletionHandler({"public.pdf"}, false, record);
  auto panel = std::dynamic_pointer_cast<DFOpenPanel>(window->attachedSheet());
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->allowedContentTypes(), std::vector<std::string>{"public.pdf"});
  EXPECT_FALSE(panel->allowsMultipleSelection());
  const PFURL chosen = PFURL::fileURLWithPath("/tmp/a.pdf");
  // Two files are refused in a single-selection panel, and the panel stays open. The handler is
  // not called for the refusal: the answers go from one to two only through the valid choice that
  // follows.
  EXPECT_FALSE(panel->choose({chosen, chosen}));
  ASSERT_TRUE(panel->choose({chosen}));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], std::vector<PFURL>{chosen});

  facade.presentOpenDialogAsSheetAllowingContentTypesAllowsMultipleSelectionCompletionHandler({}, true, record);
  ASSERT_TRUE(window->endSheet(DFOpenPanel::kModalResponseCancel));
  ASSERT_EQ(answers.size(), 3u);
  // Cancelling gives the same empty answer as having no key window, so a caller cannot tell the
  // two apart.
  EXPECT_FALSE(answers[2]);
}

TEST_F(LDGFacadeTest, ABoxedAlertShowsAndTheClassCardComesWrapped) {
  auto window = appWindow({{0, 0}, {800, 600}});
  DFApplication::shared().setKeyWindow(window);
  LDGConcreteFacade facade(std::make_shared<LSAWorkspace>());
  int acknowledged = 0;
  auto alert = std::make_shared<LVMNewAlertViewModel>(
      "Done", "", LVMNewAlertViewModel::Acknowledge{LVMNewAlertViewModel::Button::OK([&] { ++acknowledged; })});
  facade.showAlertWithBoxedViewModel(alert->boxed());
  ASSERT_TRUE(window->endSheet(1000));
  EXPECT_EQ(acknowledged, 1);

  auto wrapped = facade.classInfoViewControllerForViewModel(std::make_shared<LDGTestClassInfo>("1234"));
  // The facade returns the controller inside a wrapper, which has to be taken off before the cast
  // to the card's class can succeed.
  auto card = std::dynamic_pointer_cast<LDGClassInfoViewController>(NSViewControllerFromMXKViewController(wrapped));
  ASSERT_TRUE(card);
  // Digit views count from 0, so index 3 of "1234" shows the 4.
  EXPECT_EQ(card->digitView(3)->characterLabel()->stringValue(), "4");
}

TEST_F(LDGFacadeTest, WrappersOfOneControllerAreEqualAndUnwrapToIt) {
  class LDGTestWrapperSubclass : public LDGMentorixKitViewController {
   public:
    using LDGMentorixKitViewController::LDGMentorixKitViewController;
  };
  auto controller = std::make_shared<DFViewController>();
  auto first = MXKViewControllerFromNSViewController(controller);
  auto second = MXKViewControllerFromNSViewController(controller);
  auto& firstWrapper = dynamic_cast<LDGMentorixKitViewController&>(*first);
  auto& secondWrapper = dynamic_cast<LDGMentorixKitViewController&>(*second);
  EXPECT_NE(first, second);
  EXPECT_TRUE(firstWrapper.isEqual(secondWrapper));
  // Equal wrappers must hash alike, or hashed collections would treat two wrappers of one
  // controller as different.
  EXPECT_EQ(firstWrapper.hash(), secondWrapper.hash());
  EXPECT_EQ(NSViewControllerFromMXKViewController(second), controller);
  // The subclass wraps the same controller and is still unequal, because the exact class counts as
  // well. The bare controller on the next line is unequal to its own wrapper.
  EXPECT_FALSE(firstWrapper.isEqual(LDGTestWrapperSubclass(controller)));
  EXPECT_FALSE(firstWrapper.isEqual(*controller));
  // Two wrappers without a controller are equal to each other, but not to one that has a
  // controller.
  EXPECT_TRUE(LDGMentorixKitViewController(nullptr).isEqual(LDGMentorixKitViewController(nullptr)));
  EXPECT_FALSE(firstWrapper.isEqual(LDGMentorixKitViewController()));
  // Null converts to null in both directions, so no wrapper is ever made around a missing
  // controller here.
  EXPECT_EQ(MXKViewControllerFromNSViewController(nullptr), nullptr);
  EXPECT_EQ(NSViewControllerFromMXKViewController(nullptr), nullptr);
}

TEST(LDGMentorixKitViewControllerDeathTest, UnwrappingSomethingElseIsAProgrammingError) {
  // It implements the controller interface without being the glue's wrapper, so there is no
  // desktop controller inside to return.
  class LDGTestForeignController : public PFObject, public MXKViewController {};
  // The statement runs in a child process whose error output is matched against the text, so the
  // abort does not end the test run.
  EXPECT_DEATH(NSViewControllerFromMXKViewController(std::make_shared<LDGTestForeignController>()),
               "View controller is of unexpected class");
}

TEST_F(LDGFacadeTest, ButtonBackedItemsForwardToTheirButton) {
  LDGToolbarItemProvider provider;
  auto item = std::dynamic_pointer_cast<LDGButtonBackedToolbarItem>(provider.buttonBackedToolbarItemWithIdentifier("lock"));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->itemIdentifier(), "lock");
  // The button is the item's view, which is why the position lookup at the end of this test
  // measures the button.
  EXPECT_EQ(item->view(), item->backingButton());
  EXPECT_EQ(item->title(), "");
  EXPECT_EQ(item->backingButton()->image(), nullptr);
  EXPECT_EQ(item->backingButton()->bezelStyle(), 11);
  EXPECT_EQ(item->backingButton()->imagePosition(), 7);
  EXPECT_FALSE(item->backingButton()->translatesAutoresizingMaskIntoConstraints());

  item->setLabel("Lock");
  item->setTitle("Lock All");
  EXPECT_EQ(item->label(), "Lock");
  EXPECT_EQ(item->backingButton()->title(), "Lock All");
  int clicks = 0;
  item->setAction([&](const std::shared_ptr<PFObject>&, DFButton&) { ++clicks; });
  item->setEnabled(false);
  EXPECT_FALSE(item->backingButton()->isEnabled());
  item->backingButton()->performClick();
  item->setEnabled(true);
  item->backingButton()->performClick();
  // Two clicks were performed, but the first fell while the item was disabled, and disabling the
  // item disables its button.
  EXPECT_EQ(clicks, 1);

  // Where the item sits in its window's content.
  auto window = appWindow({{0, 0}, {800, 600}});
  auto bar = std::make_shared<DFView>(PFRect{{100, 10}, {400, 40}});
  window->contentView()->addSubview(bar);
  item->backingButton()->setFrame({{30, 5}, {60, 30}});
  bar->addSubview(item->backingButton());
  // The button's origin is added to that of the bar containing it: 100 + 30 gives 130 and 10 + 5
  // gives 15. The size stays 60 by 30.
  EXPECT_EQ(provider.sourceRectInWindowForToolbarItem(item), (PFRect{{130, 15}, {60, 30}}));
}

TEST_F(LDGFacadeTest, AnUnknownSymbolFallsBackToTheAppImageCarryingTheDescription) {
  auto pixels = std::make_shared<PFImage>(1, 1, 4, std::vector<std::uint8_t>{0, 0, 0, 255}, PFColorSpace::sRGB());
  DFImage::registerSystemSymbol("lock.fill", pixels);
  DFImage::registerNamedImage("class-cast", pixels);
  LDGToolbarItemProvider provider;
  auto item = provider.buttonBackedToolbarItemWithIdentifier("item");
  provider.setSystemSymbolImageNamedWithAccessibilityDescriptionOnToolbarItem("lock.fill", std::string("Lock"), item);
  ASSERT_TRUE(item->image());
  EXPECT_TRUE(item->image()->isTemplate());
  EXPECT_EQ(item->image()->accessibilityDescription(), "Lock");
  // Registered only as a named image, so the symbol lookup finds nothing and the fallback supplies
  // it. The description must be set on that image separately.
  provider.setSystemSymbolImageNamedWithAccessibilityDescriptionOnToolbarItem("class-cast", std::string("Cast"), item);
  ASSERT_TRUE(item->image());
  EXPECT_EQ(item->image()->name(), "class-cast");
  EXPECT_EQ(item->image()->accessibilityDescription(), "Cast");
  // The image has to reach the backing button as well, since the button is what is displayed.
  EXPECT_EQ(std::dynamic_pointer_cast<LDGButtonBackedToolbarItem>(item)->backingButton()->image(), item->image());
  provider.setSystemSymbolImageNamedWithAccessibilityDescriptionOnToolbarItem("missing", std::nullopt, item);
  // The item still had the previous image, so null here shows that a name found nowhere clears it.
  EXPECT_EQ(item->image(), nullptr);
  // Registered images outlive the provider, so they are removed to keep later tests from finding
  // them.
  DFImage::removeRegisteredImages();
}
}  // namespace

namespace {
TEST_F(LDGFacadeTest, AFilesIconComesAsTIFFAndAMissingFileHasNone) {
  LDGConcreteFacade facade(std::make_shared<LSAWorkspace>());
  EXPECT_TRUE(facade.iconTIFFDataForFilePath(PFHomeDirectory() + "/missing.txt").empty());
  const std::string path = PFHomeDirectory() + "/notes.txt";
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFDataFromString("plain text\n"), path));
  const PFData tiff = facade.iconTIFFDataForFilePath(path);
  if (tiff.empty()) GTEST_SKIP() << "this desktop has no PNG icon for text files (Debian's adwaita-icon-theme has one)";
  // A TIFF header alone takes eight bytes, so anything useful is longer; this also makes reading
  // the first four bytes below valid.
  ASSERT_GT(tiff.size(), 8u);
  const std::string magic(tiff.begin(), tiff.begin() + 4);
  // The mark is II or MM for the byte order, then the number 42 as two bytes in that order, and 42
  // is an asterisk. The explicit length 4 is needed because each literal contains a zero byte, at
  // which a plain conversion would stop.
  EXPECT_TRUE(magic == std::string("II*\0", 4) || magic == std::string("MM\0*", 4));
  // Uncompressed RGBA: at least four bytes per pixel of a 16-point icon.
  EXPECT_GT(tiff.size(), 16u * 16u * 4u);
}
}  // namespace
