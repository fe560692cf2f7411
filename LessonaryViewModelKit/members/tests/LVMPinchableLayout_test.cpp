// The screens grid's layout arithmetic: columns that fill the width, items
// held between the smallest and the largest size, zoom steps of one column,
// pinches from the size the gesture began with, and what the view is asked
// to animate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberCollectionViewModel.h"
#include "LessonaryViewModelKit/members/layout/LVMConcretePinchableCollectionViewLayoutViewModel.h"
#include "LessonaryViewModelKit/members/tests/LVMMemberTestSupport.h"
#include "MentorixKit/core/primitives/MXKCollectionView.h"
#include "MentorixKit/core/primitives/MXKCollectionViewFlowLayout.h"

namespace {

// A view whose size is whatever the test stores in size_. Storing a new size tells the layout
// nothing, so a test has to call updateLayout or resetLayout afterwards.
class SizedCollectionView : public MXKCollectionView {
 public:
  explicit SizedCollectionView(PFSize size) : size_(size) {}
  PFSize size() override { return size_; }
  PFSize size_;
};

// Puts all three callbacks into one list, so the tests can check their order as well as their
// number.
class RecordingLayoutDelegate : public LVMPinchableCollectionViewLayoutViewModelDelegate {
 public:
  void pinchableCollectionViewLayoutViewModelDidFinishZooming(LVMPinchableCollectionViewLayoutViewModel&) override {
    calls.push_back("finished");
  }
  void pinchableCollectionViewLayoutViewModelWantsAnimatedTransitionToNewLayout(
      LVMPinchableCollectionViewLayoutViewModel&, const std::shared_ptr<MXKCollectionViewFlowLayout>&) override {
    calls.push_back("new layout");
  }
  void pinchableCollectionViewLayoutViewModelWantsAnimatedTransition(LVMPinchableCollectionViewLayoutViewModel&) override {
    calls.push_back("animate");
  }
  std::vector<std::string> calls;
};

class LVMPinchableLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lvmSetUpDrawing();
    view = std::make_shared<SizedCollectionView>(PFSize{1000, 700});
    LVMCollectionViewLayoutConstraints constraints;
    // The smallest item also sets the proportions: the expected sizes all keep 180 to 150, so a
    // width fixes its height.
    constraints.minItemSize = {180, 150};
    constraints.minLineSpacing = 10;
    layout = std::make_shared<LVMConcretePinchableCollectionViewLayoutViewModel>(view, constraints);
    delegate = std::make_shared<RecordingLayoutDelegate>();
    // Attached after the layout is made, so the list holds only what the test itself sets off.
    layout->setDelegate(delegate);
  }
  PFSize itemSize() const { return layout->layout()->itemSize(); }

  std::shared_ptr<SizedCollectionView> view;
  std::shared_ptr<LVMConcretePinchableCollectionViewLayoutViewModel> layout;
  std::shared_ptr<RecordingLayoutDelegate> delegate;
};

}  // namespace

TEST_F(LVMPinchableLayoutTest, ColumnsFillTheWidthAndZoomStepsMoveByOneColumn) {
  EXPECT_EQ(layout->contentViewWidth(), 1000);
  EXPECT_EQ(layout->contentViewHeight(), 680);
  // The content height limits the item: 680 * 180 / 150 = 816 wide.
  EXPECT_EQ(layout->maxItemSize(), (PFSize{816, 680}));
  // Five items take 900 of the 1000 points and a sixth would need 1080. The 100 left over are
  // shared among six gaps, which gives the insets below.
  EXPECT_EQ(layout->numColumns(), 5);
  EXPECT_EQ(itemSize(), (PFSize{180, 150}));
  EXPECT_NEAR(layout->layout()->sectionInset().left, 100.0 / 6 - 1, 1e-9);
  EXPECT_NEAR(layout->layout()->sectionInset().right, 100.0 / 6 - 1, 1e-9);
  EXPECT_EQ(layout->zoomLevel(), 100);

  // At the smallest size there is nothing to zoom out of.
  layout->zoomOut();
  EXPECT_TRUE(delegate->calls.empty());

  layout->zoomIn();
  // Four columns share the width: 1000 / 4 = 250, and 250 * 150 / 180 = 208.333. The level is the
  // width in percent of the smallest, cut to a whole number: 250 / 180 = 1.3889 gives 138.
  EXPECT_NEAR(itemSize().width, 250, 1e-9);
  EXPECT_NEAR(itemSize().height, 208.333, 1e-3);
  EXPECT_EQ(layout->numColumns(), 4);
  EXPECT_EQ(layout->zoomLevel(), 138);
  EXPECT_EQ(layout->preferredZoomLevel(), 138);
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"animate", "finished"}));

  // Down to one column, which is the largest item; then no further.
  for (int step = 0; step < 3; ++step) layout->zoomIn();
  // A single column could be 1000 wide, but the height holds it at 816.
  EXPECT_EQ(layout->numColumns(), 1);
  EXPECT_EQ(itemSize(), layout->maxItemSize());
  delegate->calls.clear();
  layout->zoomIn();
  EXPECT_TRUE(delegate->calls.empty());

  // Zooming out comes back a column at a time, to the smallest item.
  for (int step = 0; step < 4; ++step) layout->zoomOut();
  EXPECT_EQ(layout->numColumns(), 5);
  // Five equal columns would be 200 wide, yet the last step goes to the minimum of 180.
  EXPECT_EQ(itemSize(), (PFSize{180, 150}));
}

