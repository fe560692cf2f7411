/*
 * Keeps live items in step with an agenda document and runs at most one of them at a time. Each
 * agenda the document publishes goes through updateWithAgenda, which reuses or makes items and
 * then repairs the focus. Focus changes here all pass through focus(), which stops the old item's
 * execution before the new one takes over. Teacher edits travel the other way: writeChangesToItem
 * writes to the document and leaves the live items alone until the publisher delivers the result.
 */
#include "LessonaryViewModelKit/live_agenda/model/LVMConcreteLiveAgenda.h"

#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecycleRelay.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindow.h"
#include "LessonaryViewModelKit/live_agenda/groups/LVMLiveAgendaGroupPublisher.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMAgendaAlertWindow.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItem.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItemExecution.h"
#include "LessonaryViewModelKit/live_agenda/rail/LVMConcreteAgendaItemRailViewModel.h"
#include "LessonaryViewModelKit/live_agenda/window/LVMAgendaWindowViewModel.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "MentorixKit/core/observation/MXKCancellableAdditions.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecycleObserver.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecyclePrimitives.h"
#include "MentorixKit/core/primitives/MXKApplicationPrimitives.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/timers/MXKConcreteTimerPrimitives.h"
#include "MentorixKit/core/timers/MXKTimer.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFAssert.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Agenda item timer ended for \u201c%@\u201d", "Agenda item timer ended for \u201c%@\u201d"},
                                    {"Show", "Show"},
                                    {"OK", "OK"}});


std::shared_ptr<LVMConcreteLiveAgenda> LVMConcreteLiveAgenda::make(
    std::shared_ptr<LVMLiveAgendaDocument> document, std::shared_ptr<MXKGroupsController> groupsController,
    std::shared_ptr<MXKSmartGroupsController> smartGroupsController,
    std::shared_ptr<LVMClassSessionProperties> sessionProperties) {
  auto lifecycle = LVM::P()->uiPrimitives()->application()->lifecycle();
  return make(std::move(document),
              std::make_shared<LVMLiveAgendaGroupPublisher>(std::move(groupsController), std::move(smartGroupsController)),
              std::make_shared<MXKConcreteTimerPrimitives>(), std::move(sessionProperties), std::move(lifecycle),
              LVM::WB()->daemonProxy());
}

std::shared_ptr<LVMConcreteLiveAgenda> LVMConcreteLiveAgenda::make(
    std::shared_ptr<LVMLiveAgendaDocument> document, std::shared_ptr<LVMStudentGroupPublishing> groupPublisher,
    std::shared_ptr<MXKTimerPrimitives> timerPrimitives, std::shared_ptr<LVMClassSessionProperties> sessionProperties,
    std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecycle,
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer) {
  // Only these three are checked; the group publisher, session properties and request performer
  // are passed on as they come.
  PF_PARAMETER_ASSERT(document != nullptr && lifecycle != nullptr && timerPrimitives != nullptr);
  std::shared_ptr<LVMConcreteLiveAgenda> agenda(
      new LVMConcreteLiveAgenda(std::move(document), std::move(groupPublisher), std::move(timerPrimitives),
                                std::move(sessionProperties), std::move(lifecycle), std::move(requestPerformer)));
  // Following the document needs a weak reference to the agenda, which exists only once a
  // shared_ptr owns it. That is why this step and the relay are here and not in the constructor.
  agenda->liveAgendaDocumentDidChange();
  agenda->lifecycleRelay_ = std::make_shared<MXKApplicationLifecycleRelay>(agenda);
  agenda->lifecyclePrimitives_->addLifecycleObserver(agenda->lifecycleRelay_);
  return agenda;
}

LVMConcreteLiveAgenda::LVMConcreteLiveAgenda(std::shared_ptr<LVMLiveAgendaDocument> document,
                                             std::shared_ptr<LVMStudentGroupPublishing> groupPublisher,
                                             std::shared_ptr<MXKTimerPrimitives> timerPrimitives,
                                             std::shared_ptr<LVMClassSessionProperties> sessionProperties,
                                             std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecycle,
                                             std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer)
    : groupPublisher_(std::move(groupPublisher)),
      timerPrimitives_(std::move(timerPrimitives)),
      lifecyclePrimitives_(std::move(lifecycle)),
      requestPerformer_(std::move(requestPerformer)),
      sessionProperties_(std::move(sessionProperties)),
      liveAgendaDocument_(std::move(document)) {}

