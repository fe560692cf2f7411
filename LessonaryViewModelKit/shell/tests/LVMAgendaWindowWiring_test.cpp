// An agenda window as the app root wires it: opened with its class, it takes
// its size limit off when its sheet first shows and closes when the class ends.

#include <gtest/gtest.h>

#include "LessonaryViewModelKit/live_agenda/window/LVMAgendaWindowViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "LessonaryViewModelKit/shell/tests/LVMShellTestSupport.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "app/testing/LSAAgendaDocumentOpening.h"

namespace {

class LVMAgendaWindowWiringTest : public LVMShellAppTest {};

TEST_F(LVMAgendaWindowWiringTest, TheClassOpensItsAgendaWindowWhichLiftsItsLimitOnceAndClosesWithTheClass) {
  enrollClass({.folder = "shell-agenda-window", .courseName = "Biology"});
  auto document = LSAOpenAgendaDocument(createAgenda("Lesson"));
  ASSERT_NE(document, nullptr);
  auto agenda = document->agenda()->mutableCopy();
  agenda->setItems({std::make_shared<MXKAgendaItem>("1", "Warm-up", PFValue(60.0), false, MXKAgendaItemEndingBehaviorNone,
                                                    std::make_shared<PFAttributedString>(), std::vector<MXKAgendaActionRef>{})});
  document->writeAgenda(agenda);
  auto session = whiteboard()->classSessionViewModelFactory()->makeClassSessionViewModelFor(courseIdentifier);
  root()->openClassSession(session, document);
  PFRunMainLoopUntilIdle();
  ASSERT_EQ(windows().size(), 2u) << "the class window and its agenda window";
  auto agendaWindow = windows()[1];
  auto kind = agendaWindow->kind();
  ASSERT_TRUE(kind.has_value());
  auto* detail = std::get_if<LVMWindowKind::AgendaDetail>(&kind->value);
  ASSERT_TRUE(detail != nullptr && detail->viewModel != nullptr);

  const PFSize before = agendaWindow->maximumSize();
  auto sheet = detail->viewModel->sheet();
  sheet->viewDidAppear();
  const double largest = std::numeric_limits<double>::max();
  EXPECT_EQ(agendaWindow->maximumSize(), (PFSize{largest, largest}));
  agendaWindow->setMaximumSize(before);
  sheet->viewDidAppear();
  EXPECT_EQ(agendaWindow->maximumSize(), before) << "only the first appearance";

  session->whiteboard()->flame()->extinguish();
  EXPECT_EQ(agendaWindow->state(), LVMWindowState::closed);
  // The class window goes before the app quits: its whiteboard looks at the
  // app's windows as it goes.
  for (const auto& window : std::vector(windows())) window->close();
}

}  // namespace
