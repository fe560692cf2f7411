#include <algorithm>

#include "desktop_glue/LDGClassInfoViewController.h"
#include "desktop_glue/LDGConcreteDisplayPrimitives.h"
#include "desktop_glue/LDGConcreteInFlightDisplayPresentationSession.h"
#include "desktop_glue/LDGGlobalDisplayConfigurationManager.h"
#include "desktop_glue/LDGMentorixKitViewController.h"
#include "desktop_glue/tests/LDGGlueTestSupport.h"
#include "desktop_glue/tests/LDGTestClassInfo.h"
#include "platform/deskframe/testing/DFXvfb.h"
#include "platform/deskframe/testing/DFXvfbClient.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {
using LDGPresentationTest = LDGGlueTest;

std::shared_ptr<MXKViewController> plainContent() {
  return MXKViewControllerFromNSViewController(std::make_shared<DFViewController>());
}

std::shared_ptr<LDGConcreteInFlightDisplayPresentationSession> presentOn(DFDisplayID display,
                                                                         std::shared_ptr<MXKViewController> content) {
  auto session = LDGConcreteDisplay::displayWithDisplayIdentifier(display)->sessionToPresentContent(content);
  return std::dynamic_pointer_cast<LDGConcreteInFlightDisplayPresentationSession>(session);
}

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
  EXPECT_EQ(window->level(), -1);
  appOnProjector->setFrameDisplay({{200, 100}, {600, 400}}, false);
  EXPECT_EQ(window->level(), 5000);
}

TEST_F(LDGPresentationTest, ClosingTheWindowEndsTheSessionAndInvalidateTakesEffectAtOnce) {
  auto session = presentOn(2, plainContent());
  std::vector<bool> invalidations;
  auto observation = session->addObserver("invalidated", PFKeyValueObservingOptionNew,
                                          [&](const PFKeyValueChange&) { invalidations.push_back(session->isInvalidated()); });
  auto window = session->window();
  session->invalidate();
  EXPECT_TRUE(session->isInvalidated());
  EXPECT_EQ(session->window(), nullptr);
  EXPECT_EQ(invalidations, std::vector<bool>{true});
  EXPECT_TRUE(window->isVisible());  // closed on the next turn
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
  appWindow({{1500, 100}, {600, 400}}, 0);
  EXPECT_EQ(otherWindow->level(), 5000);
}

TEST_F(LDGPresentationTest, ADisconnectedDisplayInvalidatesTheSessionButKeepsItsWindowUntilReleased) {
  auto session = presentOn(2, plainContent());
  auto window = session->window();
  services_->displays()[1].active = false;
  services_->reconfigure(2, kDFDisplayRemoveFlag);
  EXPECT_TRUE(session->isInvalidated());
  session->invalidate();
  PFRunMainLoopUntilIdle();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(session->window(), window);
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
  services_->reconfigure(2, kDFDisplaySetModeFlag);
  EXPECT_EQ(session->window()->frame(), (PFRect{{1440, 0}, {1280, 720}}));
}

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
    ASSERT_EQ(card->compactModeNonActiveConstraints().size(), 6u);
    for (const auto& constraint : card->compactModeNonActiveConstraints()) EXPECT_EQ(constraint->isActive(), !entry.compact);
    const auto centred = card->horizontalStackView()->viewsInGravity(DFStackView::Gravity::center);
    EXPECT_EQ(centred.size(), entry.compact ? 1u : 0u);
    // Compact is for good; the full card stays full for its own size.
    card->viewDidMoveToExternalDisplayWithSize(entry.compact ? PFSize{1024, 768} : PFSize{1920, 1080});
    EXPECT_EQ(card->isCompactMode(), entry.compact);
    EXPECT_EQ(card->horizontalStackView()->viewsInGravity(DFStackView::Gravity::center).size(), centred.size());
  }
}