// Removes the same relay that make registered, then invalidates every item's execution, not just
// the focused one's.
LVMConcreteLiveAgenda::~LVMConcreteLiveAgenda() {
  if (lifecycleRelay_) lifecyclePrimitives_->removeLifecycleObserver(lifecycleRelay_);
  // The items' timers stop with the agenda that ran them.
  for (const auto& item : items_.value()) item->execution()->invalidate();
}

void LVMConcreteLiveAgenda::setLiveAgendaDocument(std::shared_ptr<LVMLiveAgendaDocument> document) {
  PF_PARAMETER_ASSERT(document != nullptr);
  // The old document is moved aside first, so the new one is already in place when the close
  // begins. A failed close is only logged and doesn't undo the switch.
  auto old = std::move(liveAgendaDocument_);
  liveAgendaDocument_ = std::move(document);
  if (old)
    old->closeCompletion([](bool success) {
      if (!success) lvm_lessonaryGeneral().error("Failed to close old live agenda document");
    });
  liveAgendaDocumentDidChange();
}

void LVMConcreteLiveAgenda::liveAgendaDocumentDidChange() {
  // Drops the subscription to the former document; otherwise its later agendas would still
  // overwrite the items of the new one.
  mxk_cancelAll(subscriptions_);
  std::weak_ptr<LVMConcreteLiveAgenda> weak = weakAs<LVMConcreteLiveAgenda>();
  liveAgendaDocument_->agendaPublisher()
      .sink([weak](const MXKAgendaRef& agenda) {
        // The weak reference keeps the subscription, which the agenda itself stores, from owning
        // the agenda. A null agenda is skipped, so the items and title stay as they were.
        if (auto self = weak.lock(); self && agenda) self->updateWithAgenda(agenda);
      })
      .storeIn(subscriptions_);
}

std::shared_ptr<LVMAgendaItemRailViewModel> LVMConcreteLiveAgenda::makeAgendaItemRailViewModel() {
  return LVMConcreteAgendaItemRailViewModel::make(sharedAs<LVMConcreteLiveAgenda>());
}

std::shared_ptr<LVMAgendaWindowViewModel> LVMConcreteLiveAgenda::makeAgendaWindowViewModel(
    const std::shared_ptr<MXKClassSessionController>& controller, const std::shared_ptr<LVMClassSessionFlame>& flame) {
  return LVMAgendaWindowViewModel::make(sharedAs<LVMConcreteLiveAgenda>(), controller, flame);
}

void LVMConcreteLiveAgenda::moveAgendaWindowToFocusedItem(const std::shared_ptr<LVMAgendaWindowViewModel>& window) {
  if (window) window->sheet()->snapToFocusedItem();
}

LVMConcreteLiveAgenda::ItemRef LVMConcreteLiveAgenda::itemWithIdentifier(const std::string& identifier) const {
  auto found = itemsByIdentifier_.find(identifier);
  return found == itemsByIdentifier_.end() ? nullptr : found->second;
}

// Rebuilds the item list in the agenda's order, matching old items by identifier. An item that is
// still present keeps its live object, and with it its execution; one that has gone is left behind
// in the local map.
void LVMConcreteLiveAgenda::updateWithAgenda(const MXKAgendaRef& agenda) {
  auto previous = std::move(itemsByIdentifier_);
  itemsByIdentifier_.clear();
  title_.set(agenda->title());
  auto self = sharedAs<LVMConcreteLiveAgenda>();
  std::vector<ItemRef> items;
  items.reserve(agenda->items().size());
  for (const auto& agendaItem : agenda->items()) {
    auto kept = previous.find(agendaItem->identifier());
    if (kept != previous.end()) {
      // The live object takes the new model first, because updateFromAgendaItem has to work from
      // it.
      kept->second->setAgendaItem(agendaItem);
      kept->second->updateFromAgendaItem();
      items.push_back(kept->second);
    } else {
      items.push_back(LVMLiveAgendaItem::make(agendaItem, self, groupPublisher_, timerPrimitives_));
    }
  }
  items_.set(items);
  for (const auto& item : items) itemsByIdentifier_[item->id()] = item;
  const auto& focused = focusedItem_.value();
  // Focus stays put while its item survives. With A, B, C and B in focus, an update to A, C moves
  // the focus to A, whereas one that only retitles B leaves it on B and its execution is not
  // invalidated here.
  if (focused && itemsByIdentifier_.contains(focused->id())) return;
  // An empty agenda clears the focus, which also invalidates the execution of the item that had
  // it.
  focus(items.empty() ? nullptr : items.front());
}

