/*
 * Keeps a cursor on one item of a running agenda and publishes the rows, control panel and modal
 * content that go with it. Two agenda subscriptions feed it: new items refresh the panel, a new
 * focus may move the cursor. Code that moves the cursor sets cursor_ first and then calls
 * snapToCursor, which drops the old item's subscriptions and builds the state for the new one.
 * From there the item's own publishers keep rows and action button current until the next snap.
 * Commands come back through closures that hold the sheet weakly.
 */
#include "LessonaryViewModelKit/live_agenda/sheet/LVMAgendaItemSheetViewModel.h"

#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNewNavigationToolbarViewModel.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowHandOff.h"
#include "LessonaryViewModelKit/live_agenda/actions/LVMLiveAgendaItemAction.h"
#include "LessonaryViewModelKit/live_agenda/countdown/LVMAgendaItemCountdownTimerViewModel.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMConcreteLiveAgenda.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItem.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItemExecution.h"
#include "LessonaryViewModelKit/live_agenda/support/LVMAgendaEditorSummoning.h"
#include "LessonaryViewModelKit/live_agenda/sheet/LVMTakeMeThereToo.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionProperties.h"
#include "LessonaryViewModelKit/classes/mentorix/LVMMentorixViewModel.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/client/MXKActionItem.h"
#include "MentorixKit/client/MXKAgendaActionAdditions.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/core/observation/MXKCancellableAdditions.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKApplicationPrimitives.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/timers/MXKTimer.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "platform/publish/Just.h"
#include "platform/publish/KeyValuePublisher.h"

namespace {
using ItemRef = LVMAgendaItemSheetViewModel::ItemRef;

// Items are the same item when their agenda items share an identifier; two
// missing items are the same too.
bool sameItem(const ItemRef& a, const ItemRef& b) {
  if (!a || !b) return !a && !b;
  return a->id() == b->id();
}

// Replaces only the first "%@" and does not scan the inserted value again, so a group name that
// itself contains "%@" comes out as typed. A format without the placeholder is returned unchanged.
std::string filled(std::string format, const std::string& value) {
  if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
  return format;
}
}  // namespace

std::shared_ptr<LVMAgendaItemSheetViewModel> LVMAgendaItemSheetViewModel::make(
    std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda, std::shared_ptr<MXKClassSessionController> controller) {
  std::shared_ptr<LVMAgendaItemSheetViewModel> sheet(
      new LVMAgendaItemSheetViewModel(std::move(liveAgenda), std::move(controller)));
  // Subscribing waits until a shared pointer owns the sheet, because the sinks capture weak
  // references to it; the constructor is too early for that.
  sheet->subscribeToAgenda();
  return sheet;
}

LVMAgendaItemSheetViewModel::LVMAgendaItemSheetViewModel(std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda,
                                                         std::shared_ptr<MXKClassSessionController> controller)
    : liveAgenda_(std::move(liveAgenda)), classSessionController_(std::move(controller)) {}

LVMAgendaItemSheetViewModel::~LVMAgendaItemSheetViewModel() = default;

void LVMAgendaItemSheetViewModel::subscribeToAgenda() {
  // The sheet owns these subscriptions, so a strong capture in a sink would form a cycle and keep
  // the sheet alive for good.
  std::weak_ptr<LVMAgendaItemSheetViewModel> weak = weakAs<LVMAgendaItemSheetViewModel>();
  liveAgenda_->itemsPublisher()
      .sink([weak](const std::vector<ItemRef>& items) {
        // The announced list is passed on because the agenda may still hold the previous one at
        // this moment.
        if (auto self = weak.lock()) self->updateControlPanel(items);
      })
      .storeIn(agendaSubscriptions_);
  // The cursor follows the focus only while it is on the item that had it.
  auto previous = std::make_shared<ItemRef>();
  liveAgenda_->focusedItemPublisher()
      .sink([weak, previous](const ItemRef& focused) {
        auto self = weak.lock();
        if (!self) return;
        // Compared before previous is overwritten, or the old focus would be lost. With the focus
        // going from A to B, a cursor on A moves to B, while a cursor paged to C stays. If the
        // teacher then pages to B, the next focus change is followed again. Both start out empty
        // and so count as the same, which lets the first focus through.
        const bool follow = sameItem(*previous, self->cursor_);
        *previous = focused;
        if (!follow) return;
        self->cursor_ = focused;
        self->snapToCursor();
      })
      .storeIn(agendaSubscriptions_);
}

