/*
 * Joins an agenda document to the item list, the inspector and the toolbar, and carries changes
 * both ways. An agenda published by the document enters through reload, which replaces the working
 * copy agenda_ and then brings the list, inspector and toolbar in line with it. Edits reported by
 * the list come back through editAgenda, which changes agenda_ and writes a copy to the document.
 * Layout requests are kept as flags until a layout pass takes them, and undo and redo go through
 * one stack with the document at its bottom. Objects must be created with make, because the
 * delegate and the subscriptions need a weak pointer to an object that is already owned.
 */
#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"

#include <algorithm>

#include "LessonaryViewModelKit/agenda_actions/timer/LVMAgendaTimerDurationViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteDestructiveAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKDeepCourse.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFKeyValueChange.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFStringServices.h"

namespace {

LVM_LOCALIZED_TABLE("Localizable", {{"Delete", "Delete"}, {"Delete “%@”?", "Delete “%@”?"}});

constexpr const char* kTypeName = "LVMAgendaEditorContainerViewModel";

// Shared by createItem and by the deletion of the last item, so both produce the same 60-second
// item with the default title.
MXKAgendaItemRef makeDefaultItem() {
  return std::make_shared<MXKAgendaItem>(PFValue(LVMAgendaTimerDurationViewModel::defaultDuration),
                                         LVMAgendaItemViewModel::defaultTitle());
}

// Returns the courses in localized name order. A controller without deep courses gives an empty
// list, and entries that are null or hold no course are left out, so the comparison below can use
// its pointers unchecked.
std::vector<std::shared_ptr<MXKCourse>> sortedCourses(const MXKConcreteAllCoursesController& controller) {
  std::vector<std::shared_ptr<MXKCourse>> courses;
  if (const auto& deep = controller.deepCourses()) {
    for (const auto& deepCourse : *deep)
      if (deepCourse && deepCourse->course()) courses.push_back(deepCourse->course());
  }
  // The sort is stable, so courses with equal names keep the controller's order from one call to
  // the next. A course without a name is compared as an empty string.
  std::stable_sort(courses.begin(), courses.end(), [](const auto& a, const auto& b) {
    return PFLocalizedStandardCompare(a->courseName().value_or(std::string()),
                                      b->courseName().value_or(std::string())) == PFComparisonResult::Ascending;
  });
  return courses;
}

}  // namespace

std::string LVMAgendaEditorContainerViewModel::DeleteItemAlert::firstButtonTitle() const {
  return LVMLocalizedString("Delete", "Alert button title.");
}

std::shared_ptr<LVMAgendaEditorContainerViewModel> LVMAgendaEditorContainerViewModel::make(
    std::shared_ptr<LVMLiveAgendaDocument> agendaDocument, bool isNewDocument, bool shouldRefreshGroupsData,
    LVMAgendaInspectorMakers makers) {
  auto container = std::make_shared<LVMAgendaEditorContainerViewModel>(std::move(agendaDocument), isNewDocument,
                                                                       shouldRefreshGroupsData, std::move(makers));
  // These steps cannot run in the constructor, where no shared pointer to the object exists yet.
  // The toolbar must come before the subscribers: a subscription may deliver at once, and reload
  // uses toolbar_ without a null check.
  container->editorViewModel_->setDelegate(container);
  container->makeToolbar();
  container->configureSubscribers();
  return container;
}

LVMAgendaEditorContainerViewModel::LVMAgendaEditorContainerViewModel(
    std::shared_ptr<LVMLiveAgendaDocument> agendaDocument, bool isNewDocument, bool shouldRefreshGroupsData,
    LVMAgendaInspectorMakers makers)
    : shouldRefreshGroupsData_(shouldRefreshGroupsData), agendaDocument_(std::move(agendaDocument)) {
  // The parameter has been moved from by now, so the check looks at the member.
  PF_PARAMETER_ASSERT(agendaDocument_ != nullptr);
  PF_PARAMETER_ASSERT(makers.inspector != nullptr && makers.details != nullptr);
  // The document is always the bottom undo source.
  undoStack_.push(agendaDocument_);
  inspector_ = makers.inspector();
  editorViewModel_ = LVMAgendaEditorViewModel::make(agendaDocument_, std::move(makers.details));
  // Set ahead of the first reload, so that the action is waiting when the rows load. A document
  // whose agenda is absent or empty gets no focus action.
  if (auto current = agendaDocument_->agenda(); current && !current->items().empty()) {
    using FocusKind = LVMAgendaEditorViewModel::FocusKind;
    editorViewModel_->setFocusActionAfterLoading(LVMAgendaEditorViewModel::FocusAction{
        isNewDocument ? FocusKind::focusFirstItemAndSelectTitle : FocusKind::focusFirstItem, current->items().front()});
  }
}

