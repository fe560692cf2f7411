/*
 * Mirrors one agenda item into published values and carries its controls' actions back out.
 * updateFromAgendaItem() copies from agendaItem_, so it has to follow each setAgendaItem(); it
 * also runs once more when the courses controller reports a finished fetch. Writes go the other
 * way, through the live agenda into the document, and leave the published values alone until the
 * changed item comes back. When execution_'s countdown ends, it calls executionDidFinish(), which
 * may alert or advance. The live agenda is held weakly and may be gone at any call.
 */
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItem.h"

#include <cmath>

#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/live_agenda/actions/LVMLiveAgendaItemAction.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMConcreteLiveAgenda.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItemExecution.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "MentorixKit/core/observation/MXKCancellableAdditions.h"
#include "MentorixKit/core/timers/MXKTimer.h"
#include "platform/publish/KeyValuePublisher.h"

// The positions swap the arguments: the count is passed first and the title second, yet the title
// is printed first. The key has to stay the same as the string setActions() looks up.
LVM_LOCALIZED_PLURALS("Localizable", {{"%@ + %lu actions", {{"one", "%2$@ + %1$lu action"}, {"other", "%2$@ + %1$lu actions"}}}});

namespace {
// The item's timer: a countdown for a duration that is a finite number of
// seconds, at least 0; a stopwatch otherwise. A document may hold anything
// there, and a countdown of a non-number cannot be counted; the daemon's
// schedule treats such an item as one without a timer too.
LVMLiveAgendaItemExecution::Duration durationOfAgendaItem(const MXKAgendaItem& item) {
  auto seconds = item.duration().isNull() ? std::nullopt : item.duration().realValue();
  // Zero passes and gives a countdown of no length; -5, NaN and infinity each give a stopwatch.
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return LVMLiveAgendaItemExecution::Duration::infinite();
  return LVMLiveAgendaItemExecution::Duration::finite(*seconds);
}
}  // namespace

std::shared_ptr<LVMLiveAgendaItem> LVMLiveAgendaItem::make(MXKAgendaItemRef agendaItem,
                                                           const std::shared_ptr<LVMConcreteLiveAgenda>& liveAgenda,
                                                           std::shared_ptr<LVMStudentGroupPublishing> groupPublisher,
                                                           std::shared_ptr<MXKTimerPrimitives> timerPrimitives) {
  std::shared_ptr<LVMLiveAgendaItem> item(
      new LVMLiveAgendaItem(std::move(agendaItem), liveAgenda, std::move(groupPublisher), std::move(timerPrimitives)));
  // These steps need a shared_ptr that already owns the item: the execution keeps a weak reference
  // to it, and configureSubscriptions() calls weakAs(). A constructor could supply neither.
  item->execution_->setItem(item);
  item->updateFromAgendaItem();
  item->evaluateFocus();
  item->configureSubscriptions();
  return item;
}

LVMLiveAgendaItem::LVMLiveAgendaItem(MXKAgendaItemRef agendaItem, const std::shared_ptr<LVMConcreteLiveAgenda>& liveAgenda,
                                     std::shared_ptr<LVMStudentGroupPublishing> groupPublisher,
                                     std::shared_ptr<MXKTimerPrimitives> timerPrimitives)
    : liveAgenda_(liveAgenda),
      groupPublisher_(std::move(groupPublisher)),
      execution_(std::make_shared<LVMLiveAgendaItemExecution>(std::move(timerPrimitives))),
      notes_(std::make_shared<PFAttributedString>()),
      agendaItem_(std::move(agendaItem)) {}

bool LVMLiveAgendaItem::isEqual(const PFObject& other) const {
  auto* item = dynamic_cast<const LVMLiveAgendaItem*>(&other);
  return item && item->id() == id();
}

std::size_t LVMLiveAgendaItem::hash() const { return std::hash<std::string>()(id()); }

// Serves a first start and a continuation alike, since makeTimerIfNeeded() keeps an existing timer
// and its elapsed time. With the live agenda gone, the timer still runs.
void LVMLiveAgendaItem::resume(bool isUserInitiated) {
  auto agenda = liveAgenda();
  if (agenda) agenda->focus(sharedAs<LVMLiveAgendaItem>());
  execution_->makeTimerIfNeeded();
  if (const auto& timer = execution_->timer()) timer->resume();
  if (isUserInitiated && agenda) agenda->dismissAlert();
}

void LVMLiveAgendaItem::executionDidFinish() {
  isCompleted_.set(true);
  auto agenda = liveAgenda();
  bool isFocusedLastItem = false;
  if (agenda) {
    const auto& focused = agenda->focusedItem();
    const auto& items = agenda->items();
    // Decided before alertWith() runs, so nothing that call changes can alter the outcome.
    isFocusedLastItem = focused && focused->id() == id() && !items.empty() && items.back()->id() == id();
  }
  if (agenda && agendaItem_->endingBehavior() == MXKAgendaItemEndingBehaviorAlert) agenda->alertWith(*this);
  // With items A, B and C, C ending in focus publishes true and then false, and does not advance.
  // A ending stays completed and, if it auto-advances, goes on to advanceFrom().
  if (isFocusedLastItem) {
    isCompleted_.set(false);
    return;
  }
  if (agenda && agendaItem_->autoAdvance()) agenda->advanceFrom(*this);
}

