#pragma once
// What the steps of lessonary-walkthrough share: a step names itself and
// prints what its screen shows; a check that fails ends the walk with the
// step's name (Failure); every wait is a bounded run of the main loop.

#include <functional>
#include <memory>
#include <string>

class LSAClassWindowPresenter;
class LSAStandInApp;
class LVMConcreteClassMemberGridViewModel;
class LVMConcreteClassSessionViewModel;
class LVMHomeViewModel;

namespace lsa_walkthrough {

// How long any one step may wait for the daemon or the students.
inline constexpr double kStepBound = 30.0;

struct Failure {
  std::string step;
};

void step(const std::string& name);
void check(bool condition, const std::string& what);
void waitFor(const std::function<bool()>& predicate, const std::string& what, double bound = kStepBound);
void show(const std::string& line);
// Each tile's name and status line.
void showTiles(const LVMConcreteClassMemberGridViewModel& grid);
// Waits until every student's device reports itself locked and its tile
// says so; a failure first prints each student's lock state and tile, so a
// run that fails says which side never heard.
void waitForEveryDeviceLocked(LVMConcreteClassSessionViewModel& window);

// The agenda steps (LSAWalkthroughAgenda.cpp): an agenda made in the home's
// library and its editor, opened from the running class's sidebar, and its
// first item's action run from the item sheet on the whole class of
// `count` students, who end up locked.
void walkAgenda(LSAStandInApp& app, LVMHomeViewModel& home, LVMConcreteClassSessionViewModel& window, int count);

}  // namespace lsa_walkthrough
