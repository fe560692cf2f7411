/*
 * Turns a live agenda into the values the sidebar shows. Control enters at setLiveAgenda, which
 * swaps the agenda and lets its title and items publishers drive updateHeader and updateItems. A
 * row copies its item's title, focus, icon and subtitle into published values of its own, and the
 * row's timer turns a click into calls on the same item. With no agenda, noAgenda leads to the
 * browser, whose document goes through didOpenDocument to either the open publisher or an alert.
 * The browser and the alert share the one modalContent_ slot, so setting one replaces the other.
 */
#include "LessonaryViewModelKit/live_agenda/sidebar/LVMClassSessionSidebarAgendaViewModel.h"

#include "LessonaryViewModelKit/agenda_library/browser/LVMAgendaBrowserViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMConcreteLiveAgenda.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItem.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItemExecution.h"
#include "LessonaryViewModelKit/live_agenda/progress/LVMAgendaItemTimerProgressBarViewModel.h"
#include "LessonaryViewModelKit/live_agenda/support/LVMAgendaEditorSummoning.h"
#include "LessonaryViewModelKit/live_agenda/support/LVMLiveAgendaStringAdditions.h"
#include "MentorixKit/core/observation/MXKCancellableAdditions.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/timers/MXKTimer.h"
#include "platform/foundation/PFError.h"

using Panel = LVMClassSessionSidebarAgendaViewModel;

// The sink captures the bare this, so a Timer has to stay at the address it was built at. The
// panel sees to that by making its rows with make_shared and passing them around as pointers.
// subscriptions_ is declared last and is therefore destroyed before iconName_, which the sink
// writes.
Panel::Timer::Timer(std::shared_ptr<LVMLiveAgendaItem> item) : item_(std::move(item)) {
  item_->execution()
      ->isSuspendedPublisher()
      .sink([this](bool suspended) { iconName_.set(suspended ? "play.fill" : "pause.fill"); })
      .storeIn(subscriptions_);
}

// Made on the first call and kept, so later calls return the same object and a view can bind to it
// once.
const std::shared_ptr<LVMAgendaItemTimerProgressBarViewModel>& Panel::Timer::progressBar() {
  if (!progressBar_) progressBar_ = LVMAgendaItemTimerProgressBarViewModel::make(item_->execution());
  return progressBar_;
}

void Panel::Timer::interact() {
  // Tested and sent before the item is touched, because the calls below can bring the item into
  // focus and the check would then miss the click that started it.
  if (!item_->isFocused()) executeSubject_.send(PFVoid{});
  const auto& execution = item_->execution();
  // Completion is looked at before suspension: an ended item has its completed mark cleared first
  // and is then resumed. An item that is neither ended nor suspended is paused through its timer,
  // and one without a timer is left as it is.
  if (item_->isCompleted()) {
    item_->setCompleted(false);
    item_->resume(true);
  } else if (execution->isSuspended()) {
    item_->resume(true);
  } else if (const auto& timer = execution->timer()) {
    timer->suspend();
  }
}

// The parameter is moved into item_, so timer_ is built from the member. This works because item_
// is declared before timer_ in the class; swapping the two declarations would hand the timer a
// pointer not yet set.
Panel::Item::Item(std::shared_ptr<LVMLiveAgendaItem> item) : item_(std::move(item)), timer_(item_) {
  item_->titlePublisher().sink([this](const std::string& title) { title_.set(title); }).storeIn(subscriptions_);
  item_->isFocusedPublisher().sink([this](bool focused) { isFocused_.set(focused); }).storeIn(subscriptions_);
  // The icon follows the description alone: a change of the notes leaves it.
  item_->actionsDescriptionPublisher()
      .sink([this](const std::optional<LVMLiveAgendaItem::ActionsDescription>& description) {
        iconName_.set(description && description->iconName ? *description->iconName : "timer");
      })
      .storeIn(subscriptions_);
  // The subtitle needs both values, since the notes count just while there is no description. An
  // item with a lock action shows its description, "Lock"; one without actions and with the notes
  // "Bring glue\nand scissors" shows "Bring glue".
  item_->actionsDescriptionPublisher()
      .combineLatest(item_->notesPublisher())
      .sink([this](const std::tuple<std::optional<LVMLiveAgendaItem::ActionsDescription>, MXKAttributedStringRef>& value) {
        const auto& [description, notes] = value;
        if (description) subtitle_.set(description->text);
        else subtitle_.set(notes ? lvm_firstLine(notes->string()) : std::nullopt);
      })
      .storeIn(subscriptions_);
}

