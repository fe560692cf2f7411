#include <gtest/gtest.h>

#include "platform/deskframe/DFApplication.h"
#include "platform/deskframe/DFFakeDisplayServices.h"
#include "platform/deskframe/DFStackView.h"
#include "platform/deskframe/DFTextField.h"
#include "platform/deskframe/testing/DFXvfb.h"

namespace {
using Attribute = DFLayoutConstraint::Attribute;
using Relation = DFLayoutConstraint::Relation;

// The pixel at (x, y) of an image as R, G, B.
std::array<int, 3> rgbAt(const PFImage& image, std::size_t x, std::size_t y) {
  const std::uint8_t* pixel = image.pixelAt(x, y);
  return {pixel[2], pixel[1], pixel[0]};
}

std::shared_ptr<DFWindow> colouredWindow(PFRect frame, DFColor colour, long level) {
  auto window = std::make_shared<DFWindow>(frame, 0, 2, false, nullptr);
  window->contentView()->setWantsLayer(true);
  window->contentView()->setLayerBackgroundColor(colour);
  window->setLevel(level);
  window->setFrameDisplay(frame, false);
  return window;
}

TEST(DFRandRDisplayServer, ListsXvfbsScreenAndShowsWindowsStackedByLevel) {
  auto xvfb = DFXvfb::start(87, 1280, 720);
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs xvfb)";
  auto server = xvfb->server();
  ASSERT_TRUE(server) << xvfb->log();

  std::vector<DFDisplayID> displays;
  ASSERT_EQ(server->onlineDisplayList(32, displays), 0);
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_EQ(server->displayBounds(displays[0]), (PFRect{{0, 0}, {1280, 720}}));
  EXPECT_TRUE(server->isActive(displays[0]));
  EXPECT_TRUE(server->isMain(displays[0]));
  EXPECT_FALSE(server->isInMirrorSet(displays[0]));
  EXPECT_FALSE(server->localizedName(displays[0]).empty());
  std::vector<DFDisplayID> none;
  ASSERT_EQ(server->onlineDisplayList(0, none), 0);
  EXPECT_TRUE(none.empty());

  DFDisplayServices::setCurrent(server);
  DFApplication::shared().reset();
  const auto screens = DFScreen::screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0]->frame(), (PFRect{{0, 0}, {1280, 720}}));

  // Two overlapping windows: the higher level shows where they overlap,
  // whichever was ordered front last.
  auto high = colouredWindow({{100, 100}, {300, 200}}, {1, 0, 0, 1}, 10);
  auto low = colouredWindow({{250, 150}, {300, 200}}, {0, 0, 1, 1}, 0);
  high->orderFront();
  low->orderFront();
  auto shot = server->captureRect({{0, 0}, {1280, 720}});
  ASSERT_TRUE(shot);
  EXPECT_EQ(rgbAt(*shot, 150, 150), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgbAt(*shot, 300, 200), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgbAt(*shot, 500, 300), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(rgbAt(*shot, 50, 50), (std::array<int, 3>{0, 0, 0}));

  low->close();
  high->close();
  DFApplication::shared().reset();
  DFDisplayServices::setCurrent(DFFakeDisplayServices::withOneDisplay());
}

TEST(DFLayout, ConstraintsFillClampAndScaleInOrder) {
  auto root = std::make_shared<DFView>(PFRect{{0, 0}, {400, 300}});
  auto fill = std::make_shared<DFView>();
  auto square = std::make_shared<DFView>();
  auto clamped = std::make_shared<DFView>(PFRect{{10, 10}, {50, 50}});
  root->addSubview(fill);
  fill->addSubview(square);
  root->addSubview(clamped);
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
  EXPECT_EQ(square->frameInRootView(), (PFRect{{135, 75}, {150, 150}}));
  // Already past its lower bound: the leading clamp leaves it.
  EXPECT_EQ(clamped->frame(), (PFRect{{10, 10}, {70, 40}}));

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
  EXPECT_EQ(rows[1]->frame().origin.y, 50);
  EXPECT_EQ(rows[2]->frame().origin.y, 75);
  EXPECT_EQ(rows[0]->frame().origin.x, 50);  // centred across
  rows[1]->setHidden(true);
  column->arrangeSubviews();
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
    EXPECT_EQ(first->frame().origin.x < second->frame().origin.x, leftToRight);
  }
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

  auto free = DFTextField::wrappingLabelWithString(text);
  const auto wrapped = free->layoutForWidth(300);
  EXPECT_GT(wrapped.lines, 4);
  EXPECT_FALSE(wrapped.truncated);
  EXPECT_LE(wrapped.size.width, 300);
}

TEST(DFFakeDisplayServices, CompletingAnUnmirrorReportsBeginThenUnmirrorAndFailuresAreOneShot) {
  auto services = DFFakeDisplayServices::withOneDisplay();
  services->displays()[0].inMirrorSet = true;
  std::vector<std::pair<DFDisplayID, std::uint32_t>> reports;
  auto record = [](DFDisplayID display, std::uint32_t flags, void* userInfo) {
    static_cast<std::vector<std::pair<DFDisplayID, std::uint32_t>>*>(userInfo)->emplace_back(display, flags);
  };
  ASSERT_EQ(services->registerReconfigurationCallback(record, &reports), 0);
  int configuration = 0;
  services->failNext("begin", 7);
  EXPECT_EQ(services->beginConfiguration(configuration), 7);
  ASSERT_EQ(services->beginConfiguration(configuration), 0);
  ASSERT_EQ(services->configureMirrorOfDisplay(configuration, 1, 0), 0);
  ASSERT_EQ(services->completeConfiguration(configuration, DFConfigureOption::forSession), 0);
  EXPECT_EQ(services->calls(), (std::vector<std::string>{"begin", "begin", "mirror 1 0", "complete 1"}));
  EXPECT_EQ(reports, (std::vector<std::pair<DFDisplayID, std::uint32_t>>{{1, kDFDisplayBeginConfigurationFlag},
                                                                          {1, kDFDisplayUnMirrorFlag}}));
  EXPECT_FALSE(services->isInMirrorSet(1));
  (void)services->removeReconfigurationCallback(record, &reports);
  services->reconfigure(1, kDFDisplayAddFlag);
  EXPECT_EQ(reports.size(), 2u);
}
}  // namespace
