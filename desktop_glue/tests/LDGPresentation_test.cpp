/*
 * Presents content on a display and checks the window's level and frame, the ways a session ends,
 * and the layout of the class card at projector sizes. Tests on the fake services change a display
 * by editing the fake's list and then calling reconfigure, because the edit alone moves no window.
 * The layout checks read view frames, so those tests render the window before they look at it. The
 * last two tests put a real X server's services in place of the fake ones and compare pixels
 * captured from its screen; they must close their session and put the fake services back before
 * that server goes away.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "app/LSAWorkspace.h"
#include "desktop_glue/LDGClassInfoViewController.h"
#include "desktop_glue/LDGConcreteFacade.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "desktop_glue/LDGConcreteDisplayPrimitives.h"
#include "desktop_glue/LDGConcreteInFlightDisplayPresentationSession.h"
#include "desktop_glue/LDGGlobalDisplayConfigurationManager.h"
#include "desktop_glue/LDGMentorixKitViewController.h"
#include "desktop_glue/tests/LDGGlueTestSupport.h"
#include "desktop_glue/tests/LDGTestClassInfo.h"
#include "platform/deskframe/testing/DFXvfb.h"
#include "platform/deskframe/testing/DFXvfbClient.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {
using LDGPresentationTest = LDGGlueTest;

// A bare view controller with nothing of the class card in it, for tests that concern only the
// window and its session.
std::shared_ptr<MXKViewController> plainContent() {
  return MXKViewControllerFromNSViewController(std::make_shared<DFViewController>());
}

// Casts to the concrete session because the tests need its window and its invalidated state. The
// result is null if no session was made or it is of another type, which is why several tests
// assert on it before going on.
std::shared_ptr<LDGConcreteInFlightDisplayPresentationSession> presentOn(DFDisplayID display,
                                                                         std::shared_ptr<MXKViewController> content) {
  auto session = LDGConcreteDisplay::displayWithDisplayIdentifier(display)->sessionToPresentContent(content);
  return std::dynamic_pointer_cast<LDGConcreteInFlightDisplayPresentationSession>(session);
}


// The card as the app gets it: made by the facade, with no frame of its own.
std::shared_ptr<LDGClassInfoViewController> facadeCard(const std::shared_ptr<LDGClassInfoViewModel>& info,
                                                       std::shared_ptr<MXKViewController>* wrapped) {
  // Hands out the same card in two forms: `wrapped` is what a session presents, and the return
  // value is the card inside it for the checks. The facade lives only for this call, so the card
  // has to work without it.
  LDGConcreteFacade facade(std::make_shared<LSAWorkspace>());
  *wrapped = facade.classInfoViewControllerForViewModel(info);
  return std::dynamic_pointer_cast<LDGClassInfoViewController>(NSViewControllerFromMXKViewController(*wrapped));
}

bool inside(PFRect inner, PFRect outer) {
  return inner.origin.x >= outer.origin.x - 0.5 && inner.origin.y >= outer.origin.y - 0.5 &&
         inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + 0.5 &&
         inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + 0.5;
}

// Needs more than half a point in common on both axes, so rectangles that merely touch do not
// overlap. If `a` ends at x = 100, a `b` starting at 99.6 is clear of it, while one starting at
// 99.4 overlaps horizontally.
bool overlap(PFRect a, PFRect b) {
  return a.origin.x + 0.5 < b.origin.x + b.size.width && b.origin.x + 0.5 < a.origin.x + a.size.width &&
         a.origin.y + 0.5 < b.origin.y + b.size.height && b.origin.y + 0.5 < a.origin.y + a.size.height;
}

std::string text(PFRect r) {
  return PFFormat("(%g, %g) %g x %g", r.origin.x, r.origin.y, r.size.width, r.size.height);
}

// The full card on a screen of `screen`: title, instructions, mascot square
// and the four panes all shown and on the screen, none over another, the
// mascot half the screen's height and its side gap (160 on a 1920 x 1080
// screen) shrunk with the screen.
void expectFullCardOn(LDGClassInfoViewController& card, PFSize screen) {
  // Callers run this in loops over several sizes; the trace tells which screen a failure belongs
  // to.
  SCOPED_TRACE(PFFormat("screen %g x %g", screen.width, screen.height));
  const PFRect whole{{0, 0}, screen};
  // The tighter direction decides, and the scale never exceeds 1. A 1024 x 768 screen gives min(1,
  // 0.533, 0.711) = 0.533 and so a side gap of about 85, while 3840 x 2160 keeps the full 160.
  const double scale = std::min({1.0, screen.width / 1920, screen.height / 1080});
  EXPECT_FALSE(card.isCompactMode());
  EXPECT_EQ(card.view()->frame().size, screen);
  const PFRect title = card.titleTextField()->frameInRootView();
  const PFRect instructions = card.instructionsTextField()->frameInRootView();
  const PFRect mascot = card.mascotView()->frameInRootView();
  const PFRect picture = card.mascotImageView()->frameInRootView();
  EXPECT_FALSE(card.titleTextField()->isHidden());
  EXPECT_FALSE(card.mascotView()->isHidden());
  EXPECT_TRUE(inside(title, whole)) << "title " << text(title);
  EXPECT_GT(title.size.height, 80) << "title " << text(title);
  EXPECT_TRUE(inside(instructions, whole)) << "instructions " << text(instructions);
  // Root view coordinates grow downwards here, so the title's origin plus its height is its lower
  // edge, and the instructions start at least 24 below it.
  EXPECT_GE(instructions.origin.y, title.origin.y + title.size.height + 24);
  EXPECT_NEAR(mascot.size.height, screen.height / 2, 1);
  EXPECT_NEAR(mascot.size.width, mascot.size.height, 1);
  EXPECT_TRUE(inside(mascot, whole)) << "mascot " << text(mascot);
  EXPECT_LE(mascot.origin.x + mascot.size.width, screen.width - 160 * scale + 0.5);
  // On a 1080 high screen the square is 540 on a side and the picture within it 378.
  EXPECT_NEAR(picture.size.width, mascot.size.width * 0.7, 1);
  EXPECT_TRUE(inside(picture, mascot)) << "picture " << text(picture) << " in " << text(mascot);
  EXPECT_FALSE(overlap(title, mascot)) << "title " << text(title) << " over the mascot " << text(mascot);
  EXPECT_FALSE(overlap(instructions, mascot)) << "instructions " << text(instructions) << " over the mascot";
  // Carries each pane's right edge to the next round. This keeps the panes in the order of the PIN
  // from left to right and off one another, and the first one must not start left of the screen.
  double previousTrailing = 0;
  for (std::size_t index = 0; index < 4; ++index) {
    const PFRect pane = card.digitView(index)->frameInRootView();
    EXPECT_TRUE(inside(pane, whole)) << "pane " << index << " " << text(pane);
    EXPECT_GE(pane.size.width, 70);
    EXPECT_LE(pane.size.width, 128);
    EXPECT_GE(pane.origin.y, instructions.origin.y + instructions.size.height + 79);
    EXPECT_GE(pane.origin.x, previousTrailing);
    EXPECT_FALSE(overlap(pane, mascot)) << "pane " << index << " " << text(pane) << " over the mascot";
    previousTrailing = pane.origin.x + pane.size.width;
  }
}

// Covers the shapes 4:3, 16:9 and 16:10, with sizes below 1920 x 1080, where the mascot's gap
// shrinks, and one above it, where the gap must not grow.
constexpr PFSize kProjectorSizes[] = {{1024, 768}, {1280, 720}, {1280, 800}, {1920, 1080}, {3840, 2160}};

// The level is 5000 while no app window is on the session's screen, and one below the app window
// there otherwise: a window at level 0 gives -1. The level is read straight after each change
// without a turn of the run loop, so it has to be updated at once.
TEST_F(LDGPresentationTest, TheWindowStaysJustBelowTheAppWindowsOfItsScreen) {
  auto session = presentOn(2, plainContent());
  ASSERT_TRUE(session && session->window());
  const auto& window = session->window();
  EXPECT_EQ(window->level(), 5000);
  EXPECT_EQ(window->styleMask(), 0u);
  EXPECT_EQ(window->collectionBehavior(), 128u);
  EXPECT_FALSE(window->isReleasedWhenClosed());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->frame(), (PFRect{{1440, 0}, {1920, 1080}}));

  auto appOnProjector = appWindow({{1500, 100}, {600, 400}}, 0);
  EXPECT_EQ(window->level(), -1);
  // A window on the other screen does not count.
  auto appOnMain = appWindow({{100, 100}, {600, 400}}, -20);
  // Had the main screen's window at -20 been counted, the level would now be -21.
  EXPECT_EQ(window->level(), -1);
  // The new frame lies on the main screen, which spans x from 0 to 1440, so the projector is
  // without an app window again.
  appOnProjector->setFrameDisplay({{200, 100}, {600, 400}}, false);
  EXPECT_EQ(window->level(), 5000);
}

TEST_F(LDGPresentationTest, ClosingTheWindowEndsTheSessionAndInvalidateTakesEffectAtOnce) {
  auto session = presentOn(2, plainContent());
  std::vector<bool> invalidations;
  // Records the state as seen from inside the notification, so a single `true` shows both that
  // observers are told once and that the session is already invalidated when they are told.
  auto observation = session->addObserver("invalidated", PFKeyValueObservingOptionNew,
                                          [&](const PFKeyValueChange&) { invalidations.push_back(session->isInvalidated()); });
  // The session gives up its window as soon as it is invalidated, so the test keeps its own
  // reference to watch the window close later.
  auto window = session->window();
  session->invalidate();
  EXPECT_TRUE(session->isInvalidated());
  EXPECT_EQ(session->window(), nullptr);
  EXPECT_EQ(invalidations, std::vector<bool>{true});
  EXPECT_TRUE(window->isVisible());  // closed on the next turn
  // Invalidating again while the close is still pending must do no harm: after the loop has run,
  // the window is hidden and the app has none left.
  session->invalidate();
  PFRunMainLoopUntilIdle();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(DFApplication::shared().windows().empty());

  // Closed by other means: the session ends and stops following screens.
  auto other = presentOn(2, plainContent());
  auto otherWindow = other->window();
  otherWindow->close();
  EXPECT_TRUE(other->isInvalidated());
  EXPECT_EQ(other->window(), nullptr);
  // An app window on the projector would pull a window that is still followed down to -1, as in
  // the test above. A level that stays at 5000 shows that the ended session no longer reacts.
  appWindow({{1500, 100}, {600, 400}}, 0);
  EXPECT_EQ(otherWindow->level(), 5000);
}

TEST_F(LDGPresentationTest, ADisconnectedDisplayInvalidatesTheSessionButKeepsItsWindowUntilReleased) {
  auto session = presentOn(2, plainContent());
  auto window = session->window();
  // Index 1 holds display 2. The fake's list must already show the display as inactive when
  // reconfigure announces the removal.
  services_->displays()[1].active = false;
  services_->reconfigure(2, kDFDisplayRemoveFlag);
  EXPECT_TRUE(session->isInvalidated());
  // The removal has already ended the session, so this call changes nothing. Unlike a session
  // ended by invalidate, this one keeps its window on screen, even after a turn of the run loop.
  session->invalidate();
  PFRunMainLoopUntilIdle();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(session->window(), window);
  // Dropping the session is what lets the window go, and the close again needs a turn of the run
  // loop before it shows.
  session.reset();
  PFRunMainLoopUntilIdle();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(LDGPresentationTest, PlainContentKeepsTheDisplayFrameUntilTheScreenChanges) {
  // The display's bounds and its screen's frame differ while the services
  // catch up with a mode change.
  auto session = presentOn(2, plainContent());
  services_->displays()[1].bounds = {{1440, 0}, {1280, 720}};
  EXPECT_EQ(session->window()->frame(), (PFRect{{1440, 0}, {1920, 1080}}));
  // The window follows before this call returns, since the next line reads the new frame without
  // running the loop.
  services_->reconfigure(2, kDFDisplaySetModeFlag);
  EXPECT_EQ(session->window()->frame(), (PFRect{{1440, 0}, {1280, 720}}));
}

// The card compares its own size with the one it is told. At 1920 x 1080 it matches the screen and
// stays full; at 1024 x 768 it differs and turns compact, which hides the title and the mascot.
TEST_F(LDGPresentationTest, TheClassCardLearnsTheScreenSizeAndDropsToCompactOnceForADifferentOne) {
  struct Case {
    PFSize cardSize;
    bool compact;
  };
  for (const Case& entry : {Case{{1920, 1080}, false}, Case{{1024, 768}, true}}) {
    auto card = LDGClassInfoViewController::viewControllerForViewModel(std::make_shared<LDGTestClassInfo>("4821"));
    card->view()->setFrame({{0, 0}, entry.cardSize});
    card->viewDidMoveToExternalDisplayWithSize({1920, 1080});
    EXPECT_EQ(card->isCompactMode(), entry.compact);
    EXPECT_EQ(card->titleTextField()->isHidden(), entry.compact);
    EXPECT_EQ(card->mascotView()->isHidden(), entry.compact);
    // These constraints switch as one group: active in the full card, inactive in the compact one.
    // The count is asserted first because the loop below would pass on an empty list.
    ASSERT_EQ(card->compactModeNonActiveConstraints().size(), 6u);
    for (const auto& constraint : card->compactModeNonActiveConstraints()) EXPECT_EQ(constraint->isActive(), !entry.compact);
    const auto centred = card->horizontalStackView()->viewsInGravity(DFStackView::Gravity::center);
    EXPECT_EQ(centred.size(), entry.compact ? 1u : 0u);
    // Compact is for good; the full card stays full for its own size.
    card->viewDidMoveToExternalDisplayWithSize(entry.compact ? PFSize{1024, 768} : PFSize{1920, 1080});
    EXPECT_EQ(card->isCompactMode(), entry.compact);
    // For the compact card the second call passes its own size, 1024 x 768. That must neither
    // bring back the full layout nor put a second view into the centre.
    EXPECT_EQ(card->horizontalStackView()->viewsInGravity(DFStackView::Gravity::center).size(), centred.size());
  }
}

TEST_F(LDGPresentationTest, TheCardTheFacadeMakesIsTheFullCardOnEveryProjectorAndAfterEveryModeChange) {
  for (const PFSize size : kProjectorSizes) {
    // The size is set before the card and session exist, so each round presents on a screen that
    // already has it and no reconfiguration is involved.
    services_->setDisplays({display(1, {{0, 0}, {1440, 900}}, "Built-in Display", true),
                            display(2, {{1440, 0}, size}, "Classroom Projector", false)});
    std::shared_ptr<MXKViewController> wrapped;
    auto card = facadeCard(std::make_shared<LDGTestClassInfo>("4821"), &wrapped);
    ASSERT_TRUE(card);
    auto session = presentOn(2, wrapped);
    ASSERT_TRUE(session && session->window());
    // The image is dropped; rendering is called so that the layout is up to date when the frames
    // are read.
    session->window()->renderImage();
    expectFullCardOn(*card, size);
    // Clears this round's window away before the next round replaces the displays.
    session->invalidate();
    PFRunMainLoopUntilIdle();
  }

  // One card through every mode of the projector, in both directions.
  services_->setDisplays({display(1, {{0, 0}, {1440, 900}}, "Built-in Display", true),
                          display(2, {{1440, 0}, {1920, 1080}}, "Classroom Projector", false)});
  std::shared_ptr<MXKViewController> wrapped;
  auto card = facadeCard(std::make_shared<LDGTestClassInfo>("4821"), &wrapped);
  auto session = presentOn(2, wrapped);
  // The sizes go down, up, down and up again. A compact card never turns full again, so one wrong
  // switch at any step would also fail the steps after it.
  for (const PFSize size : {PFSize{1024, 768}, PFSize{3840, 2160}, PFSize{1280, 720}, PFSize{1920, 1080}}) {
    services_->displays()[1].bounds = {{1440, 0}, size};
    services_->reconfigure(2, kDFDisplaySetModeFlag);
    ASSERT_EQ(session->window()->frame(), (PFRect{{1440, 0}, size}));
    session->window()->renderImage();
    expectFullCardOn(*card, size);
  }
}

TEST_F(LDGPresentationTest, TheCardShowsThePinPaneByPaneAndBlankPanesForAShortOne) {
  auto info = std::make_shared<LDGTestClassInfo>("4821");
  auto card = LDGClassInfoViewController::viewControllerForViewModel(info);
  // Inside this test the name hides the file's `text` for rectangles.
  auto text = [&](std::size_t index) { return card->digitView(index)->characterLabel()->stringValue(); };
  EXPECT_EQ(text(0) + text(1) + text(2) + text(3), "4821");
  // A pane without a size leaves its font alone, so the card is laid out before the font is noted.
  // Changing a digit afterwards must keep that font.
  card->view()->setFrame({{0, 0}, {1920, 1080}});
  card->view()->renderImage();
  const DFFont firstFont = card->digitView(0)->characterLabel()->font();
  info->setPin("4831");
  EXPECT_EQ(text(0) + text(1) + text(2) + text(3), "4831");
  EXPECT_EQ(card->digitView(0)->characterLabel()->font(), firstFont);
  for (const char* pin : {"", "7", "12"}) {
    info->setPin(pin);
    for (std::size_t index = 0; index < 4; ++index) {
      // With "7", pane 0 shows the digit and panes 1 to 3 a space; an empty PIN gives four spaces.
      // The blank is a space and not an empty string, the same as in a newly made pane.
      const std::string expected = index < std::string(pin).size() ? std::string(1, pin[index]) : " ";
      EXPECT_EQ(text(index), expected) << "PIN \"" << pin << "\" pane " << index;
    }
  }
  // The row reads left to right whatever the app's language.
  EXPECT_EQ(card->pinView()->userInterfaceLayoutDirection(), DFStackView::LayoutDirection::leftToRight);
  // The model outlives the card here, so an observer left behind would run on a card that is gone.
  card.reset();
  info->setPin("9999");  // a released card no longer observes
}

TEST_F(LDGPresentationTest, DigitPanesKeepTheirBoundsAndFontRatio) {
  auto pane = LDGDigitPaneView::make();
  EXPECT_EQ(pane->characterLabel()->stringValue(), " ");
  const DFFont unset = pane->characterLabel()->font();
  pane->updateFont();
  EXPECT_EQ(pane->characterLabel()->font(), unset);  // no size yet
  struct Case {
    double width;
    double expectedWidth;
  };
  // The width is held between 70 and 128, and the rest follows from it: a width of 100 gives a
  // height of 140 and a font size of 84. The height of 10 set below must be overruled in each
  // case.
  for (const Case& entry : {Case{10, 70}, Case{100, 100}, Case{300, 128}}) {
    auto root = std::make_shared<DFView>(PFRect{{0, 0}, {500, 500}});
    auto sized = LDGDigitPaneView::make();
    sized->setFrame({{0, 0}, {entry.width, 10}});
    sized->setDigit("5");
    root->addSubview(sized);
    root->renderImage();
    EXPECT_DOUBLE_EQ(sized->frame().size.width, entry.expectedWidth);
    EXPECT_DOUBLE_EQ(sized->frame().size.height, entry.expectedWidth * 1.4);
    EXPECT_DOUBLE_EQ(sized->characterLabel()->font().size, entry.expectedWidth * 1.4 * 0.6);
  }
}

TEST_F(LDGPresentationTest, TheTitleStopsAtFourLinesWhileTheInstructionsWrapOn) {
  std::string longTitle = "Welcome to";
  // Forty rounds add eighty words, far more than four lines hold at a width of 900, so the limit
  // and the truncation both show.
  for (int word = 0; word < 40; ++word) longTitle += " Advanced Placement";
  auto card = LDGClassInfoViewController::viewControllerForViewModel(std::make_shared<LDGTestClassInfo>("1", longTitle));
  const auto title = card->titleTextField()->layoutForWidth(900);
  EXPECT_EQ(title.lines, 4);
  EXPECT_TRUE(title.truncated);
  // A maximum of 0 means no limit. The narrow width of 300 then forces the instructions past the
  // four lines at which the title stops.
  EXPECT_EQ(card->instructionsTextField()->maximumNumberOfLines(), 0);
  EXPECT_GT(card->instructionsTextField()->layoutForWidth(300).lines, 4);
}

// The pixel of a screenshot at a point of the screen, as R, G, B.
std::array<int, 3> screenPixel(const PFImage& shot, PFPoint point) {
  // An EXPECT reports a point off the screen but does not leave the function, so the point is also
  // clamped below to keep the read within the image: on a 1920 wide shot, x = 1920 is read at
  // 1919.
  EXPECT_TRUE(point.x >= 0 && point.y >= 0 && point.x < static_cast<double>(shot.width()) &&
              point.y < static_cast<double>(shot.height()))
      << "off the screen: " << point.x << ", " << point.y;
  point.x = std::clamp(point.x, 0.0, static_cast<double>(shot.width()) - 1);
  point.y = std::clamp(point.y, 0.0, static_cast<double>(shot.height()) - 1);
  const std::uint8_t* pixel = shot.pixelAt(static_cast<std::size_t>(point.x), static_cast<std::size_t>(point.y));
  // The image stores blue first; the bytes are turned round so that callers can compare in the
  // order R, G, B.
  return {pixel[2], pixel[1], pixel[0]};
}

TEST_F(LDGPresentationTest, UnderXvfbTheCardShowsTitleMascotAndLegiblePanesAtProjectorSizes) {
  for (const PFSize size : {PFSize{1920, 1080}, PFSize{1024, 768}}) {
    SCOPED_TRACE(PFFormat("Xvfb %g x %g", size.width, size.height));
    auto xvfb = DFXvfb::start(static_cast<int>(size.width), static_cast<int>(size.height));
    // No object at all means Xvfb cannot be run here, which skips the test. An object without a
    // server means it was run but cannot be used, which fails with its log.
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs xvfb)";
    ASSERT_TRUE(xvfb->server()) << xvfb->log();
    DFDisplayServices::setCurrent(xvfb->server());
    DFApplication::shared().reset();
    std::vector<DFDisplayID> displays;
    ASSERT_EQ(xvfb->server()->onlineDisplayList(32, displays), 0);
    ASSERT_EQ(displays.size(), 1u);

    auto info = std::make_shared<LDGTestClassInfo>("4821");
    info->setMascot(MXKCourseMascot::defaultMascot()->imageDescriptor());
    std::shared_ptr<MXKViewController> wrapped;
    auto card = facadeCard(info, &wrapped);
    auto session = presentOn(displays[0], wrapped);
    ASSERT_TRUE(session && session->window());
    EXPECT_EQ(session->window()->frame(), (PFRect{{0, 0}, size}));
    // Nothing is rendered by hand here: presenting on the X server must already have laid the card
    // out.
    expectFullCardOn(*card, size);

    auto shot = xvfb->server()->captureRect({{0, 0}, size});
    ASSERT_TRUE(shot);
    auto count = [&](PFRect area, auto&& wanted) {
      int found = 0;
      for (double y = std::floor(area.origin.y); y < area.origin.y + area.size.height; y += 1) {
        for (double x = std::floor(area.origin.x); x < area.origin.x + area.size.width; x += 1) {
          if (wanted(screenPixel(*shot, {x, y}))) ++found;
        }
      }
      return found;
    };
    // Dark and white are ranges, so the softened edges of letters do not matter, while the class
    // colour must match exactly. That colour, 0, 153, 51, counts as neither dark nor white because
    // of its green value.
    auto dark = [](const std::array<int, 3>& p) { return p[0] < 100 && p[1] < 100 && p[2] < 100; };
    auto white = [](const std::array<int, 3>& p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; };
    const std::array<int, 3> classColour{0, 153, 51};
    auto isClassColour = [&](const std::array<int, 3>& p) { return p == classColour; };
    // The title's black letters on the screen.
    const PFRect title = card->titleTextField()->frameInRootView();
    EXPECT_GT(count(title, dark), 500) << "no title drawn";
    // The mascot square in the class colour, the white mascot drawn inside
    // its picture, and no white outside the picture within the square.
    const PFRect mascot = card->mascotView()->frameInRootView();
    const PFRect picture = card->mascotImageView()->frameInRootView();
    EXPECT_EQ(screenPixel(*shot, {mascot.origin.x + mascot.size.width / 2, mascot.origin.y + 4}), classColour);
    EXPECT_EQ(screenPixel(*shot, {mascot.origin.x + 4, mascot.origin.y + mascot.size.height / 2}), classColour);
    const int drawn = count(picture, white);
    // White and class colour must each fill more than a twentieth of the picture, so it can be
    // neither empty nor painted over. With a picture of 378 x 378 that is about 7144 pixels of
    // each.
    EXPECT_GT(drawn, picture.size.width * picture.size.height / 20) << "no mascot drawn in " << text(picture);
    EXPECT_GT(count(picture, isClassColour), picture.size.width * picture.size.height / 20);
    // The strip runs the full height of the square from its left edge to one pixel short of the
    // picture, so rounding cannot let the picture's edge into it.
    const PFRect leftStrip{mascot.origin, {picture.origin.x - mascot.origin.x - 1, mascot.size.height}};
    EXPECT_EQ(count(leftStrip, white), 0);
    // Four white panes, each with its own dark digit.
    std::vector<std::vector<bool>> digits;
    for (std::size_t index = 0; index < 4; ++index) {
      const PFRect pane = card->digitView(index)->frameInRootView();
      EXPECT_EQ(screenPixel(*shot, {pane.origin.x + 4, pane.origin.y + pane.size.height / 2}),
                (std::array<int, 3>{255, 255, 255}));
      EXPECT_GT(count(pane, dark), pane.size.width * pane.size.height / 30) << "no digit drawn in pane " << index;
      // Samples the pane every four pixels as dark or not dark and compares the pattern with those
      // of the panes before it. The PIN 4821 repeats no digit, so two equal patterns would mean
      // that a pane shows the wrong one.
      std::vector<bool> shape;
      for (double y = pane.origin.y; y < pane.origin.y + pane.size.height; y += 4) {
        for (double x = pane.origin.x; x < pane.origin.x + pane.size.width; x += 4) shape.push_back(dark(screenPixel(*shot, {x, y})));
      }
      for (std::size_t other = 0; other < digits.size(); ++other) EXPECT_NE(shape, digits[other]) << "panes " << other << " and " << index;
      digits.push_back(std::move(shape));
    }

    // The PIN changes on the screen too, in its pane only.
    const PFRect first = card->digitView(0)->frameInRootView();
    const PFRect second = card->digitView(1)->frameInRootView();
    // Both panes are captured before the change. From 4821 to 1821 only the first digit differs,
    // so the second pane must come out identical pixel for pixel.
    auto firstBefore = xvfb->server()->captureRect(first);
    auto secondBefore = xvfb->server()->captureRect(second);
    info->setPin("1821");
    PFRunMainLoopUntilIdle();  // the window draws again on its own
    auto firstAfter = xvfb->server()->captureRect(first);
    auto secondAfter = xvfb->server()->captureRect(second);
    ASSERT_TRUE(firstBefore && firstAfter && secondBefore && secondAfter);
    EXPECT_NE(firstAfter->pixels(), firstBefore->pixels());
    EXPECT_EQ(secondAfter->pixels(), secondBefore->pixels());

    // The window closes on a turn of the run loop, which has to happen while the X server's
    // services are still current. `xvfb` ends with this round, so the session, the application's
    // state and the services are all let go first.
    session->invalidate();
    PFRunMainLoopUntilIdle();
    session.reset();
    DFApplication::shared().reset();
    DFDisplayServices::setCurrent(services_);
  }
}

TEST_F(LDGPresentationTest, UnderXvfbTheCardOutlivesAnotherClientsWindowAndFollowsAModeChange) {
  auto xvfb = DFXvfb::start(1920, 1080);
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs xvfb)";
  ASSERT_TRUE(xvfb->server()) << xvfb->log();
  // A separate connection to the same server plays the other program: it maps a window over the
  // card and changes the output's mode.
  auto other = DFXvfbClient::connect(xvfb->name());
  ASSERT_TRUE(other);
  DFDisplayServices::setCurrent(xvfb->server());
  DFApplication::shared().reset();
  std::vector<DFDisplayID> displays;
  ASSERT_EQ(xvfb->server()->onlineDisplayList(32, displays), 0);
  ASSERT_EQ(displays.size(), 1u);
  LDGConcreteDisplayPrimitives primitives;
  int changes = 0;
  // The block refers to the local counter, so the subscription is cancelled before the test
  // returns.
  auto subscription = primitives.displayConfigurationChangePublisherWithSinkBlock([&] { ++changes; });

  std::shared_ptr<MXKViewController> wrapped;
  auto card = facadeCard(std::make_shared<LDGTestClassInfo>("4821"), &wrapped);
  auto session = presentOn(displays[0], wrapped);
  ASSERT_TRUE(session && session->window());
  expectFullCardOn(*card, {1920, 1080});
  const PFRect mascot = card->mascotView()->frameInRootView();
  const PFPoint inMascot{mascot.origin.x + 20, mascot.origin.y + mascot.size.height / 2};
  auto pixelAt = [&](PFPoint point) {
    auto shot = xvfb->server()->captureRect({point, {1, 1}});
    // A failed capture gives -1 in each channel, which equals no real colour, so the waits below
    // simply try again.
    return shot ? screenPixel(*shot, {0, 0}) : std::array<int, 3>{-1, -1, -1};
  };
  const std::array<int, 3> classColour{0, 153, 51};
  ASSERT_EQ(pixelAt(inMascot), classColour);

  // Another program's window over the card, then gone: the card is drawn
  // again where it was uncovered.
  const unsigned long window = other->mapWindow({{inMascot.x - 10, inMascot.y - 10}, {200, 200}});
  // The other window starts 10 pixels above and left of the sampled point and is 200 wide and
  // high, so it covers that point.
  EXPECT_EQ(pixelAt(inMascot), (std::array<int, 3>{255, 255, 255}));
  other->unmapWindow(window);
  // The card is redrawn from the run loop after the window is gone, so the pixel is polled rather
  // than read once.
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return pixelAt(inMascot) == classColour; }));

  // A smaller mode on the projector: subscribers hear of it and the card's
  // window takes the screen's new frame.
  ASSERT_EQ(other->setOutputMode({0, 0}, {1280, 720}), std::nullopt);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return changes > 0; }));
  // One change of mode must be announced once, not once for each event behind it.
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(session->window());
  // A new mode is not a removal: the session goes on with its window, unlike after a disconnected
  // display.
  EXPECT_FALSE(session->isInvalidated());
  EXPECT_EQ(session->window()->frame(), (PFRect{{0, 0}, {1280, 720}}));
  // The card is laid out again for the new screen and drawn there.
  expectFullCardOn(*card, {1280, 720});
  // The square shrinks from 540 to 360 and its frame changes with the screen, so the point to
  // sample is worked out again.
  const PFRect smallerMascot = card->mascotView()->frameInRootView();
  EXPECT_TRUE(PFRunMainLoopUntil([&] {
    return pixelAt({smallerMascot.origin.x + 20, smallerMascot.origin.y + smallerMascot.size.height / 2}) == classColour;
  }));

  session->invalidate();
  PFRunMainLoopUntilIdle();
  session.reset();
  subscription->cancel();
  DFApplication::shared().reset();
  // The fixture's services have to be current before the calls to `shared()` below, and `xvfb`
  // ends only when the test returns, after both.
  DFDisplayServices::setCurrent(services_);
  // The process's receiver of reconfigurations lets go of the X server's
  // services before the server ends.
  (void)LDGGlobalDisplayConfigurationManager::shared();
  DFApplication::shared();
}
}  // namespace