void LVMAgendaItemSheetViewModel::setHidden(bool hidden) {
  const bool wasHidden = isHidden_;
  isHidden_ = hidden;
  // isHidden_ starts as true, so the first showing snaps as well. Repeating the same value does
  // nothing and leaves a paged cursor where it is.
  if (wasHidden && !hidden) snapToFocusedItem();
}

void LVMAgendaItemSheetViewModel::snapToFocusedItem() {
  cursor_ = liveAgenda_->focusedItem();
  snapToCursor();
}

// Rebuilds what depends on cursor_, which the caller must have set already. The old subscriptions
// go first so that no sink of the previous item can write its title, rows or button over the new
// ones.
void LVMAgendaItemSheetViewModel::snapToCursor() {
  mxk_cancelAll(cursorSubscriptions_);
  // The replaced notes row writes what the teacher typed as it goes.
  notesDetailRow_ = nullptr;
  autoAdvanceDetailRow_ = nullptr;
  std::weak_ptr<LVMAgendaItemSheetViewModel> weak = weakAs<LVMAgendaItemSheetViewModel>();
  if (cursor_) {
    // Both rows are made before the subscriptions below, since updateDetailRows reads these fields
    // and leaves out a row that is still null.
    autoAdvanceDetailRow_ = std::make_shared<lvm_sheet::AdvanceRow>(cursor_);
    notesDetailRow_ = std::make_shared<lvm_sheet::NotesRow>(cursor_, weak);
    cursor_->titlePublisher()
        .sink([weak](const std::string& title) {
          auto self = weak.lock();
          if (!self) return;
          self->toolbarTitle_ = title;
          if (self->toolbarViewModel_) self->toolbarViewModel_->refresh();
        })
        .storeIn(cursorSubscriptions_);
    // Duration and actions are combined because either one changes the row list: an infinite
    // duration takes the auto-advance row away, and the actions decide the rows above it.
    cursor_->execution()
        ->durationPublisher()
        .combineLatest(cursor_->actionsPublisher())
        .sink([weak](const std::tuple<LVMLiveAgendaItemExecution::Duration, std::vector<ActionRef>>& value) {
          auto self = weak.lock();
          if (!self) return;
          self->updateDetailRows(!std::get<0>(value).isInfinite(), std::get<1>(value));
          self->updatePopoverMenu(std::get<1>(value));
        })
        .storeIn(cursorSubscriptions_);
  } else {
    toolbarTitle_.reset();
    detailRows_.set({});
  }
  updateControlPanel(liveAgenda_->items());
  controlPanel_.countdownTimer.set(cursor_ ? LVMAgendaItemCountdownTimerViewModel::make(cursor_->execution(), false)
                                           : nullptr);
  if (cursor_) {
    // The button's icon depends on both flags together, so a change of either one picks it anew.
    cursor_->execution()
        ->isSuspendedPublisher()
        .combineLatest(cursor_->isCompletedPublisher())
        .sink([weak](const std::tuple<bool, bool>& flags) {
          if (auto self = weak.lock()) self->updateActionButton(std::get<0>(flags), std::get<1>(flags));
        })
        .storeIn(cursorSubscriptions_);
  } else {
    // Without a cursor, suspended and not completed selects the play button, whose handler does
    // nothing until there is a cursor.
    updateActionButton(true, false);
  }
}

