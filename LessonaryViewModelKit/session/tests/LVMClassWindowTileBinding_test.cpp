// A tile of the class window's member grid bound to its cell's keys, as the
// app's tile view binds them, over the stand-in app and a class of
// simulated tablets: the tile shows its device leaving the class, with one
// redraw, and the device back shows online.
#include <gtest/gtest.h>

#include "LessonaryViewModelKit/session/tests/LVMClassWindowTestSupport.h"

using namespace lvm_class_window_test;

namespace {

[[maybe_unused]] const bool kTileBindingDaemonConfigured = mxk_configureTestDaemon();

// What a tile view keeps of the keys it is bound to.
struct BoundTile {
  explicit BoundTile(LVMConcreteClassMemberGridCellViewModel& cell) {
    for (const char* key : {"appearsOnline", "dropInteractionEnabled"})
      tokens.push_back(cell.addObserver(key, PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew,
                                        [this, key = std::string(key)](const PFKeyValueChange& change) {
                                          shown[key] = change.newValue && change.newValue->boolValue().value_or(false);
                                          ++redraws[key];
                                        }));
  }
  std::map<std::string, bool> shown;
  std::map<std::string, int> redraws;
  std::vector<PFCancelableRef> tokens;
};

class LVMClassWindowTileBindingTest : public LVMClassWindowTest {};

}  // namespace

TEST_F(LVMClassWindowTileBindingTest, ATileBoundToAppearsOnlineShowsItsDeviceLeaving) {
  openWindow(2);
  if (HasFatalFailure()) return;
  auto cell = cellOfDevice(1);
  ASSERT_NE(cell, nullptr);
  BoundTile tile(*cell);
  EXPECT_TRUE(tile.shown["appearsOnline"]);
  EXPECT_TRUE(tile.shown["dropInteractionEnabled"]);

  students[1].disconnect();
  ASSERT_TRUE(waitWhileNotifying([&] { return !tile.shown["appearsOnline"]; })) << "the tile still shows its device";
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(tile.redraws["appearsOnline"], 2);
  EXPECT_FALSE(tile.shown["dropInteractionEnabled"]);
  EXPECT_FALSE(cell->appearsOnline());

  // Back in the class the device is a pair of its own again: a cell of its
  // own shows it online.
  auto address = mxk_localClassAddress(*hub());
  ASSERT_TRUE(address);
  students[1].join(*hub(), *address);
  ASSERT_TRUE(waitWhileNotifying([&] {
    auto again = cellOfDevice(1);
    return again && again->appearsOnline() && again->isDropInteractionEnabled();
  }));
}
