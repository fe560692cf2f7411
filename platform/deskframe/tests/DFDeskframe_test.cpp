/*
 * Exercises the desktop layer at two levels. The fixture starts an Xvfb, makes its server the
 * current display services and connects a second client, so the tests can compare captured pixels,
 * screen lists and reconfiguration callbacks with what that client did. The remaining tests need
 * no X server of their own: they check layout arithmetic, window content sizing, symbol lookup,
 * text wrapping and the fake display services. Current services and registered images are shared
 * between tests, so tests that change them set or restore them.
 */
#include <gtest/gtest.h>

#include "platform/deskframe/DFApplication.h"
#include "platform/deskframe/DFFakeDisplayServices.h"
#include "platform/deskframe/DFImage.h"
#include "platform/deskframe/DFScreen.h"
#include "platform/deskframe/DFStackView.h"
#include "platform/deskframe/DFTextField.h"
#include "platform/deskframe/testing/DFXvfb.h"
#include "platform/deskframe/testing/DFXvfbClient.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {
using Attribute = DFLayoutConstraint::Attribute;
using Relation = DFLayoutConstraint::Relation;

// The pixel at (x, y) of an image as R, G, B.
std::array<int, 3> rgbAt(const PFImage& image, std::size_t x, std::size_t y) {
  // The bytes lie in the order blue, green, red, so the indexes run backwards to give R, G, B.
  const std::uint8_t* pixel = image.pixelAt(x, y);
  return {pixel[2], pixel[1], pixel[0]};
}

// Makes a window whose whole content is one flat colour, so one captured pixel tells which window
// is on top there. The caller still has to order it front.
std::shared_ptr<DFWindow> colouredWindow(PFRect frame, DFColor colour, long level) {
  auto window = std::make_shared<DFWindow>(frame, 0, 2, false, nullptr);
  window->contentView()->setWantsLayer(true);
  window->contentView()->setLayerBackgroundColor(colour);
  window->setLevel(level);
  window->setFrameDisplay(frame, false);
  return window;
}

// The test's Xvfb as the current display services, and another client on it.
class DFRandRDisplayServer : public ::testing::Test {
 protected:
  // Each step relies on the one before: the server object comes from the running Xvfb, and the
  // client connects by its display name. GoogleTest calls TearDown even after a skip or a failed
  // assertion here, so the members may still be null then, which reset() accepts.
  void SetUp() override {
    xvfb_ = DFXvfb::start(1280, 720);
    if (!xvfb_) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs xvfb)";
    ASSERT_TRUE(xvfb_->server()) << xvfb_->log();
    server_ = xvfb_->server();
    client_ = DFXvfbClient::connect(xvfb_->name());
    ASSERT_TRUE(client_);
    DFDisplayServices::setCurrent(server_);
    DFApplication::shared().reset();
    std::vector<DFDisplayID> displays;
    ASSERT_EQ(server_->onlineDisplayList(32, displays), 0);
    ASSERT_EQ(displays.size(), 1u);
    display_ = displays[0];
  }
  // Puts the fake services in place and has the shared application let go of the X server before
  // anything is closed. The client, the server and Xvfb then go in the reverse of the order they
  // were made, so no connection outlives the process it talks to.
  void TearDown() override {
    DFApplication::shared().reset();
    DFDisplayServices::setCurrent(DFFakeDisplayServices::withOneDisplay());
    DFApplication::shared();  // lets go of the X server's services
    client_.reset();
    server_.reset();
    xvfb_.reset();
  }

  // Captures a single pixel. A failed capture gives -1 for each channel, which equals no real
  // colour, so it can't pass for black; inside a wait it counts as not there yet.
  std::array<int, 3> screenPixel(PFPoint point) {
    auto shot = server_->captureRect({point, {1, 1}});
    return shot ? rgbAt(*shot, 0, 0) : std::array<int, 3>{-1, -1, -1};
  }

  std::unique_ptr<DFXvfb> xvfb_;
  std::shared_ptr<DFX11DisplayServer> server_;
  std::unique_ptr<DFXvfbClient> client_;
  DFDisplayID display_ = 0;
};

