#pragma once
// The agenda running in a class, as the class session holds it. The live
// agenda module implements it and hands the session a maker; the session
// never includes that module.

#include <functional>
#include <memory>

class LVMClassSessionProperties;
class LVMLiveAgenda;
class LVMAgendaItemRailViewModel;
class LVMAgendaWindowViewModel;
class LVMClassSessionFlame;
class MXKClassSessionController;
class LVMLiveAgendaDocument;
class MXKGroupsController;
class MXKSmartGroupsController;

// Told by a live agenda that wants its window shown.
class LVMLiveAgendaDelegate {
 public:
  virtual ~LVMLiveAgendaDelegate() = default;
  virtual void liveAgendaWantsToBeSummoned(const std::shared_ptr<LVMLiveAgenda>& liveAgenda) = 0;
};

class LVMLiveAgenda {
 public:
  // What the live agenda module hands in to make one.
  using Maker = std::function<std::shared_ptr<LVMLiveAgenda>(
      std::shared_ptr<LVMLiveAgendaDocument> document, std::shared_ptr<MXKGroupsController> groupsController,
      std::shared_ptr<MXKSmartGroupsController> smartGroupsController,
      std::shared_ptr<LVMClassSessionProperties> sessionProperties)>;

  virtual ~LVMLiveAgenda() = default;
  virtual std::shared_ptr<LVMLiveAgendaDocument> liveAgendaDocument() = 0;
  // Closes the previous document and follows the new one.
  virtual void setLiveAgendaDocument(std::shared_ptr<LVMLiveAgendaDocument> document) = 0;
  virtual bool hasItems() = 0;
  // Held weakly.
  virtual void setDelegate(std::weak_ptr<LVMLiveAgendaDelegate> delegate) = 0;
  // A new rail of this agenda for the member grid (its
  // updateWithAgendaItemRail); none from an agenda that shows none.
  virtual std::shared_ptr<LVMAgendaItemRailViewModel> makeAgendaItemRailViewModel() { return nullptr; }
  // A new window model of this agenda for the class, closing when the
  // flame goes out; none from an agenda that shows no window.
  virtual std::shared_ptr<LVMAgendaWindowViewModel> makeAgendaWindowViewModel(
      const std::shared_ptr<MXKClassSessionController>&, const std::shared_ptr<LVMClassSessionFlame>&) {
    return nullptr;
  }
  // An open window of this agenda is summoned again: its sheet goes to the
  // focused item.
  virtual void moveAgendaWindowToFocusedItem(const std::shared_ptr<LVMAgendaWindowViewModel>&) {}
};