// Builds the list anew but reuses row objects whose id is already in it, so a change of title or
// files updates the row the view holds instead of replacing it. Action row ids start with the
// cursor's id: action "x" of item "a" gives "a+x" and "a+x+MeToo". After a move to another item
// these lookups find nothing and new rows are made.
void LVMAgendaItemSheetViewModel::updateDetailRows(bool isTimed, const std::vector<ActionRef>& actions) {
  using namespace lvm_sheet;
  if (!cursor_) return;
  // A copy, not a reference: find returns pointers into it, and they must stay valid until the new
  // list is complete.
  const auto old = detailRows_.value();
  auto find = [&old](const std::string& id) -> const DetailRow* {
    for (const auto& row : old)
      if (rowId(row) == id) return &row;
    return nullptr;
  };
  std::weak_ptr<LVMAgendaItemSheetViewModel> weak = weakAs<LVMAgendaItemSheetViewModel>();
  // Turns a member function into a row command. The sheet owns the rows, so the command holds it
  // weakly and does nothing once it is gone.
  auto handler = [weak](void (LVMAgendaItemSheetViewModel::*command)(const ActionRef&)) -> ActionHandler {
    return [weak, command](const ActionRef& action) {
      if (auto self = weak.lock()) (self.get()->*command)(action);
    };
  };
  std::vector<DetailRow> rows;
  const std::string item = cursor_->id();
  for (const auto& action : actions) {
    const std::string base = item + "+" + action->id();
    const DetailRow* actionRow = find(base);
    const DetailRow* meTooRow = find(base + "+MeToo");
    const DetailRow* filesRow = find(filesRowId(item, action->id()));
    const bool isShare = action->kind() == LVMLiveAgendaItemAction::Kind::share;
    if (!actionRow) {
      rows.emplace_back(std::make_shared<ActionRow>(cursor_, action, handler(&LVMAgendaItemSheetViewModel::performAction)));
    } else if (auto* row = std::get_if<std::shared_ptr<ActionRow>>(actionRow)) {
      (*row)->update(action);
      // update runs on the shared row object, so the row already on screen takes the new action
      // before the list is published.
      rows.push_back(*row);
    }
    if (!meTooRow) {
      if (MeTooRow::isVisibleFor(*action))
        rows.emplace_back(
            std::make_shared<MeTooRow>(cursor_, action, handler(&LVMAgendaItemSheetViewModel::performActionOnMe)));
    } else if (auto* row = std::get_if<std::shared_ptr<MeTooRow>>(meTooRow)) {
      (*row)->title.set(MeTooRow::titleFor(*action));
      // The title is set before visibility is asked. A row left out here is not in the next old
      // list either, so it is created afresh if the action later qualifies again.
      if ((*row)->isVisible()) rows.push_back(*row);
    }
    if (!filesRow) {
      if (isShare)
        rows.emplace_back(std::make_shared<FilesRow>(cursor_, action, [weak](const ActionRef& shared) {
          // Passes the sheet's cursor at the time of the command, not the item the row was built
          // for, and does nothing without one.
          if (auto self = weak.lock(); self && self->cursor_) self->selectableDisclosureSelected(self->cursor_, shared);
        }));
    } else if (auto* row = std::get_if<std::shared_ptr<FilesRow>>(filesRow)) {
      (*row)->update(action);
      // An action whose kind is no longer share loses its files row here, even though the row
      // existed before.
      if (isShare) rows.push_back(*row);
    }
  }
  // The row object is kept in its field while the item is untimed, so the same one returns when
  // the duration becomes finite. Notes always come last.
  if (isTimed && autoAdvanceDetailRow_) rows.emplace_back(autoAdvanceDetailRow_);
  if (notesDetailRow_) rows.emplace_back(notesDetailRow_);
  // Set once, after the loop, so subscribers never see a half-built list.
  detailRows_.set(std::move(rows));
}

std::optional<std::size_t> LVMAgendaItemSheetViewModel::currentCursorIndex() const {
  if (!cursor_) return std::nullopt;
  const auto& items = liveAgenda_->items();
  for (std::size_t index = 0; index < items.size(); ++index)
    if (sameItem(items[index], cursor_)) return index;
  return std::nullopt;
}

bool LVMAgendaItemSheetViewModel::isCursorFocused() const {
  // Without this test an empty agenda would count as focused, because a missing cursor and a
  // missing focus compare as the same item.
  if (liveAgenda_->items().empty()) return false;
  return sameItem(cursor_, liveAgenda_->focusedItem());
}

void LVMAgendaItemSheetViewModel::updateControlPanel(const std::vector<ItemRef>& items) {
  // While the agenda announces new items it still holds the old ones: the
  // emptiness test and the page come from what it holds.
  const bool agendaIsEmpty = liveAgenda_->items().empty();
  // The ends are judged by the announced list. With A, B, C and the cursor on A, the leading
  // button is disabled and the trailing one enabled; on B both are enabled.
  const bool atFirst = !agendaIsEmpty && (items.empty() ? !cursor_ : sameItem(cursor_, items.front()));
  const bool atLast = !agendaIsEmpty && cursor_ && !items.empty() && sameItem(cursor_, items.back());
  // Only the icons swap for right-to-left layouts. The leading button still steps by -1 and the
  // trailing one by 1.
  const bool rightToLeft = MXK::P()->UI()->application()->isRightToLeft();
  std::weak_ptr<LVMAgendaItemSheetViewModel> weak = weakAs<LVMAgendaItemSheetViewModel>();
  auto pager = [weak](long offset) {
    return [weak, offset] {
      if (auto self = weak.lock()) self->page(offset);
    };
  };
  controlPanel_.leadingButton.set(
      {rightToLeft ? "chevron.right.circle" : "chevron.left.circle", !cursor_ || !atFirst, pager(-1)});
  controlPanel_.trailingButton.set(
      {rightToLeft ? "chevron.left.circle" : "chevron.right.circle", !cursor_ || !atLast, pager(1)});
  // The page count comes from the announced list, the current page from the held one: while a
  // fourth item is being announced, the count is already 4 and the index is still that among the
  // three old items. A cursor that is not listed shows as page 0.
  controlPanel_.numberOfPages.set(static_cast<long>(items.size()));
  controlPanel_.currentPage.set(static_cast<long>(currentCursorIndex().value_or(0)));
}