TEST_F(DFRandRDisplayServer, ListsXvfbsScreenAndShowsWindowsStackedByLevel) {
  auto server = server_;
  std::vector<DFDisplayID> displays;
  ASSERT_EQ(server->onlineDisplayList(32, displays), 0);
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_EQ(server->displayBounds(displays[0]), (PFRect{{0, 0}, {1280, 720}}));
  EXPECT_TRUE(server->isActive(displays[0]));
  EXPECT_TRUE(server->isMain(displays[0]));
  EXPECT_FALSE(server->isInMirrorSet(displays[0]));
  EXPECT_FALSE(server->localizedName(displays[0]).empty());
  // A limit of 0 is a valid request: the call succeeds and gives back an empty list.
  std::vector<DFDisplayID> none;
  ASSERT_EQ(server->onlineDisplayList(0, none), 0);
  EXPECT_TRUE(none.empty());

  const auto screens = DFScreen::screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0]->frame(), (PFRect{{0, 0}, {1280, 720}}));

  // Two overlapping windows: the higher level shows where they overlap,
  // whichever was ordered front last.
  auto high = colouredWindow({{100, 100}, {300, 200}}, {1, 0, 0, 1}, 10);
  // The red window spans x 100 to 400 and y 100 to 300, this one x 250 to 550 and y 150 to 350.
  // They share x 250 to 400 and y 150 to 300.
  auto low = colouredWindow({{250, 150}, {300, 200}}, {0, 0, 1, 1}, 0);
  high->orderFront();
  low->orderFront();
  auto shot = server->captureRect({{0, 0}, {1280, 720}});
  ASSERT_TRUE(shot);
  // The four points are in turn red alone, the overlap, blue alone and the bare root. Blue was
  // ordered front last, so red at (300, 200) shows that the level decides.
  EXPECT_EQ(rgbAt(*shot, 150, 150), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgbAt(*shot, 300, 200), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgbAt(*shot, 500, 300), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(rgbAt(*shot, 50, 50), (std::array<int, 3>{0, 0, 0}));

  low->close();
  high->close();
}

TEST_F(DFRandRDisplayServer, AnotherClientsWindowOverOursIsDrawnOverAgainEveryTimeItGoes) {
  auto window = colouredWindow({{100, 100}, {300, 200}}, {1, 0, 0, 1}, 0);
  window->orderFront();
  const std::array<int, 3> red{255, 0, 0}, white{255, 255, 255};
  ASSERT_EQ(screenPixel({150, 150}), red);
  // Without backing store the uncovered part is black until the exposure
  // reaches us through the connection's watch; twice, so the watch is seen
  // to wait again after handling events.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const unsigned long other = client_->mapWindow({{120, 120}, {200, 150}});
    // No wait is needed for white, since mapWindow returns after the server has handled the
    // request. The other window spans x 120 to 320 and y 120 to 270, so it covers (150, 150) but
    // not (350, 250).
    EXPECT_EQ(screenPixel({150, 150}), white);
    client_->unmapWindow(other);
    // Drawing again needs our own main loop to run, as the exposure event arrives on our
    // connection. The condition therefore takes a fresh capture each time it is asked.
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return screenPixel({150, 150}) == red; }));
    EXPECT_EQ(screenPixel({350, 250}), red);
  }
  window->close();
}

