#pragma once
// The sidebar's live-agenda panel, as the class-session sidebar holds it.
// The live agenda module implements it and hands the session a maker
// (LVMClassSessionSidebarViewModel::setAgendaPanelMaker); the session never
// includes that module. Its three events are delivered on the main thread.

#include <functional>
#include <memory>

#include "platform/foundation/PFResult.h"
#include "platform/publish/AnyPublisher.h"

class LVMLiveAgenda;
class LVMLiveAgendaDocument;

class LVMClassSessionSidebarAgendaPanel {
 public:
  using Maker = std::function<std::shared_ptr<LVMClassSessionSidebarAgendaPanel>()>;
  virtual ~LVMClassSessionSidebarAgendaPanel() = default;

  // Stores the agenda (none: no agenda is shown), publishes hasAgenda and
  // binds the panel to it afresh.
  virtual void setLiveAgenda(std::shared_ptr<LVMLiveAgenda> liveAgenda) = 0;
  virtual bool hasAgenda() const = 0;
  virtual pub::AnyPublisher<std::shared_ptr<LVMLiveAgendaDocument>> documentToOpenPublisher() const = 0;
  virtual pub::AnyPublisher<PFVoid> closeAgendaPublisher() const = 0;
  virtual pub::AnyPublisher<PFVoid> itemBeganExecutingPublisher() const = 0;
};