void LVMLiveAgendaItem::evaluateFocus() {
  auto agenda = liveAgenda();
  const bool focused = agenda && agenda->focusedItem() && agenda->focusedItem()->id() == id();
  isFocused_.set(focused);
}

// Title and auto-advance are compared first, so an unchanged value is not published again; notes
// and actions are set on every call. Null notes become an empty string object, so notes() has
// something to point at.
void LVMLiveAgendaItem::updateFromAgendaItem() {
  if (agendaItem_->title() != title_.value()) title_.set(agendaItem_->title());
  if (agendaItem_->autoAdvance() != autoAdvance_.value()) autoAdvance_.set(agendaItem_->autoAdvance());
  execution_->setDuration(durationOfAgendaItem(*agendaItem_));
  notes_.set(agendaItem_->notes() ? agendaItem_->notes() : std::make_shared<PFAttributedString>());
  updateActions(agendaItem_->actions());
}

void LVMLiveAgendaItem::updateActions(const std::vector<MXKAgendaActionRef>& agendaActions) {
  const bool isVSM = LVM::WB()->coursesController()->isVSM();
  auto agenda = liveAgenda();
  auto document = agenda ? agenda->liveAgendaDocument() : nullptr;
  std::vector<ActionRef> actions;
  for (const auto& action : agendaActions) {
    // Filtered before the description is built, so its count does not include an action the item
    // leaves out.
    if (!action || (!isVSM && action->isExclusiveToVSM())) continue;
    actions.push_back(LVMLiveAgendaItemAction::make(action, groupPublisher_, document));
  }
  setActions(std::move(actions));
}

void LVMLiveAgendaItem::setActions(std::vector<ActionRef> actions) {
  std::optional<ActionsDescription> description;
  if (actions.size() == 1) {
    description = ActionsDescription{actions.front()->title(), actions.front()->iconName()};
  } else if (actions.size() > 1) {
    // Three actions led by one titled Poll give 3 - 1 = 2 and "Poll + 2 actions"; two give "Poll +
    // 1 action".
    const auto& first = *actions.front();
    description = ActionsDescription{
        LVMLocalizedStringsDictBridge("%@ + %lu actions", {static_cast<unsigned long>(actions.size() - 1), first.title()}),
        first.iconName()};
  }
  // Moved only now, because the description above was still reading the list.
  actions_.set(std::move(actions));
  actionsDescription_.set(description);
}

void LVMLiveAgendaItem::configureSubscriptions() {
  // Cancelled first, so a repeated call replaces the subscription instead of adding one. The
  // callback holds the item weakly: the item stores the subscription, and a strong capture would
  // form a cycle.
  mxk_cancelAll(subscriptions_);
  std::weak_ptr<LVMLiveAgendaItem> weak = weakAs<LVMLiveAgendaItem>();
  // Connect and disconnect show only in directory classes, which the
  // courses controller knows once it has fetched: refresh once then.
  pub::keyValuePublisher(LVM::WB()->coursesController(), "didFinishFetch")
      .firstWhere([](const PFValue& value) { return value.boolValue().value_or(false); })
      .sink([weak](const PFValue&) {
        if (auto item = weak.lock()) item->updateFromAgendaItem();
      })
      .storeIn(subscriptions_);
}

void LVMLiveAgendaItem::beginEditingNotes() {
  auto agenda = liveAgenda();
  if (!agenda) {
    editingToken_.reset();
    return;
  }
  std::weak_ptr<LVMLiveAgendaItem> weak = weakAs<LVMLiveAgendaItem>();
  editingToken_.emplace(agenda->liveAgendaDocument()->beginEditingItemRevokeHandler(agendaItem_, [weak] {
    auto item = weak.lock();
    if (!item) return;
    // A revoked token's cancel is one the document ignores.
    item->editingToken_.reset();
    // Sent after the reset, so a subscriber asking isEditingNotes() already gets false.
    item->editingRevokedSubject_.send(PFVoid{});
  }));
}

void LVMLiveAgendaItem::endEditingNotes() {
  if (editingToken_) editingToken_->cancel();
  editingToken_.reset();
}

// The edit captures notes by reference, so it has to run before writeChangesToItem() returns. With
// the live agenda gone, the write is dropped.
void LVMLiveAgendaItem::writeNotes(MXKAttributedStringRef notes) {
  if (auto agenda = liveAgenda())
    agenda->writeChangesToItem(*this, [&](MXKMutableAgendaItem& item) { item.setNotes(notes); });
}

void LVMLiveAgendaItem::writeAutoAdvance(bool autoAdvance) {
  if (auto agenda = liveAgenda())
    agenda->writeChangesToItem(*this, [&](MXKMutableAgendaItem& item) { item.setAutoAdvance(autoAdvance); });
}

void LVMLiveAgendaItem::writeUpdateAssetsForAction(std::vector<std::shared_ptr<const MXKAgendaAsset>> assets,
                                                   const LVMLiveAgendaItemAction& action) {
  auto agenda = liveAgenda();
  if (!agenda) return;
  agenda->writeChangesToItem(*this, [&](MXKMutableAgendaItem& item) {
    auto stored = item.actionWithIdentifier(action.id());
    if (!stored) return;
    // An action of another kind fails this cast and stays as it was. A share action is copied,
    // changed and put back under its identifier.
    auto share = std::dynamic_pointer_cast<MXKMutableShareAgendaAction>(stored->mutableCopy());
    if (!share) return;
    share->setAssets(assets);
    item.upsertAction(share);
  });
}
