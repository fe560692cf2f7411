#pragma once
// The agenda that runs in a class: it plays one open agenda document during
// one class session. It mirrors the document's items as live items (kept by
// identifier across updates), keeps at most one of them in focus, marks an
// item completed when its countdown ends, raises the timer-ended alert,
// moves on where an item asks for it, and writes the teacher's changes back
// into the document (they come back through the document's publisher).
// While the app is in the background it hands the focused item's countdown
// to the daemon and takes the state back on return
// (LVMConcreteLiveAgendaBackground.cpp). The class-session whiteboard holds
// it through LVMLiveAgenda. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/live_agenda/background/LVMLiveAgendaExecutionState.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMLiveAgenda.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecycleObserver.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/Published.h"

class LSKRequestPerformingProtocol;
class LVMLiveAgendaItem;
class LVMStudentGroupPublishing;
class MXKApplicationLifecyclePrimitives;
class MXKMutableAgendaItem;
class MXKTimerPrimitives;

class LVMConcreteLiveAgenda : public PFObject, public LVMLiveAgenda, public MXKApplicationLifecycleObserver {
 public:
  using ItemRef = std::shared_ptr<LVMLiveAgendaItem>;

  // The whiteboard's entry: the group publisher over the two controllers,
  // new concrete timer primitives, the UI primitives' life cycle and the
  // registry's daemon proxy. Stops the process before LVM::setUpWith.
  static std::shared_ptr<LVMConcreteLiveAgenda> make(std::shared_ptr<LVMLiveAgendaDocument> document,
                                                     std::shared_ptr<MXKGroupsController> groupsController,
                                                     std::shared_ptr<MXKSmartGroupsController> smartGroupsController,
                                                     std::shared_ptr<LVMClassSessionProperties> sessionProperties);
  static std::shared_ptr<LVMConcreteLiveAgenda> make(std::shared_ptr<LVMLiveAgendaDocument> document,
                                                     std::shared_ptr<LVMStudentGroupPublishing> groupPublisher,
                                                     std::shared_ptr<MXKTimerPrimitives> timerPrimitives,
                                                     std::shared_ptr<LVMClassSessionProperties> sessionProperties,
                                                     std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecycle,
                                                     std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);
  ~LVMConcreteLiveAgenda() override;
  std::string className() const override { return "LVMLiveAgenda"; }

  // LVMLiveAgenda.
  std::shared_ptr<LVMLiveAgendaDocument> liveAgendaDocument() override { return liveAgendaDocument_; }
  // Stores the new document, closes the old one, follows the new one.
  void setLiveAgendaDocument(std::shared_ptr<LVMLiveAgendaDocument> document) override;
  bool hasItems() override { return !items().empty(); }
  void setDelegate(std::weak_ptr<LVMLiveAgendaDelegate> delegate) override { delegate_ = std::move(delegate); }
  std::shared_ptr<LVMLiveAgendaDelegate> delegate() const { return delegate_.lock(); }
  // An LVMConcreteAgendaItemRailViewModel.
  std::shared_ptr<LVMAgendaItemRailViewModel> makeAgendaItemRailViewModel() override;
  // An LVMAgendaWindowViewModel over this agenda.
  std::shared_ptr<LVMAgendaWindowViewModel> makeAgendaWindowViewModel(
      const std::shared_ptr<MXKClassSessionController>& controller,
      const std::shared_ptr<LVMClassSessionFlame>& flame) override;
  void moveAgendaWindowToFocusedItem(const std::shared_ptr<LVMAgendaWindowViewModel>& window) override;

  const std::shared_ptr<LVMStudentGroupPublishing>& groupPublisher() const { return groupPublisher_; }
  const std::shared_ptr<LVMClassSessionProperties>& sessionProperties() const { return sessionProperties_; }

  const std::string& title() const { return title_.value(); }
  pub::AnyPublisher<std::string, pub::Never> titlePublisher() const { return title_.publisher(); }
  const std::vector<ItemRef>& items() const { return items_.value(); }
  pub::AnyPublisher<std::vector<ItemRef>, pub::Never> itemsPublisher() const { return items_.publisher(); }
  const ItemRef& focusedItem() const { return focusedItem_.value(); }
  pub::AnyPublisher<ItemRef, pub::Never> focusedItemPublisher() const { return focusedItem_.publisher(); }
  ItemRef itemWithIdentifier(const std::string& identifier) const;

  // The next-item control: from the focused item to the one after it, whose
  // timer starts at once. Nothing from an item out of focus or the last.
  void advanceFrom(const LVMLiveAgendaItem& item);
  // The only way the focus moves: the old item's timer stops, the new
  // item's completed flag clears. The same item again changes nothing.
  void focus(const ItemRef& item);
  // The timer-ended alert for `item` in the best foreground window.
  void alertWith(const LVMLiveAgendaItem& item);
  // Takes the timer-ended alert down, if one is up.
  void dismissAlert();
  // Runs `change` on a mutable copy of the item in the document's agenda and
  // writes the agenda; nothing when the item is no longer there.
  void writeChangesToItem(const LVMLiveAgendaItem& item, const std::function<void(MXKMutableAgendaItem&)>& change);

  // The life cycle (a relay registers in the agenda's place).
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;
  // The running hand-off task (an LVMLiveAgendaBackground…Task), or none.
  const std::shared_ptr<PFObject>& backgroundTask() const { return backgroundTask_; }
  // The end of a hand-off task; a task that is no longer the running one is
  // ignored.
  void backgroundTaskDidFinish(const std::shared_ptr<PFObject>& task, const LVMLiveAgendaExecutionResult& result);
  // Focus and timer as the state says.
  void updateWithExecutionState(const LVMLiveAgendaExecutionState& state);

 private:
  LVMConcreteLiveAgenda(std::shared_ptr<LVMLiveAgendaDocument> document,
                        std::shared_ptr<LVMStudentGroupPublishing> groupPublisher,
                        std::shared_ptr<MXKTimerPrimitives> timerPrimitives,
                        std::shared_ptr<LVMClassSessionProperties> sessionProperties,
                        std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecycle,
                        std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);
  void liveAgendaDocumentDidChange();
  void updateWithAgenda(const MXKAgendaRef& agenda);

  std::weak_ptr<LVMLiveAgendaDelegate> delegate_;
  std::shared_ptr<LVMStudentGroupPublishing> groupPublisher_;
  std::shared_ptr<MXKTimerPrimitives> timerPrimitives_;
  std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecyclePrimitives_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<LVMClassSessionProperties> sessionProperties_;
  std::unordered_map<std::string, ItemRef> itemsByIdentifier_;
  std::shared_ptr<PFObject> backgroundTask_;
  std::optional<pub::AnyCancellable> alertHandle_;
  pub::Published<std::string> title_{""};
  pub::Published<std::vector<ItemRef>> items_{{}};
  pub::Published<ItemRef> focusedItem_{nullptr};
  std::vector<pub::AnyCancellable> subscriptions_;
  std::shared_ptr<LVMLiveAgendaDocument> liveAgendaDocument_;
  std::shared_ptr<MXKApplicationLifecycleObserver> lifecycleRelay_;
};