LVMAgendaEditorContainerViewModel::~LVMAgendaEditorContainerViewModel() {
  // Stops the pending timer and the course observers along with the object. Their callbacks hold
  // weak pointers, so they do not keep the container alive in the meantime.
  if (accessibilityContentSizeChangesTimer_) accessibilityContentSizeChangesTimer_->cancel();
  for (const auto& observation : observations_) observation->cancel();
}

// Callers get a copy because editAgenda changes agenda_ in place. Null until the first reload has
// run.
MXKAgendaRef LVMAgendaEditorContainerViewModel::agenda() const { return agenda_ ? agenda_->copy() : nullptr; }

// MARK: - Subscriptions and reloads

void LVMAgendaEditorContainerViewModel::configureSubscribers() {
  // The container owns these subscriptions, so a strong pointer in a callback would form a cycle
  // and the container would never be destroyed.
  auto weak = weakSelf();
  subscriptions_.push_back(agendaDocument_->agendaPublisher().sink([weak](const MXKAgendaRef& agenda) {
    auto self = weak.lock();
    // A null agenda is ignored, which leaves the rows and the working copy as they were.
    if (self && agenda) self->reload(*agenda, false);
  }));
  subscriptions_.push_back(agendaDocument_->errorPublisher().sink([weak](const LVMLiveAgendaDocument::Error& error) {
    auto self = weak.lock();
    if (!self) return;
    // An error that carries no inner error still raises the alert, with empty text.
    const std::string text = error.error ? error.error->localizedDescription() : std::string();
    self->errorAlert_.set(std::make_shared<LVMConcreteErrorAlertViewModel>(std::string(), text, [] {}));
  }));

  // A failure of the groups is taken as no groups, and ends their updates.
  subscriptions_.push_back(groupsProvider()->customGroupsSubject().sink(
      [weak](const pub::Completion<PFErrorRef>& completion) {
        auto self = weak.lock();
        if (self && completion.isFailure()) self->applyCustomGroups(nullptr);
      },
      [weak](const LVMAgendaGroupsProvider::CustomGroupsRef& groups) {
        if (auto self = weak.lock()) self->applyCustomGroups(groups);
      }));

  auto courses = LVM::WB()->coursesController();
  // Weak, so that an observer's own callback does not keep the controller alive.
  std::weak_ptr<MXKConcreteAllCoursesController> weakCourses = courses;
  courses_ = sortedCourses(*courses);
  // The initial option makes each observer run once on registration, so courses or a finished
  // fetch that were there before this point are not missed.
  const auto options = PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew;
  observations_.push_back(courses->addObserver("deepCourses", options, [weak, weakCourses](const PFKeyValueChange&) {
    auto self = weak.lock();
    auto courses = weakCourses.lock();
    if (!self || !courses) return;
    self->courses_ = sortedCourses(*courses);
    // The groups follow every change of the courses, but just for containers created with
    // shouldRefreshGroupsData.
    if (self->shouldRefreshGroupsData_) self->groupsProvider()->refreshWith(self->courses_, courses->daemonProxy());
  }));
  // Once the first fetch has told whether the classes are directory-managed,
  // the rows are rebuilt with the sanitised items that follows from.
  observations_.push_back(courses->addObserver("didFinishFetch", options, [weak, weakCourses](const PFKeyValueChange&) {
    auto self = weak.lock();
    auto courses = weakCourses.lock();
    if (!self || !courses || !courses->didFinishFetch() || self->reloadedAfterFirstClassFetch_) return;
    // Makes this a one-time step: later fetches return at the check above. It is set even when no
    // agenda is loaded, as there are no rows to rebuild then and the first reload comes after the
    // fetch anyway.
    self->reloadedAfterFirstClassFetch_ = true;
    if (self->agenda_) {
      // Holds a reference across the call. reload replaces agenda_ while still reading its
      // argument, which is that same object and could otherwise be destroyed midway.
      auto current = self->agenda_;
      self->reload(*current, true);
    }
  }));
}