const std::string& Panel::Item::id() const { return item_->id(); }

std::shared_ptr<Panel> Panel::make() { return std::shared_ptr<Panel>(new Panel()); }

pub::AnyPublisher<std::shared_ptr<LVMLiveAgendaDocument>> Panel::documentToOpenPublisher() const {
  return openSubject_.eraseToAnyPublisher();
}
pub::AnyPublisher<PFVoid> Panel::closeAgendaPublisher() const {
  return closeSubject_.eraseToAnyPublisher();
}
pub::AnyPublisher<PFVoid> Panel::itemBeganExecutingPublisher() const {
  return executeItemSubject_.eraseToAnyPublisher();
}

bool Panel::isEqual(const PFObject& other) const {
  const auto* panel = dynamic_cast<const Panel*>(&other);
  if (!panel) return false;
  // Reached with at least one agenda absent: true when both are, false when one panel has an
  // agenda and the other has none. The line below can then dereference both.
  if (!liveAgenda_ || !panel->liveAgenda_) return !liveAgenda_ && !panel->liveAgenda_;
  return liveAgenda_->isEqual(*panel->liveAgenda_);
}

// Agrees with isEqual, as equal panels must hash alike: no agenda gives 0, and an agenda whose
// hash is 5 gives 1 * 31 + 5 = 36.
std::size_t Panel::hash() const {
  const std::size_t present = liveAgenda_ ? 1 : 0;
  return liveAgenda_ ? present * 31 + liveAgenda_->hash() : present;
}

void Panel::setLiveAgenda(std::shared_ptr<LVMLiveAgenda> liveAgenda) {
  // An agenda of another class than LVMConcreteLiveAgenda casts to null and is handled from here
  // on as no agenda.
  liveAgenda_ = std::dynamic_pointer_cast<LVMConcreteLiveAgenda>(liveAgenda);
  // Has to come before the header is updated, because updateHeader asks hasAgenda() whether to
  // show a header at all.
  hasAgenda_.set(liveAgenda_ != nullptr);
  // Dropped before either branch, so a late title or item list of the previous agenda can't
  // overwrite what is set below. The row subscriptions are cancelled separately, in updateItems.
  mxk_cancelAll(subscriptions_);
  std::weak_ptr<Panel> weak = weakAs<Panel>();
  if (!liveAgenda_) {
    updateHeader("");
    updateItems({});
    return;
  }
  liveAgenda_->titlePublisher()
      .sink([weak](const std::string& title) {
        if (auto self = weak.lock()) self->updateHeader(title);
      })
      .storeIn(subscriptions_);
  liveAgenda_->itemsPublisher()
      .sink([weak](const std::vector<std::shared_ptr<LVMLiveAgendaItem>>& items) {
        if (auto self = weak.lock()) self->updateItems(items);
      })
      .storeIn(subscriptions_);
}

// Replaces the whole header, menu included, on each title change. Without an agenda the title is
// ignored and the header cleared, which is how setLiveAgenda(nullptr) can pass an empty one.
void Panel::updateHeader(const std::string& title) {
  if (!hasAgenda()) return header_.set(std::nullopt);
  std::weak_ptr<Panel> weak = weakAs<Panel>();
  using Element = LVMMenuViewModel::Element;
  header_.set(Header{title, LVMMenuViewModel::withElementBuilder([weak] {
                       return LVMMenuViewModel::Elements{
                           Element("edit", LVMLocalizedString("Edit", "Edit agenda context menu option"), "pencil", {},
                                   [weak] {
                                     auto self = weak.lock();
                                     // The agenda is looked up when Edit is chosen, not when the
                                     // menu is built, so a menu still open after the agenda
                                     // changed edits the current one, or does nothing if there is
                                     // none.
                                     if (self && self->liveAgenda_)
                                       lvm_summonAgendaEditor(self->liveAgenda_->liveAgendaDocument());
                                   }),
                           Element("close", LVMLocalizedString("Close", "close agenda context menu option"), "xmark",
                                   Element::Appearance::destructive(), [weak] {
                                     if (auto self = weak.lock()) self->closeSubject_.send(PFVoid{});
                                   })};
                     })});
}