struct DFReconfigurationReport {
  DFDisplayID display = 0;
  std::uint32_t flags = 0;
  PFRect bounds;  // what the services answered during the callback
  // Lets EXPECT_EQ compare whole vectors of reports, so the order, the flags and the bounds are
  // checked together.
  bool operator==(const DFReconfigurationReport&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// the report type. Flags are printed in hex to make the single bits readable in a failure.
void PrintTo(const DFReconfigurationReport& report, std::ostream* out) {
  *out << "{" << report.display << ", 0x" << std::hex << report.flags << std::dec << ", " << report.bounds.origin.x
       << "," << report.bounds.origin.y << " " << report.bounds.size.width << "x" << report.bounds.size.height << "}";
}

TEST_F(DFRandRDisplayServer, AnotherClientsModeChangeReachesTheCallbackAsBeginThenSetModeOrMovedWithTheNewBounds) {
  struct Recorder {
    DFX11DisplayServer* server;
    std::vector<DFReconfigurationReport> reports;
  } recorder{server_.get(), {}};
  // Captures nothing and gets at the recorder through userInfo. The bounds are asked for inside
  // the callback, which is how the test proves that the new ones are already in force at the begin
  // report.
  auto record = [](DFDisplayID display, std::uint32_t flags, void* userInfo) {
    auto* into = static_cast<Recorder*>(userInfo);
    into->reports.push_back({display, flags, into->server->displayBounds(display)});
  };
  // The function and the pointer belong together: the same pair is given at the end to remove the
  // callback, while the recorder still exists.
  ASSERT_EQ(server_->registerReconfigurationCallback(record, &recorder), 0);
  std::size_t screenChanges = 0;
  auto observation = PFNotificationCenter::defaultCenter().addObserverForName(
      kDFApplicationDidChangeScreenParametersNotification, nullptr, nullptr, [&](const PFNotification&) { ++screenChanges; });

  struct Step {
    PFPoint origin;
    PFSize size;
    std::uint32_t flags;
  };
  // Each step starts from the bounds the one before left, beginning at 1280x720 at the origin. The
  // first changes just the size, the second just the origin, the third both, and the flags differ
  // to match. The moved output still fits the first screen size: 256 + 1024 is 1280 and 120 + 600
  // is 720.
  const Step steps[] = {
      {{0, 0}, {1024, 600}, kDFDisplaySetModeFlag | kDFDisplayDesktopShapeChangedFlag},
      {{256, 120}, {1024, 600}, kDFDisplayMovedFlag | kDFDisplayDesktopShapeChangedFlag},
      {{0, 0}, {1280, 720}, kDFDisplayMovedFlag | kDFDisplaySetModeFlag | kDFDisplayDesktopShapeChangedFlag},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.size.width);
    recorder.reports.clear();
    const PFRect bounds{step.origin, step.size};
    ASSERT_EQ(client_->setOutputMode(step.origin, step.size), std::nullopt);
    // Waits for the begin report and the one that follows it. Draining the loop afterwards gives a
    // surplus report time to arrive, and the exact comparison below would then fail.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return recorder.reports.size() >= 2; }));
    PFRunMainLoopUntilIdle();  // the rest of the server's notifications change nothing more
    EXPECT_EQ(recorder.reports, (std::vector<DFReconfigurationReport>{
                                    {display_, kDFDisplayBeginConfigurationFlag, bounds}, {display_, step.flags, bounds}}));
    EXPECT_EQ(server_->displayBounds(display_), bounds);
    ASSERT_EQ(DFScreen::screens().size(), 1u);
    EXPECT_EQ(DFScreen::screens()[0]->frame(), bounds);
  }
  // The application posts once per step, so three times here, although the callback ran six times.
  EXPECT_EQ(screenChanges, std::size(steps));
  (void)server_->removeReconfigurationCallback(record, &recorder);
}

TEST(DFLayout, ConstraintsFillClampAndScaleInOrder) {
  auto root = std::make_shared<DFView>(PFRect{{0, 0}, {400, 300}});
  auto fill = std::make_shared<DFView>();
  auto square = std::make_shared<DFView>();
  auto clamped = std::make_shared<DFView>(PFRect{{10, 10}, {50, 50}});
  root->addSubview(fill);
  fill->addSubview(square);
  root->addSubview(clamped);
  // With root 400x300, fill runs from 20 to 400 and is 380 wide and 300 high. The square takes
  // half that height, 150, and its width from its own height; centred, it starts at 380 / 2 - 75 =
  // 115 and 300 / 2 - 75 = 75. The clamped view goes from 50x50 to 70x40.
  DFLayoutConstraint::activateConstraints({
      DFLayoutConstraint::make(fill, Attribute::leading, Relation::equal, root, Attribute::leading, 1, 20),
      DFLayoutConstraint::make(fill, Attribute::top, Relation::equal, root, Attribute::top),
      DFLayoutConstraint::make(fill, Attribute::trailing, Relation::equal, root, Attribute::trailing),
      DFLayoutConstraint::make(fill, Attribute::bottom, Relation::equal, root, Attribute::bottom),
      DFLayoutConstraint::make(square, Attribute::height, Relation::equal, fill, Attribute::height, 0.5),
      DFLayoutConstraint::make(square, Attribute::width, Relation::equal, square, Attribute::height),
      DFLayoutConstraint::make(square, Attribute::centerX, Relation::equal, fill, Attribute::centerX),
      DFLayoutConstraint::make(square, Attribute::centerY, Relation::equal, fill, Attribute::centerY),
      DFLayoutConstraint::constant(clamped, Attribute::width, Relation::greaterThanOrEqual, 70),
      DFLayoutConstraint::constant(clamped, Attribute::height, Relation::lessThanOrEqual, 40),
      DFLayoutConstraint::make(clamped, Attribute::leading, Relation::greaterThanOrEqual, root, Attribute::leading, 1, 5),
  });
  root->layoutSubtreeIfNeeded();
  EXPECT_EQ(fill->frame(), (PFRect{{20, 0}, {380, 300}}));
  // Centred in the filling view, in its coordinates.
  EXPECT_EQ(square->frame(), (PFRect{{115, 75}, {150, 150}}));
  // Adds fill's origin of 20 to the square's x of 115.
  EXPECT_EQ(square->frameInRootView(), (PFRect{{135, 75}, {150, 150}}));
  // Already past its lower bound: the leading clamp leaves it.
  EXPECT_EQ(clamped->frame(), (PFRect{{10, 10}, {70, 40}}));

  // The first subview is fill, which was added first. Deactivating its constraints has to empty
  // the view's own list as well.
  DFLayoutConstraint::deactivateConstraints(root->subviews()[0]->constraints());
  EXPECT_TRUE(fill->constraints().empty());
}

TEST(DFLayout, StacksSkipHiddenViewsKeepCustomSpacingAndFollowDirection) {
  auto column = std::make_shared<DFStackView>(DFStackView::Orientation::vertical, PFRect{{0, 0}, {200, 400}});
  std::vector<std::shared_ptr<DFView>> rows;
  for (int index = 0; index < 3; ++index) {
    rows.push_back(std::make_shared<DFView>(PFRect{{0, 0}, {100, 20}}));
    column->addViewInGravity(rows.back(), DFStackView::Gravity::leading);
  }
  column->setSpacing(5);
  column->setCustomSpacingAfterView(30, rows[0]);
  column->arrangeSubviews();
  // Row 0 ends at 20 and its custom gap of 30 replaces the general 5, so row 1 starts at 50. It
  // ends at 70, and the general gap puts row 2 at 75.
  EXPECT_EQ(rows[1]->frame().origin.y, 50);
  EXPECT_EQ(rows[2]->frame().origin.y, 75);
  EXPECT_EQ(rows[0]->frame().origin.x, 50);  // centred across
  rows[1]->setHidden(true);
  column->arrangeSubviews();
  // The hidden row gives up its height and its gap, so row 2 moves up to 50, right after row 0's
  // custom gap. The fitting height is then 20 + 30 + 20 = 70, and the width stays that of the
  // widest row, not the 200 offered.
  EXPECT_EQ(rows[2]->frame().origin.y, 50);
  EXPECT_EQ(column->fittingSizeForWidth(200), (PFSize{100, 70}));

  for (auto direction : {DFStackView::LayoutDirection::leftToRight, DFStackView::LayoutDirection::rightToLeft}) {
    auto row = std::make_shared<DFStackView>(DFStackView::Orientation::horizontal, PFRect{{0, 0}, {100, 20}});
    auto first = std::make_shared<DFView>(PFRect{{0, 0}, {10, 10}});
    auto second = std::make_shared<DFView>(PFRect{{0, 0}, {10, 10}});
    row->addViewInGravity(first, DFStackView::Gravity::leading);
    row->addViewInGravity(second, DFStackView::Gravity::leading);
    row->setUserInterfaceLayoutDirection(direction);
    row->arrangeSubviews();
    const bool leftToRight = direction == DFStackView::LayoutDirection::leftToRight;
    // Compares just the order of the two views, not their exact places: the first added is on the
    // left when reading left to right, and on the right otherwise.
    EXPECT_EQ(first->frame().origin.x < second->frame().origin.x, leftToRight);
  }
}

TEST(DFLayout, AColumnMeasuresEachViewAtTheWidthItLaysItOutAt) {
  // A wide row widens the column beyond the width it was offered; the label
  // keeps to that offer (the room its neighbours leave), and the column is
  // as tall as the label wrapped there, with no room left over.
  std::string text;
  for (int word = 0; word < 30; ++word) text += "class ";
  auto label = DFTextField::wrappingLabelWithString(text);
  label->setFont({20, 0});
  auto wide = std::make_shared<DFView>(PFRect{{0, 0}, {400, 30}});
  auto column = std::make_shared<DFStackView>(DFStackView::Orientation::vertical);
  column->addViewInGravity(label, DFStackView::Gravity::leading);
  column->addViewInGravity(wide, DFStackView::Gravity::leading);
  column->setSpacing(10);
  // Offers 150, but the wide row can't go below its 400, so the column answers 400. Its height has
  // to come from the label measured at 150, plus the gap of 10 and the row's 30.
  const PFSize fitting = column->fittingSizeForWidth(150);
  EXPECT_EQ(fitting.width, 400);
  const PFSize labelAtOffer = label->fittingSizeForWidth(150);
  EXPECT_EQ(fitting.height, labelAtOffer.height + 10 + 30);
  column->setFrame({{0, 0}, fitting});
  // The column is now 400 wide. If arranging measured the label at that width instead of the
  // offered 150, it could wrap into fewer lines and leave a gap, or differ from the height just
  // computed.
  column->arrangeSubviews();
  EXPECT_EQ(label->frame().size, labelAtOffer);
  EXPECT_EQ(label->frame().origin.x, (400 - labelAtOffer.width) / 2);
  EXPECT_EQ(wide->frame().origin.y + wide->frame().size.height, fitting.height) << "no room left over";
}

TEST(DFWindow, TheContentViewHasTheWindowsSizeFromTheMomentTheFrameIsSet) {
  DFDisplayServices::setCurrent(DFFakeDisplayServices::withOneDisplay());
  // Starts with an empty frame, so the controller's view is 0x0 at first and its later size can
  // come from nothing but the window's new frame.
  auto window = std::make_shared<DFWindow>(PFRect{}, 0, 2, false, nullptr);
  auto content = std::make_shared<DFViewController>();
  window->setContentViewController(content);
  EXPECT_EQ(content->view()->frame().size, (PFSize{0, 0}));
  window->setFrameDisplay({{100, 50}, {1280, 720}}, false);
  // The window's origin of (100, 50) doesn't reach the content view, whose frame is in the
  // window's coordinates and starts at 0.
  EXPECT_EQ(content->view()->frame(), (PFRect{{0, 0}, {1280, 720}}));
  // New content takes the window's size as it arrives.
  auto other = std::make_shared<DFView>(PFRect{{5, 5}, {10, 10}});
  window->setContentView(other);
  // Both the origin (5, 5) and the size 10x10 that the view came with are replaced.
  EXPECT_EQ(other->frame(), (PFRect{{0, 0}, {1280, 720}}));
}

TEST(DFImage, SystemSymbolsAreTheRegisteredOnesElseTheDesktopThemesPictures) {
  // Without the theme installed there is no picture to check.
  auto home = DFImage::systemSymbolImageNamed("house.fill", std::string("Home"));
  if (!home) GTEST_SKIP() << "The desktop icon theme is not installed (scripts/setup installs adwaita-icon-theme)";
  EXPECT_TRUE(home->isTemplate());
  EXPECT_EQ(home->accessibilityDescription(), std::optional<std::string>("Home"));
  ASSERT_TRUE(home->pixels());
  EXPECT_GT(home->size().width, 100);
  // A new object each time: its flags are the caller's.
  auto again = DFImage::systemSymbolImageNamed("house.fill", std::nullopt);
  // Two image objects over one set of pixels: the objects differ, while the pixel pointers are
  // equal, so asking again doesn't copy the picture.
  EXPECT_NE(again, home);
  EXPECT_EQ(again->pixels(), home->pixels());
  EXPECT_EQ(DFImage::systemSymbolImageNamed("no.such.symbol", std::nullopt), nullptr);
  // A registered picture comes before the theme's.
  auto own = std::make_shared<const PFImage>(1, 1, 4, std::vector<std::uint8_t>{0, 0, 0, 255}, PFColorSpace::sRGB());
  DFImage::registerSystemSymbol("house.fill", own);
  EXPECT_EQ(DFImage::systemSymbolImageNamed("house.fill", std::nullopt)->pixels(), own);
  // The registration outlives this test's own images, so it is cleared to let later lookups of
  // "house.fill" find the theme's picture again.
  DFImage::removeRegisteredImages();
}

TEST(DFTextField, LineLimitCutsAndMarksTheLastLineWhileNoLimitWraps) {
  std::string text;
  for (int word = 0; word < 60; ++word) text += "class ";
  auto limited = DFTextField::wrappingLabelWithString(text);
  limited->setMaximumNumberOfLines(4);
  limited->setTruncatesLastVisibleLine(true);
  const auto cut = limited->layoutForWidth(300);
  EXPECT_EQ(cut.lines, 4);
  EXPECT_TRUE(cut.truncated);

  // The same text at the same width without a limit takes more than four lines, which proves that
  // the limit cut the first label and that the text wasn't simply short.
  auto free = DFTextField::wrappingLabelWithString(text);
  const auto wrapped = free->layoutForWidth(300);
  EXPECT_GT(wrapped.lines, 4);
  EXPECT_FALSE(wrapped.truncated);
  EXPECT_LE(wrapped.size.width, 300);
}

TEST(DFFakeDisplayServices, CompletingAnUnmirrorReportsBeginThenUnmirrorAndFailuresAreOneShot) {
  auto services = DFFakeDisplayServices::withOneDisplay();
  // Puts the display in a mirror set first, so that leaving it is a real change to report.
  services->displays()[0].inMirrorSet = true;
  std::vector<std::pair<DFDisplayID, std::uint32_t>> reports;
  auto record = [](DFDisplayID display, std::uint32_t flags, void* userInfo) {
    static_cast<std::vector<std::pair<DFDisplayID, std::uint32_t>>*>(userInfo)->emplace_back(display, flags);
  };
  ASSERT_EQ(services->registerReconfigurationCallback(record, &reports), 0);
  int configuration = 0;
  // Arms one failure for the next begin. That call returns 7 and the one after it 0, yet both
  // appear in the call log, so a failed call is recorded too.
  services->failNext("begin", 7);
  EXPECT_EQ(services->beginConfiguration(configuration), 7);
  ASSERT_EQ(services->beginConfiguration(configuration), 0);
  // Display 1 is given 0 as the display to mirror, meaning none, so completing this configuration
  // takes it out of its set.
  ASSERT_EQ(services->configureMirrorOfDisplay(configuration, 1, 0), 0);
  ASSERT_EQ(services->completeConfiguration(configuration, DFConfigureOption::forSession), 0);
  EXPECT_EQ(services->calls(), (std::vector<std::string>{"begin", "begin", "mirror 1 0", "complete 1"}));
  EXPECT_EQ(reports, (std::vector<std::pair<DFDisplayID, std::uint32_t>>{{1, kDFDisplayBeginConfigurationFlag},
                                                                          {1, kDFDisplayUnMirrorFlag}}));
  EXPECT_FALSE(services->isInMirrorSet(1));
  (void)services->removeReconfigurationCallback(record, &reports);
  // Reconfigures once more after the callback was removed; the count has to stay at the two
  // earlier reports.
  services->reconfigure(1, kDFDisplayAddFlag);
  EXPECT_EQ(reports.size(), 2u);
}
}  // namespace