const std::shared_ptr<LVMAgendaGroupsProvider>& LVMAgendaEditorContainerViewModel::groupsProvider() {
  // Made on first use and then kept, so the subscription and the later refresh calls work on the
  // same provider.
  if (!groupsProvider_) groupsProvider_ = std::make_shared<LVMAgendaGroupsProvider>();
  return groupsProvider_;
}

// Brings new groups to the list's own cache, to the existing rows and to their inspector details.
// The list is told last, so that whoever handles the event finds the rows already updated. Null
// stands for no groups.
void LVMAgendaEditorContainerViewModel::applyCustomGroups(LVMAgendaCustomGroupsRef groups) {
  customGroupsCache_ = groups;
  editorViewModel_->setCustomGroupsCache(groups);
  for (const auto& row : editorViewModel_->items()) {
    row->setCustomGroupsCache(groups);
    row->inspectorDetailsViewModel()->refreshGroupData(groups);
  }
  editorViewModel_->itemsSubject().send(LVMAgendaEditorViewModel::ItemsReloaded{editorViewModel_->itemRows()});
}

// Reloads never nest. One that arrives while another is running, for instance from a callback of
// the list, is queued and run afterwards in order of arrival.
void LVMAgendaEditorContainerViewModel::reload(const MXKAgenda& agenda, bool vsmStatusUpdated) {
  if (agendaReloadInProgress_) {
    // The queue keeps its own copy, since the caller's agenda may have changed or gone by the time
    // its turn comes.
    agendaReloadQueue_.push_back({agenda.copy(), vsmStatusUpdated});
    return;
  }
  agendaReloadInProgress_ = true;
  // Replaced before the list reloads, so an edit reported during the reload is applied to the new
  // agenda and not to the old one.
  agenda_ = agenda.mutableCopy();
  editorViewModel_->reload(agenda, vsmStatusUpdated);
  // The inspector is tied to its item by identifier, as the reload may have put a new row in place
  // of the old one. If the item is no longer in the agenda, the inspector is emptied.
  if (auto details = inspector_->detailsViewModel()) {
    auto row = editorViewModel_->itemViewModel(details->itemIdentifier());
    inspector_->reloadWithDetails(row ? row->inspectorDetailsViewModel() : nullptr);
  } else {
    inspector_->reloadWithDetails(nullptr);
  }
  toolbar_->refresh();
  // Must be cleared before the queue is looked at, or the call below would put its agenda back in
  // the queue instead of loading it.
  agendaReloadInProgress_ = false;
  if (!agendaReloadQueue_.empty()) {
    // Taken out before erase destroys the entry. Each call handles one entry and leaves the rest
    // to the next: with A running and B and C waiting, A calls reload for B, which calls it for C.
    // If A had the status flag, B and C get it as well.
    auto next = agendaReloadQueue_.front();
    agendaReloadQueue_.erase(agendaReloadQueue_.begin());
    // A reload asked for because the directory status changed must not lose
    // that: the rows would keep copies sanitised for the old status.
    reload(*next.agenda, vsmStatusUpdated || next.vsmStatusUpdated);
  }
}

// MARK: - Layout

void LVMAgendaEditorContainerViewModel::requestContainerLayout() {
  // Both flags are set before the signal goes out, so a receiver that lays out at once finds them.
  needsContainerLayout_ = true;
  needsEditorLayout_ = EditorLayoutMode::defaultLayout;
  layoutContainer_.send(PFVoid{});
}

void LVMAgendaEditorContainerViewModel::toggleInspectorVisibility(std::optional<bool> visible) {
  // Without an argument the state is flipped; with one it is set, so true always shows the
  // inspector. Layout is requested even if nothing changed.
  isInspectorHidden_ = visible ? !*visible : !isInspectorHidden_;
  requestContainerLayout();
}