void LVMAgendaItemSheetViewModel::page(long offset) {
  const auto index = currentCursorIndex();
  if (!index) return;
  const auto& items = liveAgenda_->items();
  // Signed arithmetic, because index 0 with offset -1 would wrap around as an unsigned value. Of
  // three items, index 1 plus 1 gives 2, a valid page; 2 plus 1 gives 3, which is out of range and
  // clears the cursor.
  const long target = static_cast<long>(*index) + offset;
  cursor_ = target >= 0 && target < static_cast<long>(items.size()) ? items[static_cast<std::size_t>(target)] : nullptr;
  snapToCursor();
}

// Starts from pause and replaces it as needed. Completed on the focused item wins over suspended
// and offers the next item; a completed item that is not focused falls through to play or pause.
// Focus is read at the time of the call.
void LVMAgendaItemSheetViewModel::updateActionButton(bool isSuspended, bool isCompleted) {
  std::weak_ptr<LVMAgendaItemSheetViewModel> weak = weakAs<LVMAgendaItemSheetViewModel>();
  ControlPanel::Button button{"pause.fill", true, [weak] {
                                auto self = weak.lock();
                                if (!self || !self->cursor_) return;
                                // An execution may have no timer, and then the press does nothing.
                                if (const auto& timer = self->cursor_->execution()->timer()) timer->suspend();
                              }};
  if (isCompleted && isCursorFocused()) {
    button = {"forward.fill", true, [weak] {
                auto self = weak.lock();
                if (!self || !self->cursor_) return;
                if (auto agenda = self->cursor_->liveAgenda()) agenda->advanceFrom(*self->cursor_);
              }};
  } else if (isSuspended) {
    button = {"play.fill", true, [weak] {
                if (auto self = weak.lock(); self && self->cursor_) self->cursor_->resume(true);
              }};
  }
  controlPanel_.actionButton.set(std::move(button));
}

const std::shared_ptr<LVMNewNavigationToolbarViewModel>& LVMAgendaItemSheetViewModel::toolbarViewModel() {
  if (toolbarViewModel_) return toolbarViewModel_;
  using Toolbar = LVMNewNavigationToolbarViewModel;
  std::weak_ptr<LVMAgendaItemSheetViewModel> weak = weakAs<LVMAgendaItemSheetViewModel>();
  auto item = [weak](const char* identifier, Toolbar::Item::SystemItemKind kind, void (LVMAgendaItemSheetViewModel::*select)()) {
    return std::make_shared<Toolbar::Item>(identifier, Toolbar::Item::SystemKind{kind, [weak, select] {
                                                                              if (auto self = weak.lock()) (self.get()->*select)();
                                                                            }});
  };
  // The title is read through a closure, which is why the title sink in snapToCursor stores
  // toolbarTitle_ first and calls refresh afterwards.
  toolbarViewModel_ = std::make_shared<Toolbar>(Toolbar::Builders{
      .title = [weak] {
        auto self = weak.lock();
        return self ? self->toolbarTitle_.value_or("") : std::string();
      },
      // The desktop window has a close button of its own.
      .leftItems = [item] {
        if (MXK::P()->platform()->isDeskonKestrix()) return Toolbar::Items();
        return Toolbar::Items{item("Close", Toolbar::Item::Close{}, &LVMAgendaItemSheetViewModel::close)};
      },
      .rightItems = [item] { return Toolbar::Items{item("Edit", Toolbar::Item::Edit{}, &LVMAgendaItemSheetViewModel::summonAgendaEditor)}; },
  });
  return toolbarViewModel_;
}