void LVMConcreteLiveAgenda::focus(const ItemRef& item) {
  // A copy, not a reference, because the old item is still needed after focusedItem_ is replaced.
  auto previous = focusedItem_.value();
  if (!item && !previous) return;
  // Compared by identifier, so asking for the focused item again doesn't invalidate its running
  // timer.
  if (item && previous && item->id() == previous->id()) return;
  if (previous) previous->execution()->invalidate();
  if (item) item->setCompleted(false);
  focusedItem_.set(item);
  // Both items evaluate their focus only after focusedItem_ is set, so either one sees the new
  // state when it asks the agenda.
  if (previous) previous->evaluateFocus();
  if (item) item->evaluateFocus();
}

void LVMConcreteLiveAgenda::advanceFrom(const LVMLiveAgendaItem& item) {
  const auto& focused = focusedItem_.value();
  if (!focused || focused->id() != item.id()) return;
  const auto& items = items_.value();
  auto position = std::find_if(items.begin(), items.end(), [&](const ItemRef& each) { return each->id() == item.id(); });
  // Stops at the last item, with no wrap to the first. With A, B, C and B in focus, advancing from
  // B goes to C, while advancing from A or, later, from C does nothing.
  if (position == items.end() || std::next(position) == items.end()) return;
  // Copied out of the list so that the item stays alive even if the focus change leads to a new
  // list.
  auto next = *std::next(position);
  if (auto owner = next->liveAgenda()) owner->focus(next);
  next->execution()->makeTimerIfNeeded();
  // There may still be no timer after makeTimerIfNeeded; the item is then in focus with nothing to
  // start.
  if (const auto& timer = next->execution()->timer()) timer->resume();
}

void LVMConcreteLiveAgenda::dismissAlert() {
  if (alertHandle_) alertHandle_->cancel();
}

// Gives up silently when there is no suitable window, no active course or no course for its
// identifier, since the course name is the alert's title.
void LVMConcreteLiveAgenda::alertWith(const LVMLiveAgendaItem& item) {
  auto window = lvm_firstAgendaAlertPresentableWindow(*LVM::P()->windowPrimitives());
  if (!window) return;
  const auto& courseIdentifier = LVM::WB()->activeCourseIdentifierController()->activeCourseIdentifier();
  if (!courseIdentifier) return;
  auto course = LVM::WB()->coursesController()->courseWithIdentifier(courseIdentifier);
  if (!course) return;
  std::weak_ptr<LVMConcreteLiveAgenda> weak = weakAs<LVMConcreteLiveAgenda>();
  // The button holds the agenda weakly, so an alert left on screen doesn't keep it alive, and
  // pressing Show after it has gone does nothing.
  LVMNewAlertViewModel::Button show(
      LVMLocalizedString("Show", "Alert button title that will open the agenda sheet in a class session"),
      LVMNewAlertViewModel::Button::Style::defaultStyle, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->delegate()) delegate->liveAgendaWantsToBeSummoned(self);
      });
  LVMNewAlertViewModel::Button ok(LVMLocalizedString("OK", "Confirm button title."),
                                  LVMNewAlertViewModel::Button::Style::defaultStyle, nullptr);
  const bool desktop = MXK::P()->platform()->isDeskonKestrix();
  // The two buttons swap places by platform: Show comes first where isDeskonKestrix() is true, OK
  // first elsewhere.
  auto alert = std::make_shared<LVMNewAlertViewModel>(
      course->courseName().value_or(""),
      PFFormat(LVMLocalizedString("Agenda item timer ended for \u201c%@\u201d",
                                  "Alert subtitle letting teachers know a timer has fired for a given agenda item"),
               item.agendaItem()->title()),
      LVMNewAlertViewModel::Choice{desktop ? show : ok, desktop ? ok : show});
  // Comes after all the early returns, so an earlier alert goes down only when a new one is about
  // to replace it.
  dismissAlert();
  alertHandle_.emplace(window->presentAlert(std::move(alert)));
}

// The change runs synchronously, at most once, and not at all when the document has no agenda or
// the item has left it.
void LVMConcreteLiveAgenda::writeChangesToItem(const LVMLiveAgendaItem& item,
                                               const std::function<void(MXKMutableAgendaItem&)>& change) {
  auto current = liveAgendaDocument_->agenda();
  if (!current) return;
  auto agenda = current->mutableAgenda();
  auto stored = agenda->itemWithIdentifier(item.id());
  if (!stored) return;
  auto mutableItem = stored->mutableItem();
  change(*mutableItem);
  // The change was made on a separate mutable item, so it must be put back into the agenda before
  // the write or it would be lost.
  agenda->upsertItem(mutableItem);
  liveAgendaDocument_->writeAgenda(agenda);
}