void LVMAgendaEditorContainerViewModel::dimensionsWillChange(const LSAgendaContainerDimensions& dimensions) {
  // The width alone decides. When it stays the same, nothing is marked and dimensions_ keeps its
  // earlier value.
  if (dimensions_ && dimensions_->screenWidth == dimensions.screenWidth) return;
  dimensions_ = dimensions;
  // Here the editor alone is laid out again, with the timed layout; on the other platforms the
  // container is marked too. No signal is sent, so the flags wait for the next layout pass.
  if (lvm_isDeskonKestrix()) {
    needsEditorLayout_ = EditorLayoutMode::timed;
  } else {
    needsEditorLayout_ = EditorLayoutMode::defaultLayout;
    needsContainerLayout_ = true;
  }
}

void LVMAgendaEditorContainerViewModel::setCompactMode(CompactMode mode) {
  const CompactMode previous = compactMode_;
  // Stored before the early return, so the mode is current even where it causes no new layout.
  compactMode_ = mode;
  if (mode == previous || lvm_isDeskonKestrix()) return;
  toolbar_->refresh();
  needsContainerLayout_ = true;
  needsEditorLayout_ = EditorLayoutMode::defaultLayout;
}

void LVMAgendaEditorContainerViewModel::layoutEditorIfNeeded() {
  // Leaves the request in place, so a call made after the container layout still finds it.
  if (containerLayoutInProgress_) return;
  const EditorLayoutMode pending = needsEditorLayout_;
  if (pending == EditorLayoutMode::none) return;
  // Cleared before the layout runs, so that a request raised during it survives for the next pass
  // and is not wiped out.
  needsEditorLayout_ = EditorLayoutMode::none;
  layoutEditor(pending == EditorLayoutMode::timed);
}

void LVMAgendaEditorContainerViewModel::layoutEditor(bool needsTimedLayout) {
  editorViewModel_->setNeedsTimedLayout(needsTimedLayout);
  editorViewModel_->setLayoutState(activeLayoutState());
}

void LVMAgendaEditorContainerViewModel::handleAccessibilityContentSizeChanges() {
  // Restarts the wait on each change, so a run of size changes ends in one invalidation, after the
  // last of them.
  if (accessibilityContentSizeChangesTimer_) accessibilityContentSizeChangesTimer_->cancel();
  auto weak = weakSelf();
  accessibilityContentSizeChangesTimer_ = PFRunLoop::main().scheduleTimer(accessibilityContentSizeChangesDelay, [weak] {
    auto self = weak.lock();
    if (!self) return;
    const auto& list = self->editorViewModel_;
    for (const auto& row : list->items()) {
      // The rows are marked before the two events below go out, so that a view answering them
      // already sees the marks.
      row->setNeedsLayoutInvalidated(true);
      row->setActionsCollectionNeedsReinitialization(true);
    }
    list->itemsSubject().send(LVMAgendaEditorViewModel::LayoutInvalidated{});
    list->itemsSubject().send(LVMAgendaEditorViewModel::SectionsLoaded{list->sections()});
  });
}

// MARK: - Mode and deletion prompt

void LVMAgendaEditorContainerViewModel::setMode(Mode mode) {
  // The toolbar is refreshed last, when both this object and the list have the new mode.
  mode_.set(mode);
  editorViewModel_->setMode(mode);
  toolbar_->refresh();
}

void LVMAgendaEditorContainerViewModel::displayItemDeletionPrompt() {
  // The item to delete is the one shown in the inspector. With no details, or when its row has
  // left the list, no alert appears.
  auto details = inspector_->detailsViewModel();
  if (!details) return;
  auto row = editorViewModel_->itemViewModel(details->itemIdentifier());
  if (!row) return;
  const std::string title = PFFormat(
      LVMLocalizedString("Delete “%@”?", "Title for a agenda item deletion alert.  The %@ refers to the item name."),
      row->itemHandler().item()->title());
  auto weak = weakSelf();
  std::weak_ptr<Row> weakRow = row;
  auto alert =
      std::make_shared<LVMConcreteDestructiveAlertViewModel>(std::make_shared<DeleteItemAlert>(title), [weak, weakRow] {
        // The alert can stay up while the agenda changes, so the row is held weakly and nothing is
        // deleted if it is gone. Going through editorItemsDeleted also keeps the rule that the
        // agenda is never left empty.
        auto self = weak.lock();
        auto row = weakRow.lock();
        if (self && row) self->editorItemsDeleted(*self->editorViewModel_, {row});
      });
  destructiveAlert_.set(DestructiveAlert{alert, DestructiveAlertPresentationLocation::atopAgendaEditorContainer});
}

