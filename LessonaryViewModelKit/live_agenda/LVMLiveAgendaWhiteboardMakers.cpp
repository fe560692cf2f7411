/*
 * Extends the class-session factory maker with the live agenda by wrapping whatever maker is
 * already registered. When the wrapper runs, it gets a factory from the earlier maker and sets the
 * agenda makers on it before handing it on.
 */
#include "LessonaryViewModelKit/live_agenda/LVMLiveAgendaWhiteboardMakers.h"

#include "LessonaryViewModelKit/live_agenda/model/LVMConcreteLiveAgenda.h"
#include "LessonaryViewModelKit/live_agenda/sidebar/LVMClassSessionSidebarAgendaViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"

// Call this after the session's maker is registered: a later assignment to the same slot would
// replace the wrapper, and factories would come without the agenda makers.
void lvm_live_agenda_registerWhiteboardMakers(LVM::Whiteboard::Makers& makers) {
  // The session's own maker makes the factory; this one adds the agenda.
  auto makeFactory = std::move(makers.classSessionViewModelFactory);
  makers.classSessionViewModelFactory = [makeFactory](LVM::Whiteboard& whiteboard) {
    // With no earlier maker, the wrapper starts from a plain factory.
    auto factory = makeFactory ? makeFactory(whiteboard) : std::make_shared<LVMClassSessionViewModelFactory>();
    // Neither maker captures anything, so the factory does not come to hold the whiteboard through
    // them.
    factory->setLiveAgendaMaker([](std::shared_ptr<LVMLiveAgendaDocument> document,
                                   std::shared_ptr<MXKGroupsController> groups,
                                   std::shared_ptr<MXKSmartGroupsController> smartGroups,
                                   std::shared_ptr<LVMClassSessionProperties> properties) -> std::shared_ptr<LVMLiveAgenda> {
      return LVMConcreteLiveAgenda::make(std::move(document), std::move(groups), std::move(smartGroups),
                                         std::move(properties));
    });
    factory->setSidebarAgendaPanelMaker(
        []() -> std::shared_ptr<LVMClassSessionSidebarAgendaPanel> { return LVMClassSessionSidebarAgendaViewModel::make(); });
    return factory;
  };
}