pub::AnyPublisher<std::shared_ptr<MXKColor>, pub::Never> LVMAgendaItemSheetViewModel::backgroundColorPublisher() const {
  const auto& properties = liveAgenda_->sessionProperties();
  // Without session properties there is nothing to observe: subscribers get a single null colour
  // and the publisher completes.
  if (!properties) return pub::Just<std::shared_ptr<MXKColor>>(nullptr);
  std::weak_ptr<LVMClassSessionProperties> weak = properties;
  // The change only serves as a signal; the colour is read from the object itself. The weak
  // reference keeps this closure from extending the life of the properties.
  return pub::keyValuePublisher(properties, "backgroundColor").map([weak](const PFValue&) -> std::shared_ptr<MXKColor> {
    auto observed = weak.lock();
    return observed ? observed->backgroundColor() : nullptr;
  });
}

void LVMAgendaItemSheetViewModel::viewDidAppear() {
  if (auto delegate = delegate_.lock()) delegate->agendaItemSheetViewModelDidAppear(*this);
}

void LVMAgendaItemSheetViewModel::close() {
  if (auto delegate = delegate_.lock()) delegate->agendaItemSheetViewModelWantsToClose(*this);
}

void LVMAgendaItemSheetViewModel::summonAgendaEditor() { lvm_summonAgendaEditor(liveAgenda_->liveAgendaDocument()); }

void LVMAgendaItemSheetViewModel::performAction(const ActionRef& action) {
  auto group = action->targetGroup();
  if (!group) return presentAlertForInvalidGroup(*action);
  auto selection = LVMClassMemberSelectionController::initWithSessionControllerObservesSelection(classSessionController_);
  selection->setSelectedGroup(group);
  selection->forceLoadClassMembers();
  // The action is for the whole group: every member it lists is selected.
  selection->setSelectedClassMembers(selection->classMembers());
  if (auto platform = action->platform()) selection->filterSelectionToPlatform(*platform);
  const MXKAgendaActionItemRequirements requirements(
      LVM::WB()->daemonProxy(), classSessionController_, classSessionController_->courseIdentifier(),
      selection->selectedClassMembers(), LVM::WB()->mentorixViewModel()->mentorixName());
  std::weak_ptr<LVMAgendaItemSheetViewModel> weak = weakAs<LVMAgendaItemSheetViewModel>();
  // The selection controller travels with the item into the modal content, so it outlives this
  // method. Without an item the modal content stays as it was.
  mxk_actionItemFor(*action->underlyingAction(), requirements, [weak, selection](std::shared_ptr<MXKActionItem> item) {
    auto self = weak.lock();
    if (self && item) self->modalContent_.set(ActionProgress{std::move(item), selection});
  });
}

// Replaces the current modal content with an alert that OK clears again. A missing or empty group
// name gives the general title and an empty subtitle.
void LVMAgendaItemSheetViewModel::presentAlertForInvalidGroup(const LVMLiveAgendaItemAction& action) {
  // A descriptor without a name has none to show.
  const auto& name = action.groupName();
  std::string title;
  std::string subtitle;
  if (name && !name->empty()) {
    title = filled(LVMLocalizedString("Could not perform the action because “%@” does not exist.",
                                      "Alert message shown when the target group for an agenda action does not exist. "
                                      "Format specifier is the target group name."),
                   *name);
    subtitle = filled(LVMLocalizedString("Edit the agenda to select a different group or create a group named “%@”",
                                         "Alert subtitle shown when the target group for an agenda action does not exist."),
                      *name);
  } else {
    title = LVMLocalizedString("Could not perform the action because the group does not exist.",
                               "Alert message shown when the target group for an agenda action does not exist.");
  }
  std::weak_ptr<LVMAgendaItemSheetViewModel> weak = weakAs<LVMAgendaItemSheetViewModel>();
  LVMNewAlertViewModel::Button ok(LVMLocalizedString("OK", "Confirm button title."),
                                  LVMNewAlertViewModel::Button::Style::defaultStyle, [weak] {
                                    if (auto self = weak.lock()) self->modalContent_.set(ModalContent{});
                                  });
  modalContent_.set(std::make_shared<LVMNewAlertViewModel>(std::move(title), std::move(subtitle),
                                                           LVMNewAlertViewModel::Acknowledge{std::move(ok)}));
}

void LVMAgendaItemSheetViewModel::performActionOnMe(const ActionRef& action) {
  // Uses neither the group nor the selection and shows no progress, so it works even when the
  // target group no longer exists.
  lvm_takeMeThereToo(*action->underlyingAction());
}