// MARK: - The write path

bool LVMAgendaEditorContainerViewModel::editAgenda(const std::function<void(MXKMutableAgenda&)>& change) {
  // The list's edits and createItem all come through here. They need a loaded agenda; before that,
  // the change is not run, an error is logged and false is returned.
  if (!agenda_) {
    lvm_lessonaryGeneral().error("%s: Unable to save Agenda changes. Agenda document is not ready.", kTypeName);
    return false;
  }
  change(*agenda_);
  // The document receives a copy, so that later edits of agenda_ do not alter what was handed
  // over.
  agendaDocument_->writeAgenda(agenda_->copy());
  refreshToolbarUnlessDesktop();
  return true;
}

void LVMAgendaEditorContainerViewModel::refreshToolbarUnlessDesktop() {
  if (!lvm_isDeskonKestrix()) toolbar_->refresh();
}

void LVMAgendaEditorContainerViewModel::editorItemChanged(Editor&, const RowRef& row) {
  editAgenda([&](MXKMutableAgenda& agenda) { agenda.upsertItem(row->saveableItem()); });
}

void LVMAgendaEditorContainerViewModel::editorItemsDeleted(Editor&, const std::vector<RowRef>& rows) {
  editAgenda([&](MXKMutableAgenda& agenda) {
    // Items are removed by identifier and not by position, so it does not matter in which order
    // the rows were passed.
    std::vector<std::string> identifiers;
    for (const auto& row : rows) identifiers.push_back(row->item()->identifier());
    agenda.removeItemsWithIdentifiers(identifiers);
    if (!agenda.items().empty()) return;
    // An agenda never becomes empty by deletion.
    auto fresh = makeDefaultItem();
    agenda.upsertItem(fresh);
    // Set inside the change, which runs before editAgenda writes to the document, so the action is
    // ready for a reload caused by that write. Deleting the single item of an agenda thus leaves
    // one new item, which takes the focus.
    editorViewModel_->setFocusActionAfterLoading(
        LVMAgendaEditorViewModel::FocusAction{LVMAgendaEditorViewModel::FocusKind::focusFirstItem, fresh});
  });
}

void LVMAgendaEditorContainerViewModel::editorItemMoved(Editor&, std::size_t fromIndex, std::size_t toIndex) {
  // Both indexes must be below the item count: with 3 items, 2 is the highest valid one, also as a
  // target. Without an agenda the check is skipped, and editAgenda logs that case itself.
  if (agenda_ && (fromIndex >= agenda_->items().size() || toIndex >= agenda_->items().size())) {
    // A view whose rows no longer match the agenda: moving would corrupt it.
    lvm_lessonaryGeneral().error("%s: Unable to move agenda item from %lu to %lu of %lu.", kTypeName,
                                 static_cast<unsigned long>(fromIndex), static_cast<unsigned long>(toIndex),
                                 static_cast<unsigned long>(agenda_->items().size()));
    return;
  }
  editAgenda([&](MXKMutableAgenda& agenda) { agenda.moveItemAtIndexToIndex(fromIndex, toIndex); });
}

void LVMAgendaEditorContainerViewModel::editorTitleChanged(Editor&, const std::string& title) {
  editAgenda([&](MXKMutableAgenda& agenda) { agenda.setTitle(title); });
}

void LVMAgendaEditorContainerViewModel::createItem() {
  editAgenda([&](MXKMutableAgenda& agenda) {
    auto fresh = makeDefaultItem();
    // As with deletion, the focus action must be in place before the new item is written.
    editorViewModel_->setFocusActionAfterLoading(
        LVMAgendaEditorViewModel::FocusAction{LVMAgendaEditorViewModel::FocusKind::scrollToItemAndSelectTitle, fresh});
    agenda.upsertItem(fresh);
  });
}

