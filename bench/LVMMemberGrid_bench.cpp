// The member grid of a class of 250 student devices when every device
// changes one value in the same turn (each reports a battery level across
// the low-battery line, as a class-wide report brings it): the time from the
// reports to every tile's status line being worked out again, and how many
// status recomputations that took. The members are fed as the class members
// controller feeds them (a device report each); the grid, its cells and the
// member view models are the app's. Reported: "recomputes_per_tile" (the
// goal is 1: one recomputation per changed tile, however many of its keys
// changed), "one_tile_us" (one tile's change alone, from report to status)
// and "vs_one_tile" (the whole update against one tile's); the goal for the
// whole update is under 50 ms.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/members/grid/LVMCollectionViewStatePipelineProtocol.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridViewModel.h"
#include "LessonaryViewModelKit/members/images/LVMFaceholeImageCache.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModelProviding.h"
#include "LessonaryViewModelKit/members/member/LVMConcreteClassMemberViewModel.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/graphics/MXKZoomableCollectionViewState.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {

constexpr std::size_t kGridDevices = 250;

// A home of its own: the avatars the tiles draw go to its caches.
[[maybe_unused]] const bool kGridBenchHome = [] {
  ::setenv("LESSONARY_LOG_LEVEL", "none", 0);
  char folder[] = "/tmp/lvm-grid-bench-XXXXXX";
  if (::mkdtemp(folder)) ::setenv("LESSONARY_HOME", folder, 1);
  return true;
}();

class BenchPipeline : public PFObject, public PFObservable, public LVMCollectionViewStatePipelineProtocol {
 public:
  std::uint64_t displayMode() const override { return LVMClassMemberDisplayModeStudentImages; }
  std::shared_ptr<const MXKZoomableCollectionViewState> zoomState() const override { return state_; }
  void setZoomState(std::shared_ptr<const MXKZoomableCollectionViewState> state) override { state_ = std::move(state); }
  bool hasLoadedInitialState() const override { return true; }
  PFObservable& observable() override { return *this; }

 private:
  std::shared_ptr<const MXKZoomableCollectionViewState> state_ = std::make_shared<MXKZoomableCollectionViewState>();
};

class BenchProvider : public PFObject, public PFObservable, public LVMClassMemberViewModelProviding {
 public:
  std::vector<LVMClassMemberViewModelRef> classMemberViewModels() const override { return viewModels; }
  PFObservable& classMemberViewModelsObservable() override { return *this; }
  std::vector<LVMClassMemberViewModelRef> viewModels;
};

struct BenchClass {
  std::vector<MXKClassMemberRef> members;
  std::vector<std::shared_ptr<MXKDevice>> devices;
  std::vector<std::shared_ptr<LVMConcreteClassMemberViewModel>> tiles;
  std::shared_ptr<BenchProvider> provider = std::make_shared<BenchProvider>();
  std::shared_ptr<LVMConcreteClassMemberGridViewModel> grid;
  bool low = false;

  // Everything the last changes set off has run: blocks of the main loop,
  // avatar drawings.
  static void settle() {
    for (int round = 0; round < 10000; ++round) {
      const bool drawing = LVMFaceholeImageCache::sharedCache()->inFlightDrawingCount() > 0;
      if (PFRunLoop::main().runPending() == 0 && !drawing) return;
    }
  }

  void make() {
    for (std::size_t index = 0; index < kGridDevices; ++index) {
      const std::string student = "student-" + std::to_string(index + 1);
      const std::string device = "device-" + std::to_string(index + 1);
      auto member = MXKClassMember::initWithStudentIdentifier(student);
      MXKStudent record(student);
      record.setGivenName("Student");
      record.setFamilyName(std::to_string(index + 1));
      member->updateWithStudent(record);
      member->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>(student, device));
      auto report = std::make_shared<MXKDevice>(device);
      report->setPlatform(1);
      report->setLockState(1);
      report->setScreenState(1);
      report->setBatteryLevel(0.8);
      member->updateWithDevice(report);
      auto tile = LVMConcreteClassMemberViewModel::initWithClassMemberCourseDaemonProxy(member, nullptr, nullptr);
      members.push_back(member);
      devices.push_back(report);
      tiles.push_back(tile);
      provider->viewModels.push_back(tile);
    }
    grid = LVMConcreteClassMemberGridViewModel::viewModelWithStatePipelineCourseSystemMenuViewModel(
        std::make_shared<BenchPipeline>(), nullptr, nullptr, false, true);
    grid->updateWithClassMemberProvider(provider);
    settle();
  }

  // Device `index` reports its battery on the other side of the low line.
  void change(std::size_t index, bool lowBattery) {
    auto report = std::static_pointer_cast<MXKDevice>(devices[index]->copy());
    report->setBatteryLevel(lowBattery ? 0.05 : 0.8);
    devices[index] = report;
    members[index]->updateWithDevice(report);
  }

  std::uint64_t recomputations() const {
    std::uint64_t total = 0;
    for (const auto& tile : tiles) total += tile->statusRecomputationCount();
    return total;
  }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MemberGridEveryDeviceChangesInOneTurn(benchmark::State& state) {
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
  BenchClass room;
  room.make();
  if (room.grid->classMemberCells().size() != kGridDevices) {
    state.SkipWithError("the grid does not list every device");
    return;
  }

  // One tile alone: the median of 51 changes of one device.
  std::vector<double> single;
  bool low = false;
  for (int run = 0; run < 51; ++run) {
    low = !low;
    const auto start = std::chrono::steady_clock::now();
    room.change(0, low);
    BenchClass::settle();
    single.push_back(secondsSince(start));
  }
  std::nth_element(single.begin(), single.begin() + 25, single.end());
  const double oneTile = single[25];
  if (low) {
    room.change(0, false);
    BenchClass::settle();
  }

  double total = 0;
  std::uint64_t recomputed = 0;
  std::uint64_t updates = 0;
  for (auto _ : state) {
    room.low = !room.low;
    const std::uint64_t before = room.recomputations();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t index = 0; index < kGridDevices; ++index) room.change(index, room.low);
    BenchClass::settle();
    const double elapsed = secondsSince(start);
    state.SetIterationTime(elapsed);
    total += elapsed;
    recomputed += room.recomputations() - before;
    ++updates;
    const std::string expected = room.low ? "Low Battery" : "";
    for (const auto& tile : room.tiles)
      if (tile->status()->text() != expected) state.SkipWithError("a tile missed its change");
  }
  if (updates == 0) return;
  state.counters["devices"] = static_cast<double>(kGridDevices);
  state.counters["recomputes_per_tile"] = static_cast<double>(recomputed) / static_cast<double>(updates * kGridDevices);
  state.counters["one_tile_us"] = oneTile * 1e6;
  state.counters["update_ms"] = total / static_cast<double>(updates) * 1e3;
  state.counters["vs_one_tile"] = (total / static_cast<double>(updates)) / oneTile;
}
BENCHMARK(BM_MemberGridEveryDeviceChangesInOneTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