// Builds new rows for each list the agenda publishes, so the row objects and their progress bars
// do not outlive a change of the list unless someone else holds them. The old rows' forwarding is
// cancelled first, and the new list is published last, once each row is wired to the panel.
void Panel::updateItems(const std::vector<std::shared_ptr<LVMLiveAgendaItem>>& items) {
  mxk_cancelAll(itemSubscriptions_);
  std::weak_ptr<Panel> weak = weakAs<Panel>();
  std::vector<std::shared_ptr<Item>> rows;
  rows.reserve(items.size());
  for (const auto& item : items) {
    auto row = std::make_shared<Item>(item);
    row->timer()
        .executePublisher()
        .sink([weak](const PFVoid&) {
          if (auto self = weak.lock()) self->executeItemSubject_.send(PFVoid{});
        })
        .storeIn(itemSubscriptions_);
    rows.push_back(std::move(row));
  }
  items_.set(std::move(rows));
}

// Built on the first call and not reset afterwards, so the returned reference stays good for as
// long as the panel lives.
const Panel::NoAgenda& Panel::noAgenda() {
  if (!noAgenda_) {
    std::weak_ptr<Panel> weak = weakAs<Panel>();
    noAgenda_ = NoAgenda{"list.bullet", LVMLocalizedString("No Agenda", "No agenda title"),
                         LVMLocalizedString("Open Agenda", "Open agenda button title"), [weak] {
                           if (auto self = weak.lock()) self->presentAgendaBrowser();
                         }};
  }
  return *noAgenda_;
}

void Panel::presentAgendaBrowser() {
  std::weak_ptr<Panel> weak = weakAs<Panel>();
  modalContent_.set(LVMAgendaBrowserViewModel::make(
      LVMAgendaBrowserViewModel::Mode::popUp, nullptr,
      [weak](std::shared_ptr<LVMAgendaDocument> document, bool) {
        // Closes the browser first, also when nothing was picked. A failed opening puts its alert
        // into the same slot, and clearing afterwards could wipe that alert out.
        if (auto self = weak.lock()) self->modalContent_.set(ModalContent{});
        if (!document) return;
        // The document opens even when the panel is gone; the result then goes nowhere.
        document->openCompletion([weak](std::shared_ptr<LVMLiveAgendaDocument> opened, PFErrorRef error) {
          if (auto self = weak.lock()) self->didOpenDocument(opened, error);
        });
      }));
}

// A document counts as success whatever the error says. Without one the error goes to the log in
// full, while the teacher gets an alert with a general text whose OK button empties the modal
// slot.
void Panel::didOpenDocument(const std::shared_ptr<LVMLiveAgendaDocument>& document, const PFErrorRef& error) {
  if (document) return openSubject_.send(document);
  mxk_lessonaryGeneral().error("An error occurred opening the agenda: %s", PFVerboseDescription(error));
  std::weak_ptr<Panel> weak = weakAs<Panel>();
  LVMNewAlertViewModel::Button ok(LVMLocalizedString("OK", "Confirm button title."),
                                  LVMNewAlertViewModel::Button::Style::defaultStyle, [weak] {
                                    if (auto self = weak.lock()) self->modalContent_.set(ModalContent{});
                                  });
  modalContent_.set(std::make_shared<LVMNewAlertViewModel>(
      LVMLocalizedString("An error occurred opening the agenda", "Open agenda document error message title"), "",
      LVMNewAlertViewModel::Acknowledge{std::move(ok)}));
}