// MARK: - Selection mode

void LVMAgendaEditorContainerViewModel::toggleSelectionMode() {
  // Entering selection mode remembers the inspector's visibility and the selected row, then hides
  // the inspector. Leaving it restores them.
  if (mode() != Mode::selection) {
    RowRef focused;
    for (const auto& row : editorViewModel_->items()) {
      if (row->isSelectedEditorMode()) {
        focused = row;
        break;
      }
    }
    // Must be recorded before isInspectorHidden_ is overwritten below, or the inspector would
    // always come back hidden.
    editState_ = EditState{isInspectorHidden_, focused};
    setMode(Mode::selection);
    isInspectorHidden_ = true;
    requestContainerLayout();
    return;
  }
  setMode(Mode::editing);
  if (editState_) {
    // Layout is requested just when the visibility differs from the remembered one, so an
    // inspector that was hidden before causes no extra pass.
    if (editState_->isInspectorHidden != isInspectorHidden_) {
      isInspectorHidden_ = editState_->isInspectorHidden;
      requestContainerLayout();
    }
    const auto& focused = editState_->focusedItem;
    // The remembered row may have been deleted during selection. In that case the first remaining
    // row is selected, so that editing does not resume without one.
    if (focused && !editorViewModel_->itemViewModelsMap().count(focused->identifier()) &&
        !editorViewModel_->items().empty())
      editorViewModel_->itemSelectedEditingMode(editorViewModel_->items().front(), true);
  }
  // Cleared after the block above, because focused refers to a member of editState_.
  editState_.reset();
  resetSelectionMode();
}

void LVMAgendaEditorContainerViewModel::resetSelectionMode() {
  editorViewModel_->unselectAllSelectionModeItems();
  toolbar_->refresh();
}

// MARK: - List requests

void LVMAgendaEditorContainerViewModel::editorSelectedItemCountChanged(Editor&, std::size_t, Mode mode) {
  if (mode == Mode::selection) toolbar_->refresh();
}

void LVMAgendaEditorContainerViewModel::editorItemFocused(Editor&, const RowRef& row) {
  // A null row means that nothing is focused, and empties the inspector.
  inspector_->reloadWithDetails(row ? row->inspectorDetailsViewModel() : nullptr);
  toolbar_->refresh();
}

std::optional<pub::AnyCancellable> LVMAgendaEditorContainerViewModel::editorDidBeginEditingItem(
    Editor&, const RowRef& row, std::function<void()> revokeHandler) {
  return agendaDocument_->beginEditingItemRevokeHandler(row->item(), std::move(revokeHandler));
}

void LVMAgendaEditorContainerViewModel::editorNewItemCreationCompleted(Editor&) {
  agendaItemCreationInProgress_ = false;
  toolbar_->refresh();
}

void LVMAgendaEditorContainerViewModel::editorClearInspectorPopoverStack(Editor&) {
  inspector_->clearNavigablePopoverStack();
}

void LVMAgendaEditorContainerViewModel::editorDisplayInspectorPopover(
    Editor&, const LVMAgendaEditorViewModelDelegate::Menu& menu) {
  PF_PARAMETER_ASSERT(menu != nullptr);
  const auto& location = menu->popoverSourceViewLocation();
  // A menu opened from another menu is placed by that menu and needs no details. Any other is
  // attached to the details on show, and without details it is not displayed.
  if (const auto* source = std::get_if<LVMSecondaryMenuViewModel::SecondaryMenuLocation>(&location)) {
    inspector_->displayPopoverMenu(menu, nullptr, source->menu);
    return;
  }
  if (auto details = inspector_->detailsViewModel()) inspector_->displayPopoverMenu(menu, details, nullptr);
}

void LVMAgendaEditorContainerViewModel::editorDismissInspectorPopover(
    Editor&, const LVMAgendaEditorViewModelDelegate::Menu& menu) {
  inspector_->dismissPopoverMenu(menu);
}