TEST_F(LVMPinchableLayoutTest, PinchesScaleFromTheirStartWithinTheLimits) {
  layout->zoomWithPinchEvent({.scale = 1.0, .state = LVMPinchEventBegan});
  EXPECT_EQ(itemSize(), (PFSize{180, 150})) << "scale 1 right after the start changes nothing";
  EXPECT_TRUE(delegate->calls.empty());

  layout->zoomWithPinchEvent({.scale = 0.5, .state = LVMPinchEventChanged});
  EXPECT_EQ(itemSize(), (PFSize{180, 150})) << "never below the smallest item";

  layout->zoomWithPinchEvent({.scale = 1.2, .state = LVMPinchEventChanged});
  // 180 * 1.2 = 216. Five such items need 1080, so one column is lost.
  EXPECT_NEAR(itemSize().width, 216, 1e-9);
  EXPECT_EQ(layout->numColumns(), 4);
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"animate"})) << "the column count changed";
  EXPECT_EQ(layout->preferredZoomLevel(), 120);

  // 180 * 1.25 = 225, measured from the start of the pinch and not from the 216 before it. Four
  // items take 900 and still fit.
  layout->zoomWithPinchEvent({.scale = 1.25, .state = LVMPinchEventChanged});
  EXPECT_EQ(layout->numColumns(), 4);
  EXPECT_EQ(delegate->calls.size(), 1u) << "same columns: applied without animation";

  // Past the largest size: the largest size.
  layout->zoomWithPinchEvent({.scale = 4.6, .state = LVMPinchEventEnded});
  // 180 * 4.6 = 828 is over the limit of 816. The end of the pinch is reported before the
  // animation for the new column count.
  EXPECT_EQ(itemSize(), layout->maxItemSize());
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"animate", "finished", "animate"}));
}

TEST_F(LVMPinchableLayoutTest, ANarrowerViewKeepsThePreferredZoomAndANewLayoutCanBeAnimatedTo) {
  layout->setZoomLevel(120);
  EXPECT_EQ(layout->preferredZoomLevel(), 120);
  EXPECT_NEAR(itemSize().width, 216, 1e-9);
  EXPECT_TRUE(delegate->calls.empty()) << "a restored zoom level is not animated";

  // Four items of 216 take 864 and fit into 900.
  view->size_ = {900, 700};
  layout->updateLayout();
  EXPECT_NEAR(itemSize().width, 216, 1e-9);
  EXPECT_EQ(layout->numColumns(), 4);
  EXPECT_TRUE(delegate->calls.empty()) << "the column count stayed";

  layout->setCreatesNewLayoutForAnimatedTransition(true);
  const auto before = layout->layout();
  // Three items of 216 would need 648, so two remain. With the flag set, the delegate is offered a
  // new layout object in place of a plain animation.
  view->size_ = {600, 700};
  layout->updateLayout();
  EXPECT_EQ(layout->numColumns(), 2);
  EXPECT_NE(layout->layout(), before);
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"new layout"}));
  EXPECT_EQ(layout->preferredZoomLevel(), 120);

  // A view without a size is left alone; a view narrower than an item has no column.
  view->size_ = {0, 0};
  layout->resetLayout();
  // Still the 2 from before: the empty size was ignored and not counted as zero columns.
  EXPECT_EQ(layout->numColumns(), 2);
  view->size_ = {100, 700};
  layout->resetLayout();
  EXPECT_EQ(layout->numColumns(), 0);
}

TEST(LVMClassMemberCollectionViewModelTest, ThePollIntervalGrowsWithTheVisibleScreensWithoutBound) {
  using Collection = LVMConcreteClassMemberCollectionViewModel;
  // Compared with the float widened to double, because 0.4f and 0.4 differ by more than
  // EXPECT_DOUBLE_EQ allows.
  EXPECT_DOUBLE_EQ(Collection::screenshotPollIntervalForVisibleCellCount(0), static_cast<double>(0.4f));
  // Each visible screen adds 0.01 s: 0.4 + 30 * 0.01 = 0.7. At 300 screens the sum is 3.4, with no
  // upper limit applied.
  EXPECT_NEAR(Collection::screenshotPollIntervalForVisibleCellCount(30), 0.7, 1e-6);
  EXPECT_NEAR(Collection::screenshotPollIntervalForVisibleCellCount(60), 1.0, 1e-6);
  EXPECT_NEAR(Collection::screenshotPollIntervalForVisibleCellCount(300), 3.4, 1e-5);
}