TEST_F(LDGPresentationTest, TheCardShowsThePinPaneByPaneAndBlankPanesForAShortOne) {
  auto info = std::make_shared<LDGTestClassInfo>("4821");
  auto card = LDGClassInfoViewController::viewControllerForViewModel(info);
  auto text = [&](std::size_t index) { return card->digitView(index)->characterLabel()->stringValue(); };
  EXPECT_EQ(text(0) + text(1) + text(2) + text(3), "4821");
  card->view()->setFrame({{0, 0}, {1920, 1080}});
  card->view()->renderImage();
  const DFFont firstFont = card->digitView(0)->characterLabel()->font();
  info->setPin("4831");
  EXPECT_EQ(text(0) + text(1) + text(2) + text(3), "4831");
  EXPECT_EQ(card->digitView(0)->characterLabel()->font(), firstFont);
  for (const char* pin : {"", "7", "12"}) {
    info->setPin(pin);
    for (std::size_t index = 0; index < 4; ++index) {
      const std::string expected = index < std::string(pin).size() ? std::string(1, pin[index]) : " ";
      EXPECT_EQ(text(index), expected) << "PIN \"" << pin << "\" pane " << index;
    }
  }
  // The row reads left to right whatever the app's language.
  EXPECT_EQ(card->pinView()->userInterfaceLayoutDirection(), DFStackView::LayoutDirection::leftToRight);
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
  for (int word = 0; word < 40; ++word) longTitle += " Advanced Placement";
  auto card = LDGClassInfoViewController::viewControllerForViewModel(std::make_shared<LDGTestClassInfo>("1", longTitle));
  const auto title = card->titleTextField()->layoutForWidth(900);
  EXPECT_EQ(title.lines, 4);
  EXPECT_TRUE(title.truncated);
  EXPECT_EQ(card->instructionsTextField()->maximumNumberOfLines(), 0);
  EXPECT_GT(card->instructionsTextField()->layoutForWidth(300).lines, 4);
}

// The pixel of a screenshot at a point of the screen, as R, G, B.
std::array<int, 3> screenPixel(const PFImage& shot, PFPoint point) {
  EXPECT_TRUE(point.x >= 0 && point.y >= 0 && point.x < static_cast<double>(shot.width()) &&
              point.y < static_cast<double>(shot.height()))
      << "off the screen: " << point.x << ", " << point.y;
  point.x = std::clamp(point.x, 0.0, static_cast<double>(shot.width()) - 1);
  point.y = std::clamp(point.y, 0.0, static_cast<double>(shot.height()) - 1);
  const std::uint8_t* pixel = shot.pixelAt(static_cast<std::size_t>(point.x), static_cast<std::size_t>(point.y));
  return {pixel[2], pixel[1], pixel[0]};
}

TEST_F(LDGPresentationTest, UnderXvfbTheCardIsDrawnWhereTheSessionPutIt) {
  auto xvfb = DFXvfb::start(1920, 1080);
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs xvfb)";
  ASSERT_TRUE(xvfb->server()) << xvfb->log();
  DFDisplayServices::setCurrent(xvfb->server());
  DFApplication::shared().reset();
  std::vector<DFDisplayID> displays;
  ASSERT_EQ(xvfb->server()->onlineDisplayList(32, displays), 0);
  ASSERT_EQ(displays.size(), 1u);

  auto info = std::make_shared<LDGTestClassInfo>("4821");
  auto card = LDGClassInfoViewController::viewControllerForViewModel(info);
  card->view()->setFrame({{0, 0}, {1920, 1080}});  // laid out for this screen: the full card
  auto session = presentOn(displays[0], MXKViewControllerFromNSViewController(card));
  ASSERT_TRUE(session && session->window());
  EXPECT_FALSE(card->isCompactMode());
  EXPECT_EQ(session->window()->frame(), (PFRect{{0, 0}, {1920, 1080}}));

  auto shot = xvfb->server()->captureRect({{0, 0}, {1920, 1080}});
  ASSERT_TRUE(shot);
  // The mascot on the class colour, the panes white around dark digits,
  // each where the layout put them in the session's window.
  const PFRect mascot = card->mascotView()->frameInRootView();
  ASSERT_GT(mascot.size.width, 100);
  const PFPoint mascotCorner{mascot.origin.x + 20, mascot.origin.y + mascot.size.height / 2};
  EXPECT_EQ(screenPixel(*shot, mascotCorner), (std::array<int, 3>{0, 153, 51}));
  for (std::size_t index = 0; index < 4; ++index) {
    const PFRect pane = card->digitView(index)->frameInRootView();
    ASSERT_GE(pane.size.width, 70);
    EXPECT_EQ(screenPixel(*shot, {pane.origin.x + 4, pane.origin.y + pane.size.height / 2}),
              (std::array<int, 3>{255, 255, 255}));
    int dark = 0;
    for (double y = pane.origin.y; y < pane.origin.y + pane.size.height; ++y) {
      for (double x = pane.origin.x; x < pane.origin.x + pane.size.width; ++x) {
        if (screenPixel(*shot, {x, y})[0] < 100) ++dark;
      }
    }
    EXPECT_GT(dark, 100) << "no digit drawn in pane " << index;
  }
  // The PIN changes on the screen too, in its pane only.
  const PFRect first = card->digitView(0)->frameInRootView();
  const PFRect second = card->digitView(1)->frameInRootView();
  auto firstBefore = xvfb->server()->captureRect(first);
  auto secondBefore = xvfb->server()->captureRect(second);
  info->setPin("1821");
  PFRunMainLoopUntilIdle();  // the window draws again on its own
  auto firstAfter = xvfb->server()->captureRect(first);
  auto secondAfter = xvfb->server()->captureRect(second);
  ASSERT_TRUE(firstBefore && firstAfter && secondBefore && secondAfter);
  EXPECT_NE(firstAfter->pixels(), firstBefore->pixels());
  EXPECT_EQ(secondAfter->pixels(), secondBefore->pixels());

  session->invalidate();
  PFRunMainLoopUntilIdle();
  session.reset();
  DFApplication::shared().reset();
  DFDisplayServices::setCurrent(services_);
}