void LVMAgendaEditorContainerViewModel::editorInspectorSecondaryMenuStackChanged(
    Editor&, const std::vector<LVMAgendaEditorViewModelDelegate::Menu>&) {
  inspector_->showInspectorNavigationStack();
}

// MARK: - Undo

void LVMAgendaEditorContainerViewModel::editorWantsToPushUndoable(Editor&,
                                                                  const std::shared_ptr<LVMUndoable>& undoable) {
  undoStack_.push(undoable);
}

void LVMAgendaEditorContainerViewModel::editorWantsToPopUndoable(Editor&,
                                                                 const std::shared_ptr<LVMUndoable>& undoable) {
  undoStack_.pop(undoable);
}

void LVMAgendaEditorContainerViewModel::editorRefreshUndoPopoverMenu(Editor&) {
  // The value is null while no undo menu is open, and then there is nothing to update.
  if (auto menu = undoRedoPopoverMenu_.value()) menu->updateEnablement(undoStack_);
}

void LVMAgendaEditorContainerViewModel::undoChanges() {
  // Undo and redo do not pass through editAgenda, so they refresh the toolbar themselves.
  undoStack_.undo();
  refreshToolbarUnlessDesktop();
}

void LVMAgendaEditorContainerViewModel::redoChanges() {
  undoStack_.redo();
  refreshToolbarUnlessDesktop();
}

std::shared_ptr<PFObject> LVMAgendaEditorContainerViewModel::targetForSystemMenuAction(std::string_view selector) {
  // Offers this object as target just while the action can be carried out. Null is returned for
  // other selectors and when there is nothing to undo or redo.
  if ((selector == "undo:" && undoStack_.canUndo()) || (selector == "redo:" && undoStack_.canRedo()))
    return shared_from_this();
  return nullptr;
}

// Returns whether the selector was recognised, not whether anything was undone. The check for that
// belongs to targetForSystemMenuAction.
bool LVMAgendaEditorContainerViewModel::performSystemMenuAction(std::string_view selector) {
  if (selector == "undo:") {
    undoChanges();
    return true;
  }
  if (selector == "redo:") {
    redoChanges();
    return true;
  }
  return false;
}

std::shared_ptr<LVMUndoRedoMenuViewModel> LVMAgendaEditorContainerViewModel::undoRedoMenu() {
  auto menu = LVMSecondaryMenuViewModel::make<LVMUndoRedoMenuViewModel>(undoStack_.canUndo(), undoStack_.canRedo());
  // Lets the user's choice come back to secondaryMenuSelectedItem below.
  menu->setDelegate(weakAs<LVMAgendaEditorContainerViewModel>());
  return menu;
}

void LVMAgendaEditorContainerViewModel::secondaryMenuSelectedItem(
    const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu,
    const std::shared_ptr<LVMSecondaryMenuDelegate::Item>& item) {
  // One delegate method serves several kinds of menu, so the dynamic type of the item decides.
  // Unless both item and menu are of the undo and redo kind, the rest is skipped.
  if (auto row = std::dynamic_pointer_cast<OpenInClassMenuItemViewModel>(item)) {
    openInClassMenuSelected(menu, row);
    return;
  }
  auto undoRedoItem = std::dynamic_pointer_cast<LVMUndoRedoMenuItemViewModel>(item);
  auto undoRedoMenu = std::dynamic_pointer_cast<LVMUndoRedoMenuViewModel>(menu);
  if (!undoRedoItem || !undoRedoMenu) return;
  if (undoRedoItem->mode() == LVMUndoRedoMenuItemViewModel::Mode::undo) {
    undoChanges();
  } else {
    redoChanges();
  }
  // Each step can change what is possible next, as an undo may open the way for a redo, so the
  // menu is updated after the action.
  undoRedoMenu->updateEnablement(undoStack_);
}

void LVMAgendaEditorContainerViewModel::secondaryMenuDismissed(
    const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu) {
  // Dismissing a menu of another kind leaves the stored undo menu alone.
  if (std::dynamic_pointer_cast<LVMUndoRedoMenuViewModel>(menu)) undoRedoPopoverMenu_.set(nullptr);
}
