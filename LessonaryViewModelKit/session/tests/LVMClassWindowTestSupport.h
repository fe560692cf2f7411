#pragma once
// What the class-window tests share: the stand-in app's side of a class
// window (it runs Lock and Unlock through the window's progress sheet, asks
// before ending with unread links, answers text prompts with the text a
// test sets and keeps the alerts it is shown), and a fixture that opens the
// window of a class of simulated tablets on this process's real daemon.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteTextFieldAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "LessonaryViewModelKit/session/actions/LVMDeviceCommandActionViewModels.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "LessonaryViewModelKit/session/factory/LVMConcreteClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressViewModel.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "app/LSAClassWindowPresenter.h"
#include "app/testing/LSAAppTest.h"

namespace lvm_class_window_test {

using Toolbar = LVMClassSessionNavigationToolbarViewModel;
using Window = LVMConcreteClassSessionViewModel;
using C = Toolbar::Command;

// The stand-in's presenter, which also answers text prompts and keeps the
// other alerts and the share operations.
class StandInPresenter : public LSAClassWindowPresenter, public LVMTextPromptAlertViewModelDelegate {
 public:
  // A prompt is answered at once with `typedText`.
  void classSessionViewModelWantsPresentTextPromptAlert(
      Window&, const std::shared_ptr<LVMConcreteTextFieldAlertViewModel>& prompt) override {
    prompts.push_back(prompt);
    prompt->setDelegate(weakSelf);
    if (prompt->isConfirmButtonEnabled()) prompt->confirm();
  }
  void classSessionViewModelWantsPresentDestructiveAlert(Window&,
                                                         const std::shared_ptr<LVMDestructiveAlertViewModel>& alert) override {
    destructiveAlerts.push_back(alert);
  }
  void classSessionViewModelWantsPerformShareOperationOnClassMember(Window&, const std::shared_ptr<KXTOperation>& operation,
                                                                    const std::shared_ptr<MXKClassMember>& member) override {
    shares.emplace_back(operation, member);
  }
  void classSessionViewModelWantsPerformShareOperationOnGroup(Window&, const std::shared_ptr<KXTOperation>& operation,
                                                              const std::shared_ptr<MXKStudentGroup>& group) override {
    groupShares.emplace_back(operation, group);
  }
  void classSessionViewModelWantsPresentInviteStudentsViewModelProvider(
      Window&, const std::shared_ptr<LVMConcreteInviteStudentsActionViewModelProvider>& provider) override {
    inviteProviders.push_back(provider);
  }
  std::optional<std::string> textPromptAlertViewModelWantsCurrentText(const LVMTextPromptAlertViewModel&) override {
    return typedText;
  }

