#pragma once
// One item of a running agenda, mirroring one agenda item of the document:
// its title, notes, auto-advance flag, live actions and their one-line
// description, whether it is in focus and whether its countdown ran out,
// with the item's timer state (execution()). The live agenda makes an item
// once per identifier and refreshes it from every new agenda; the sheet,
// rail and panels read its published values and call resume(), the note
// editing and the three writes. Equal items have equal identifiers. Main
// thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFValue.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/PassthroughSubject.h"
#include "platform/publish/Published.h"

class LVMConcreteLiveAgenda;
class LVMLiveAgendaItemAction;
class LVMLiveAgendaItemExecution;
class LVMStudentGroupPublishing;
class MXKAgendaAsset;
class MXKTimerPrimitives;

class LVMLiveAgendaItem : public PFObject {
 public:
  // One line describing the item's actions.
  struct ActionsDescription {
    std::string text;
    std::optional<std::string> iconName;
    bool operator==(const ActionsDescription&) const = default;
  };
  using ActionRef = std::shared_ptr<LVMLiveAgendaItemAction>;

  static std::shared_ptr<LVMLiveAgendaItem> make(MXKAgendaItemRef agendaItem,
                                                 const std::shared_ptr<LVMConcreteLiveAgenda>& liveAgenda,
                                                 std::shared_ptr<LVMStudentGroupPublishing> groupPublisher,
                                                 std::shared_ptr<MXKTimerPrimitives> timerPrimitives);
  std::string className() const override { return "LVMLiveAgenda.Item"; }
  // The agenda item's identifier.
  const std::string& id() const { return agendaItem_->identifier(); }
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

  std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda() const { return liveAgenda_.lock(); }
  const MXKAgendaItemRef& agendaItem() const { return agendaItem_; }
  // Replaced on every document update; refresh with updateFromAgendaItem().
  void setAgendaItem(MXKAgendaItemRef agendaItem) { agendaItem_ = std::move(agendaItem); }
  const std::shared_ptr<LVMLiveAgendaItemExecution>& execution() const { return execution_; }

  const std::string& title() const { return title_.value(); }
  pub::AnyPublisher<std::string, pub::Never> titlePublisher() const { return title_.publisher(); }
  const MXKAttributedStringRef& notes() const { return notes_.value(); }
  pub::AnyPublisher<MXKAttributedStringRef, pub::Never> notesPublisher() const { return notes_.publisher(); }
  bool autoAdvance() const { return autoAdvance_.value(); }
  pub::AnyPublisher<bool, pub::Never> autoAdvancePublisher() const { return autoAdvance_.publisher(); }
  const std::optional<ActionsDescription>& actionsDescription() const { return actionsDescription_.value(); }
  pub::AnyPublisher<std::optional<ActionsDescription>, pub::Never> actionsDescriptionPublisher() const {
    return actionsDescription_.publisher();
  }
  const std::vector<ActionRef>& actions() const { return actions_.value(); }
  pub::AnyPublisher<std::vector<ActionRef>, pub::Never> actionsPublisher() const { return actions_.publisher(); }
  bool isFocused() const { return isFocused_.value(); }
  pub::AnyPublisher<bool, pub::Never> isFocusedPublisher() const { return isFocused_.publisher(); }
  bool isCompleted() const { return isCompleted_.value(); }
  pub::AnyPublisher<bool, pub::Never> isCompletedPublisher() const { return isCompleted_.publisher(); }
  // The panels clear it before resuming a completed item.
  void setCompleted(bool completed) { isCompleted_.set(completed); }
  // Fires when another editor takes the notes over.
  pub::AnyPublisher<PFVoid, pub::Never> editingRevokedPublisher() const { return editingRevokedSubject_; }
  bool isEditingNotes() const { return editingToken_.has_value(); }

  // Focuses the item and starts (or continues) its timer; a play control
  // passes true, which also dismisses the timer-ended alert.
  void resume(bool isUserInitiated);
  // The execution's countdown ran out (or the daemon ran it out).
  void executionDidFinish();
  // isFocused from the live agenda's focus, published on every call.
  void evaluateFocus();
  // Everything from agendaItem().
  void updateFromAgendaItem();

  void beginEditingNotes();
  void endEditingNotes();
  // Each writes the changed item into the document; the change comes back
  // through the document's publisher.
  void writeNotes(MXKAttributedStringRef notes);
  void writeAutoAdvance(bool autoAdvance);
  void writeUpdateAssetsForAction(std::vector<std::shared_ptr<const MXKAgendaAsset>> assets,
                                  const LVMLiveAgendaItemAction& action);

 private:
  LVMLiveAgendaItem(MXKAgendaItemRef agendaItem, const std::shared_ptr<LVMConcreteLiveAgenda>& liveAgenda,
                    std::shared_ptr<LVMStudentGroupPublishing> groupPublisher,
                    std::shared_ptr<MXKTimerPrimitives> timerPrimitives);
  void updateActions(const std::vector<MXKAgendaActionRef>& actions);
  void setActions(std::vector<ActionRef> actions);
  void configureSubscriptions();

  std::weak_ptr<LVMConcreteLiveAgenda> liveAgenda_;
  std::shared_ptr<LVMStudentGroupPublishing> groupPublisher_;
  std::vector<pub::AnyCancellable> subscriptions_;
  std::shared_ptr<LVMLiveAgendaItemExecution> execution_;
  pub::Published<std::string> title_{""};
  pub::Published<MXKAttributedStringRef> notes_;
  pub::Published<bool> autoAdvance_{false};
  pub::Published<std::optional<ActionsDescription>> actionsDescription_{std::nullopt};
  pub::Published<std::vector<ActionRef>> actions_{{}};
  pub::Published<bool> isFocused_{false};
  pub::Published<bool> isCompleted_{false};
  pub::PassthroughSubject<PFVoid, pub::Never> editingRevokedSubject_;
  std::optional<pub::AnyCancellable> editingToken_;
  MXKAgendaItemRef agendaItem_;
};
