#pragma once
// What the live agenda's tests share: a class of simulated students made
// active in the real daemon, an agenda package written for it and opened as
// the app opens it, and the class's live agenda made through the session
// factory's whiteboard, as the class-session screen makes it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/live_agenda/model/LVMConcreteLiveAgenda.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItem.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItemExecution.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/timers/MXKTimer.h"
#include "app/LSAAgendaDocument.h"
#include "app/LSAApplication.h"
#include "app/LSAWindow.h"
#include "app/LSAWindowPrimitives.h"
#include "app/testing/LSAAgendaDocumentOpening.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFUserActivity.h"

class LVMLiveAgendaRoadTest : public LSAAppTest {
 protected:
  // An item with a timer of `seconds` (none: no timer).
  static MXKAgendaItemRef item(const std::string& identifier, PFValue seconds, bool autoAdvance = false,
                               std::uint64_t endingBehavior = MXKAgendaItemEndingBehaviorNone,
                               std::vector<MXKAgendaActionRef> actions = {}) {
    return std::make_shared<MXKAgendaItem>(identifier, "Item " + identifier, std::move(seconds), autoAdvance,
                                           endingBehavior, std::make_shared<PFAttributedString>(), std::move(actions));
  }

  // The class "Art" of two students, active, the courses controller aware of
  // it; with records, the students are the class's members too.
  void startArt(const std::string& folder, bool withStudentRecords = false) {
    ClassPlan plan{.folder = folder, .courseName = "Art", .devices = devicesOfProfiles(2)};
    if (withStudentRecords)
      plan.studentRecord = [](const std::string& identifier, std::size_t) { return std::make_shared<MXKStudent>(identifier); };
    controller_ = runClass(plan);
    ASSERT_NE(controller_, nullptr);
    auto courses = whiteboard()->coursesController();
    auto active = whiteboard()->activeCourseIdentifierController();
    ASSERT_TRUE(waitWhileNotifying([&] {
      return courses->courseWithIdentifier(courseIdentifier) != nullptr && active->activeCourseIdentifier() != nullptr;
    }));
  }

  // The package of `items`, opened as the app opens it.
  std::shared_ptr<LSALiveAgendaDocument> openAgenda(const std::string& name, std::vector<MXKAgendaItemRef> items) {
    PFErrorRef error;
    auto package = MXKAgendaPackage::emptyPackageWithError(&error);
    EXPECT_NE(package, nullptr);
    if (!package) return nullptr;
    auto agenda = package->agenda()->mutableCopy();
    agenda->setTitle(name);
    agenda->setItems(items);
    EXPECT_TRUE(package->updateToAgenda(*agenda, &error));
    auto url = package->writeToDirectoryURLWithName(PFURL::fileURLWithPath(PFHomeDirectory(), true),
                                                    name + " " + courseIdentifier->stringValue(), &error);
    EXPECT_TRUE(url.has_value()) << PFVerboseDescription(error);
    return url ? LSAOpenAgendaDocument(*url) : nullptr;
  }

  // The class's screen and its whiteboard's live agenda of the document.
  std::shared_ptr<LVMConcreteLiveAgenda> runAgenda(const std::shared_ptr<LSALiveAgendaDocument>& document) {
    viewModel_ = whiteboard()->classSessionViewModelFactory()->makeClassSessionViewModelFor(courseIdentifier);
    viewModel_->whiteboard()->openLiveAgendaDocument(document);
    auto agenda = std::dynamic_pointer_cast<LVMConcreteLiveAgenda>(viewModel_->whiteboard()->liveAgenda());
    EXPECT_NE(agenda, nullptr) << "the module's maker made the live agenda";
    return agenda;
  }

  // The class-session window in the foreground, where the alert shows.
  std::shared_ptr<LSAWindow> openClassWindow() {
    app->windows()->openWindowForBehavior(std::make_shared<PFUserActivity>("class"), LVMWindowOpenBehavior::default_);
    auto window = app->windows()->openWindows().back();
    window->setKind(LVMWindowKind{LVMWindowKind::ClassSession{viewModel_}});
    window->moveToState(LVMWindowState::foregrounded);
    return window;
  }

  // Seconds pass one at a time, as the timers see them.
  void tick(int seconds) {
    for (int second = 0; second < seconds; ++second) {
      clock.advance(1.0);
      PFRunMainLoopUntilIdle();
    }
  }

  static double elapsed(const LVMLiveAgendaItem& item) {
    const auto& timer = item.execution()->timer();
    return timer ? timer->timeElapsed() : -1;
  }

  void TearDown() override {
    viewModel_ = nullptr;
    LSAAppTest::TearDown();
  }

  std::shared_ptr<MXKClassSessionController> controller_;
  std::shared_ptr<LVMClassSessionViewModel> viewModel_;
};