  std::weak_ptr<StandInPresenter> weakSelf;
  std::string typedText;
  std::vector<std::shared_ptr<LVMConcreteTextFieldAlertViewModel>> prompts;
  std::vector<std::shared_ptr<LVMDestructiveAlertViewModel>> destructiveAlerts;
  std::vector<std::pair<std::shared_ptr<KXTOperation>, std::shared_ptr<MXKClassMember>>> shares;
  std::vector<std::pair<std::shared_ptr<KXTOperation>, std::shared_ptr<MXKStudentGroup>>> groupShares;
  std::vector<std::shared_ptr<LVMConcreteInviteStudentsActionViewModelProvider>> inviteProviders;
};

class LVMClassWindowTest : public LSAAppTest {
 protected:
  // The window of a class of `tablets` tablets enrolled as `studentAddType`
  // says (0 none, 1 PIN, 2 the roster), begun; returns once every tablet is
  // online in it.
  void openWindow(std::size_t tablets, std::int64_t studentAddType = 0) {
    std::vector<DevicePlan> devices(tablets);
    for (std::size_t index = 0; index < devices.size(); ++index)
      devices[index].configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(index + 1);
    ClassPlan plan{.folder = "class-window", .courseName = "Biology", .devices = devices};
    plan.studentRecord = [](const std::string& identifier, std::size_t index) {
      auto student = std::make_shared<MXKStudent>(identifier);
      student->setGivenName("Student");
      student->setFamilyName(std::string(1, static_cast<char>('A' + index)));
      student->setDisplayName("Student " + std::string(1, static_cast<char>('A' + index)));
      return student;
    };
    enrollClass(plan);
    if (HasFatalFailure()) return;
    if (studentAddType != 0) {
      auto catalog = daemon->courseCatalogController();
      auto course = catalog->courseWithIdentifier(*courseIdentifier);
      ASSERT_NE(course, nullptr);
      course->setStudentAddType(studentAddType);
      catalog->upsertCourse(course);
    }
    // The app opens a class window once its daemon connection is up.
    ASSERT_TRUE(waitFor([&] { return whiteboard()->daemonProxy()->currentStateName() == "Connected"; }));
    startClassInNewWindow();
  }
  // A new window of the enrolled class, begun as the app begins it; returns
  // once every tablet is online in it.
  void startClassInNewWindow() {
    window = std::dynamic_pointer_cast<Window>(
        whiteboard()->classSessionViewModelFactory()->makeClassSessionViewModelFor(courseIdentifier));
    ASSERT_NE(window, nullptr);
    presenter->weakSelf = presenter;
    window->setPresentingDelegate(presenter);
    window->setErrorDelegate(presenter);
    window->beginClassSession();
    auto active = whiteboard()->activeCourseIdentifierController();
    ASSERT_TRUE(waitWhileNotifying([&] {
      return active->activeCourseIdentifier() && active->activeCourseIdentifier()->isEqual(*courseIdentifier);
    }));
    joinClass();
    if (HasFatalFailure()) return;
    toolbar = window->navigationToolbarViewModel();
    grid = window->classMemberGridViewModel();
    const auto tablets = students.size();
    ASSERT_TRUE(waitWhileNotifying([&] { return onlineCount() == tablets && grid->classMemberCount() == tablets; }))
        << onlineCount() << " online, " << grid->classMemberCount() << " tiles";
  }
  std::size_t onlineCount() const {
    const auto members = window->classMembers();
    return static_cast<std::size_t>(std::count_if(members.begin(), members.end(), [](const auto& m) { return m->isOnline(); }));
  }
  LVMConcreteClassMemberGridViewModel::CellRef cellOfDevice(std::size_t index) const {
    for (const auto& cell : grid->classMemberCells())
      if (cell->viewModel()->deviceIdentifier() == students[index].device->identifier()) return cell;
    return nullptr;
  }
  Window::MemberViewModelRef memberOfDevice(std::size_t index) const {
    for (const auto& viewModel : window->classMembers())
      if (viewModel->deviceIdentifier() == students[index].device->identifier()) return viewModel;
    return nullptr;
  }
  // Each item's title and whether it is hidden, usable ("on") or not ("off").
  std::string shown(std::initializer_list<Toolbar::Command> commands) const { return shownOn(*toolbar, commands); }
  static std::string shownOn(const Toolbar& bar, std::initializer_list<Toolbar::Command> commands) {
    std::string text;
    for (auto command : commands) {
      const auto& item = bar.item(command);
      text += item->title() + (item->isHidden() ? ":hidden " : item->isEnabled() ? ":on " : ":off ");
    }
    return text;
  }
  static bool hasTitle(const Toolbar::Items& items, const std::string& title) {
    return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item->title() == title; });
  }
  // The sheet of the command just chosen ran to success.
  bool waitForSheet() {
    auto sheet = std::exchange(presenter->sheet, nullptr);
    if (!sheet) return false;
    if (!waitWhileNotifying([&] { return sheet->isFinishButtonEnabled(); })) return false;
    presenter->sheet = sheet;
    return sheet->state() == LVMActionProgressState::Succeeded;
  }

  std::shared_ptr<StandInPresenter> presenter = std::make_shared<StandInPresenter>();
  std::shared_ptr<Window> window;
  std::shared_ptr<Toolbar> toolbar;
  std::shared_ptr<LVMConcreteClassMemberGridViewModel> grid;
};

}  // namespace lvm_class_window_test