TEST_F(LDGPresentationTest, UnderXvfbTheCardOutlivesAnotherClientsWindowAndFollowsAModeChange) {
  auto xvfb = DFXvfb::start(1920, 1080);
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs xvfb)";
  ASSERT_TRUE(xvfb->server()) << xvfb->log();
  auto other = DFXvfbClient::connect(xvfb->name());
  ASSERT_TRUE(other);
  DFDisplayServices::setCurrent(xvfb->server());
  DFApplication::shared().reset();
  std::vector<DFDisplayID> displays;
  ASSERT_EQ(xvfb->server()->onlineDisplayList(32, displays), 0);
  ASSERT_EQ(displays.size(), 1u);
  LDGConcreteDisplayPrimitives primitives;
  int changes = 0;
  auto subscription = primitives.displayConfigurationChangePublisherWithSinkBlock([&] { ++changes; });

  auto card = LDGClassInfoViewController::viewControllerForViewModel(std::make_shared<LDGTestClassInfo>("4821"));
  card->view()->setFrame({{0, 0}, {1920, 1080}});
  auto session = presentOn(displays[0], MXKViewControllerFromNSViewController(card));
  ASSERT_TRUE(session && session->window());
  const PFRect mascot = card->mascotView()->frameInRootView();
  const PFPoint inMascot{mascot.origin.x + 20, mascot.origin.y + mascot.size.height / 2};
  auto pixelAt = [&](PFPoint point) {
    auto shot = xvfb->server()->captureRect({point, {1, 1}});
    return shot ? screenPixel(*shot, {0, 0}) : std::array<int, 3>{-1, -1, -1};
  };
  const std::array<int, 3> classColour{0, 153, 51};
  ASSERT_EQ(pixelAt(inMascot), classColour);

  // Another program's window over the card, then gone: the card is drawn
  // again where it was uncovered.
  const unsigned long window = other->mapWindow({{inMascot.x - 10, inMascot.y - 10}, {200, 200}});
  EXPECT_EQ(pixelAt(inMascot), (std::array<int, 3>{255, 255, 255}));
  other->unmapWindow(window);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return pixelAt(inMascot) == classColour; }));

  // A smaller mode on the projector: subscribers hear of it and the card's
  // window takes the screen's new frame.
  ASSERT_EQ(other->setOutputMode({0, 0}, {1280, 720}), std::nullopt);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return changes > 0; }));
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(session->window());
  EXPECT_FALSE(session->isInvalidated());
  EXPECT_EQ(session->window()->frame(), (PFRect{{0, 0}, {1280, 720}}));

  session->invalidate();
  PFRunMainLoopUntilIdle();
  session.reset();
  subscription->cancel();
  DFApplication::shared().reset();
  DFDisplayServices::setCurrent(services_);
  // The process's receiver of reconfigurations lets go of the X server's
  // services before the server ends.
  (void)LDGGlobalDisplayConfigurationManager::shared();
  DFApplication::shared();
}
}  // namespace
