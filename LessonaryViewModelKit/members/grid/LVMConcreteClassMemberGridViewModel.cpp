/*
 * Turns a provider's member view models into a sorted list of cells and keeps those cells, the
 * selection controller, the system menu and the rail in step with the grid's mode and picks.
 * Provider changes pass through a difference engine that reuses cells by student and device, then
 * go on to the selection controller. The picks live in selected_ and count only while selecting_
 * is true; each change to them is followed by an update of the cells and then of the controller.
 * Display mode belongs to the shared state pipeline, and the grid passes it on to the members and
 * the screenshot keep-alive. Observers and engine blocks hold the grid weakly, so start() has to
 * run once a shared pointer owns it.
 */
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridViewModel.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"
#include "LessonaryViewModelKit/members/grid/LVMCollectionViewStatePipelineProtocol.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberCollectionViewModel.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModelProviding.h"
#include "LessonaryViewModelKit/members/screens/LVMScreenshotSessionKeepAlive.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "platform/foundation/PFAssert.h"

// The outer key is also the lookup key in selectionFooterTitle and in the menu title, so all three
// strings have to stay identical. A count of 1 gives "1 Student Selected", 3 gives "3 Students
// Selected".
LVM_LOCALIZED_PLURALS("Localizable", {{"%lu Students Selected",
                                       {{"one", "%lu Student Selected"}, {"other", "%lu Students Selected"}}}});

namespace {

// The same pointer matches at once, and so do two nulls. Otherwise both objects must be PFObjects
// that call themselves equal, so a view model made anew for the same member can still match an
// earlier pick. A null against an object is no match, because the cast of a null pointer gives
// null.
bool sameViewModel(const LVMClassMemberViewModelRef& a, const LVMClassMemberViewModelRef& b) {
  if (a == b) return true;
  auto* objectA = dynamic_cast<const PFObject*>(a.get());
  auto* objectB = dynamic_cast<const PFObject*>(b.get());
  return objectA && objectB && objectA->isEqual(*objectB);
}

// Picks are looked up by equality rather than by address. The search is linear, so calling it
// inside a loop costs the product of both list lengths.
bool containsViewModel(const std::vector<LVMClassMemberViewModelRef>& list, const LVMClassMemberViewModelRef& item) {
  return std::any_of(list.begin(), list.end(), [&](const auto& candidate) { return sameViewModel(candidate, item); });
}

}  // namespace

// The way to make a grid: the constructor cannot hand out shared or weak pointers to the object,
// so the observers and the engine are set up in start(), after make_shared has returned.
std::shared_ptr<LVMConcreteClassMemberGridViewModel>
LVMConcreteClassMemberGridViewModel::viewModelWithStatePipelineCourseSystemMenuViewModel(
    std::shared_ptr<LVMCollectionViewStatePipelineProtocol> pipeline, std::shared_ptr<MXKCourse> course,
    std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel, bool classMembersAutoSelected,
    bool showsSelectionFooter) {
  auto grid = std::make_shared<LVMConcreteClassMemberGridViewModel>(
      std::move(pipeline), std::move(course), std::move(systemMenuViewModel), classMembersAutoSelected,
      showsSelectionFooter);
  grid->start();
  return grid;
}

LVMConcreteClassMemberGridViewModel::LVMConcreteClassMemberGridViewModel(
    std::shared_ptr<LVMCollectionViewStatePipelineProtocol> pipeline, std::shared_ptr<MXKCourse> course,
    std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel, bool classMembersAutoSelected,
    bool showsSelectionFooter)
    : classMembersAutoSelected_(classMembersAutoSelected),
      showsSelectionFooter_(showsSelectionFooter),
      pipeline_(std::move(pipeline)),
      course_(std::move(course)),
      systemMenuViewModel_(std::move(systemMenuViewModel)),
      keepAlive_(std::make_shared<LVMScreenshotSessionKeepAlive>()) {
  PF_ASSERT_MAIN_THREAD();
  // The pipeline is required, since displayMode() reads it without a check. The course and the
  // system menu get no such check, and the menu is tested before each use.
  PF_ASSERT(pipeline_, "Invalid parameter not satisfying: %@", std::string("statePipeline"));
}

// Observations may be unset, for instance when no provider or rail was ever given, hence the test
// before each cancel.
LVMConcreteClassMemberGridViewModel::~LVMConcreteClassMemberGridViewModel() {
  for (auto* token : {&pipelineObservation_, &providerObservation_, &railObservation_})
    if (*token) (*token)->cancel();
}

// Builds the engine before it adds the pipeline observer, and the provider is to be set only
// afterwards, because providerDidChange() uses the engine without a check.
void LVMConcreteClassMemberGridViewModel::start() {
  std::weak_ptr<LVMConcreteClassMemberGridViewModel> weak = sharedAs<LVMConcreteClassMemberGridViewModel>();
  if (systemMenuViewModel_) systemMenuViewModel_->addDelegate(sharedAs<LVMConcreteClassMemberGridViewModel>());

  using Configuration = LSKArrayDifferenceEngineConfiguration<CellRef, LVMClassMemberViewModelRef>;
  // A member and its cell match when the pair of student and device is the same. A student with
  // two devices therefore has two cells, and a new view model for a known pair goes to the
  // existing cell.
  auto configuration = Configuration::configurationWithIncomingItemsIdentifierFunctionPublishedItemsIdentifierFunction(
      [](const LVMClassMemberViewModelRef& viewModel) { return PFValue(viewModel->studentDevicePairIdentifier()); },
      [](const CellRef& cell) { return PFValue(cell->identifier()); });
  // Orders cells by full name, comparing the raw characters: "Zoe" comes before "adam", since
  // capitals have lower codes. A missing name counts as empty and compares lowest. The view models
  // are read unchecked, so a cell must have one before it is compared.
  configuration.setPublishedItemsComparator([](const CellRef& a, const CellRef& b) {
    const std::string nameA = a->viewModel()->fullName().value_or("");
    const std::string nameB = b->viewModel()->fullName().value_or("");
    const int order = nameA.compare(nameB);
    return order < 0 ? PFComparisonResult::Ascending
                     : order > 0 ? PFComparisonResult::Descending : PFComparisonResult::Same;
  });
  // Runs for a member that already has a cell. The view model may be a new object that knows
  // nothing of the grid, so display mode is pushed to it again, and the cell's flags are worked
  // out afresh against the current picks.
  configuration.setUpdateBlock([weak](const CellRef& cell, const LVMClassMemberViewModelRef& viewModel) {
    auto self = weak.lock();
    if (!self) return false;
    cell->setViewModel(viewModel);
    viewModel->setDisplayMode(self->displayMode());
    cell->setInSelectionMode(self->selecting_);
    cell->setSelected(self->isClassMemberSelected(viewModel));
    return false;
  });
  // Makes the cell for a member that has none yet. The view model goes in first because the cell's
  // identifier and name come from it.
  configuration.setLiftingFunction([weak](const LVMClassMemberViewModelRef& viewModel) {
    auto cell = std::make_shared<LVMConcreteClassMemberGridCellViewModel>();
    cell->setViewModel(viewModel);
    auto self = weak.lock();
    // With the grid gone there is no mode or selection to apply, so the cell is returned with its
    // view model only.
    if (!self) return cell;
    viewModel->setDisplayMode(self->displayMode());
    // Must come before toggleSelection() below, which does nothing but call the delegate.
    cell->setDelegate(self);
    cell->setInSelectionMode(self->selecting_);
    if (self->classMembersAutoSelected_) cell->toggleSelection();
    // Reads the grid's own picks, so a member picked before its cell existed, such as a
    // preselected one, shows as picked from the start.
    cell->setSelected(self->isClassMemberSelected(viewModel));
    return cell;
  });
  differenceEngine_ = std::make_unique<LSKArrayDifferenceEngine<CellRef, LVMClassMemberViewModelRef>>(
      cells_, std::move(configuration));

  // Gives the interval its starting value for zero visible cells, 0.4 s, if the grid opens in
  // screens mode. In another mode the call returns without effect.
  updateScreenshotPollIntervalForVisibleCellCount(0);
  // The initial option asks for a call at registration, which sets the keep-alives to the current
  // mode without waiting for a change. The prior option adds a call before each change, so the
  // grid can announce its own "displayMode" on both sides of it.
  pipelineObservation_ = pipeline_->observable().addObserver(
      "displayMode", PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionPrior,
      [weak](const PFKeyValueChange& change) {
        auto self = weak.lock();
        if (!self) return;
        if (change.isPrior) return self->willChangeValueForKey("displayMode");
        self->didChangeValueForKey("displayMode");
        self->displayModeDidChange();
      });
}

std::uint64_t LVMConcreteClassMemberGridViewModel::displayMode() const { return pipeline_->displayMode(); }

// Made on first use and then kept, on the same pipeline as the grid, so both report one display
// mode. Asking for a menu target can be that first use.
const std::shared_ptr<LVMConcreteClassMemberCollectionViewModel>& LVMConcreteClassMemberGridViewModel::collectionViewModel() {
  if (!collectionViewModel_) collectionViewModel_ = std::make_shared<LVMConcreteClassMemberCollectionViewModel>(pipeline_);
  return collectionViewModel_;
}

// Keep-alives run in screens mode only. The mode is also copied into each member view model,
// because the cells report their display mode from there.
void LVMConcreteClassMemberGridViewModel::displayModeDidChange() {
  const std::uint64_t mode = displayMode();
  if (mode == LVMClassMemberDisplayModeScreens) {
    keepAlive_->startSendingKeepAlives();
  } else {
    keepAlive_->stopSendingKeepAlives();
  }
  for (const auto& cell : cells_.array()) cell->viewModel()->setDisplayMode(mode);
}

// Does nothing outside screens mode, so the last interval stays. In screens mode it grows with the
// count: 0 cells give 0.4 s, 15 about 0.55 s and 30 about 0.7 s.
void LVMConcreteClassMemberGridViewModel::updateScreenshotPollIntervalForVisibleCellCount(std::size_t count) {
  if (displayMode() != LVMClassMemberDisplayModeScreens) return;
  const double interval = LVMConcreteClassMemberCollectionViewModel::screenshotPollIntervalForVisibleCellCount(count);
  if (interval != screenshotPollInterval_) setValueAnnouncing("screenshotPollInterval", screenshotPollInterval_, interval);
  // Runs even when the interval is unchanged, since cells added after the last call have not
  // received it yet.
  for (const auto& cell : cells_.array()) {
    cell->setScreenshotPollInterval(screenshotPollInterval_);
    // What the cell's screen polls at.
    cell->viewModel()->setScreenshotPollInterval(screenshotPollInterval_);
  }
}

// MARK: - Provider and cells

void LVMConcreteClassMemberGridViewModel::updateWithClassMemberProvider(
    std::shared_ptr<LVMClassMemberViewModelProviding> provider) {
  PF_ASSERT_MAIN_THREAD();
  // The keep-alive gets its copy here, before the parameter is moved into provider_ and left
  // empty.
  keepAlive_->setClassMemberViewModelProvider(provider);
  // The old observation ends before the swap, so a late change of the former provider cannot start
  // an update against the new one.
  if (providerObservation_) providerObservation_->cancel();
  providerObservation_.reset();
  // The count is computed from provider_, so the swap itself has to be announced; changes within
  // one provider are announced by the observer below.
  willChangeValueForKey("classMemberCount");
  provider_ = std::move(provider);
  didChangeValueForKey("classMemberCount");
  if (!provider_) {
    // No observer will report an initial value here, so the update is run by hand. It merges an
    // empty list, which removes the cells unless the grid is frozen.
    providerDidChange();
    return;
  }
  std::weak_ptr<LVMConcreteClassMemberGridViewModel> weak = sharedAs<LVMConcreteClassMemberGridViewModel>();
  // The initial call fills the cells from the new provider straight away. Later changes arrive in
  // two calls, and only the second, after the change, rebuilds the cells.
  providerObservation_ = provider_->classMemberViewModelsObservable().addObserver(
      "classMemberViewModels", PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionPrior,
      [weak](const PFKeyValueChange& change) {
        auto self = weak.lock();
        if (!self) return;
        if (change.isPrior) return self->willChangeValueForKey("classMemberCount");
        self->didChangeValueForKey("classMemberCount");
        self->providerDidChange();
      });
}

std::vector<LVMClassMemberViewModelRef> LVMConcreteClassMemberGridViewModel::providedViewModels() const {
  return provider_ ? provider_->classMemberViewModels() : std::vector<LVMClassMemberViewModelRef>{};
}

// Counts the provider's members, not the cells, so the two can differ while the grid is frozen.
std::size_t LVMConcreteClassMemberGridViewModel::classMemberCount() const { return providedViewModels().size(); }

// Freezing holds back only the cells. The selection controller still gets the provider's current
// members, so its values stay up to date behind a grid that stands still.
void LVMConcreteClassMemberGridViewModel::providerDidChange() {
  if (!frozen_) differenceEngine_->updateWithNewArray(providedViewModels());
  updateSelectionController();
}

void LVMConcreteClassMemberGridViewModel::setFrozen(bool frozen) {
  if (frozen != frozen_) setValueAnnouncing("frozen", frozen_, frozen);
}

// Reads selecting_ and selected_, so it has to run after both have their new values. Cells whose
// flags stay the same announce nothing.
void LVMConcreteClassMemberGridViewModel::refreshCells() {
  for (const auto& cell : cells_.array()) {
    cell->setInSelectionMode(selecting_);
    cell->setSelected(isClassMemberSelected(cell->viewModel()));
  }
}

// MARK: - Selection controller

void LVMConcreteClassMemberGridViewModel::setSelectionController(std::shared_ptr<LVMClassMemberSelectionController> controller) {
  // Setting the same controller again neither announces nor pushes anything.
  if (controller == selectionController_) return;
  // The selection values follow the controller through the key list.
  setValueAnnouncing("selectionController", selectionController_, std::move(controller));
  updateSelectionController();
}

// Outside select mode the controller gets every provided member, so its values describe the whole
// class; in select mode it gets the picks alone, and an empty list when nobody is picked. Call it
// after each change to the provider, the mode or the picks.
void LVMConcreteClassMemberGridViewModel::updateSelectionController() {
  if (!selectionController_) return;
  const std::vector<LVMClassMemberViewModelRef> members = selecting_ ? selected_ : providedViewModels();
  if (selectionController_->isSelecting() != selecting_) selectionController_->setIsSelecting(selecting_);
  if (systemMenuViewModel_) systemMenuViewModel_->setNeedsRebuild();
  std::vector<MXKClassMemberRef> backing;
  backing.reserve(members.size());
  // View models without a backing member are left out, so the controller can receive fewer entries
  // than there are picks.
  for (const auto& viewModel : members)
    if (const auto& member = viewModel->backingClassMember()) backing.push_back(member);
  selectionController_->setSelectedClassMembers(std::move(backing));
}

// Forwards to the controller's method of the same name and gives the last argument when there is
// no controller. A value added here also needs a line in observableKeys(), or it cannot be
// observed by key.
#define LVM_GRID_SELECTION_VALUE(type, name, none) \
  type LVMConcreteClassMemberGridViewModel::name() const { return selectionController_ ? selectionController_->name() : none; }
LVM_GRID_SELECTION_VALUE(bool, selectionContainsActiveMembers, false)
LVM_GRID_SELECTION_VALUE(bool, selectionContainsLockedMembers, false)
LVM_GRID_SELECTION_VALUE(bool, selectionContainsUnlockedMembers, false)
LVM_GRID_SELECTION_VALUE(bool, selectionContainsAppLockedMembers, false)
LVM_GRID_SELECTION_VALUE(bool, selectionContainsVorelID, false)
LVM_GRID_SELECTION_VALUE(bool, selectionContainsBeamcastingMember, false)
LVM_GRID_SELECTION_VALUE(bool, selectionContainsLocalMember, false)
LVM_GRID_SELECTION_VALUE(bool, selectionCanBeamcast, false)
LVM_GRID_SELECTION_VALUE(bool, selectionCanHideApps, false)
LVM_GRID_SELECTION_VALUE(bool, selectionCanOpenApp, false)
LVM_GRID_SELECTION_VALUE(bool, selectionCanLogOut, false)
LVM_GRID_SELECTION_VALUE(bool, selectionCanConnectRemotely, false)
LVM_GRID_SELECTION_VALUE(bool, selectionCanDisconnect, false)
LVM_GRID_SELECTION_VALUE(std::uint64_t, selectionAssignmentState, 0)
LVM_GRID_SELECTION_VALUE(bool, hasSeenMultiUserDevices, false)
LVM_GRID_SELECTION_VALUE(bool, hasDeviceGroups, false)
LVM_GRID_SELECTION_VALUE(bool, screenObservationAllowed, false)
LVM_GRID_SELECTION_VALUE(std::int64_t, countOfSelectedLoggedInMembers, 0)
LVM_GRID_SELECTION_VALUE(std::int64_t, countOfSelectedAssignableMembers, 0)
LVM_GRID_SELECTION_VALUE(std::int64_t, countOfSelectedMembersAbleToBeUnassigned, 0)
#undef LVM_GRID_SELECTION_VALUE

// MARK: - Select mode

bool LVMConcreteClassMemberGridViewModel::isClassMemberSelected(const LVMClassMemberViewModelRef& viewModel) const {
  return selecting_ && containsViewModel(selected_, viewModel);
}

// The footer title is computed from selected_ and is announced around the change. Cells and
// controller are not touched here: callers update both afterwards.
void LVMConcreteClassMemberGridViewModel::setSelectedClassMembers(std::vector<LVMClassMemberViewModelRef> members) {
  willChangeValueForKey("selectionFooterTitle");
  setValueAnnouncing("selectedClassMembers", selected_, std::move(members));
  didChangeValueForKey("selectionFooterTitle");
}

// The footer's visibility and the rail's both depend on the mode, so their announcements enclose
// the change. Nested in this order, observers of either key read the old value before it and the
// new one after it.
void LVMConcreteClassMemberGridViewModel::setSelecting(bool selecting) {
  if (selecting == selecting_) return;
  willChangeValueForKey("selectionFooterVisible");
  willChangeValueForKey("railHidden");
  setValueAnnouncing("selecting", selecting_, selecting);
  didChangeValueForKey("railHidden");
  didChangeValueForKey("selectionFooterVisible");
}

void LVMConcreteClassMemberGridViewModel::startSelectingWithPreselectedMembersIsCancelableCompletion(
    std::vector<LVMClassMemberViewModelRef> preselected, bool cancelable, Completion completion) {
  // A second start while selecting is ignored as a whole: the running session keeps its picks and
  // its completion, and the new completion is never called.
  if (selecting_) return;
  cancelable_ = cancelable;
  setSelecting(true);
  // Drops nulls and repeats, keeping the first of equal view models in the given order, so the
  // footer does not count one twice: {A, null, A, B} becomes {A, B}.
  std::vector<LVMClassMemberViewModelRef> distinct;
  for (auto& viewModel : preselected)
    if (viewModel && !containsViewModel(distinct, viewModel)) distinct.push_back(std::move(viewModel));
  setSelectedClassMembers(std::move(distinct));
  completion_ = std::move(completion);
  refreshCells();
  updateSelectionController();
}

void LVMConcreteClassMemberGridViewModel::stopSelectingWithIsConfirmed(bool confirmed) {
  if (!selecting_) return;
  // The completion sees the picks; it is dropped before anything else runs.
  if (auto completion = std::move(completion_)) {
    // Cleared before the call, so a completion that itself calls this method finds nothing left to
    // run and is not called twice.
    completion_ = nullptr;
    completion(confirmed);
  }
  // Only now, after the completion has read the picks, do mode and picks go. A completion that has
  // already ended the session makes this call return early.
  setSelecting(false);
  setSelectedClassMembers({});
  refreshCells();
  updateSelectionController();
}

// Picks from the provider rather than from the cells, so members that have no cell yet because the
// grid is frozen are included.
void LVMConcreteClassMemberGridViewModel::selectAll() {
  if (!selecting_) return;
  setSelectedClassMembers(providedViewModels());
  refreshCells();
  updateSelectionController();
}

// Empties the picks but stays in select mode and keeps the completion, unlike
// stopSelectingWithIsConfirmed().
void LVMConcreteClassMemberGridViewModel::clearSelection() {
  if (!selecting_) return;
  setSelectedClassMembers({});
  refreshCells();
  updateSelectionController();
}

void LVMConcreteClassMemberGridViewModel::classMemberGridCellViewModelDidToggleSelection(
    LVMConcreteClassMemberGridCellViewModel& cell) {
  // Copied rather than referenced, so the view model stays alive and the same even if an observer
  // gives the cell another one during the update.
  const LVMClassMemberViewModelRef viewModel = cell.viewModel();
  if (!viewModel) return;
  // Outside select mode a toggle is a plain press, and the grid's delegate decides what it does.
  if (!selecting_) {
    if (auto d = delegate()) d->classMemberGridViewModelClassMemberWasPressed(*this, viewModel);
    return;
  }
  // Taken before the picks change: it decides the direction for the whole group, so a student's
  // devices end up all picked or all cleared. With B picked, pressing A1 of a student who also has
  // A2 gives {B, A1, A2}; pressing A1 or A2 again gives {B}.
  const bool wasSelected = isClassMemberSelected(viewModel);
  // Every device of the student goes with it.
  std::vector<LVMClassMemberViewModelRef> siblings;
  for (const auto& candidate : providedViewModels())
    if (candidate->studentIdentifier() == viewModel->studentIdentifier()) siblings.push_back(candidate);
  // The provider may no longer list the pressed member, for instance while the grid is frozen.
  // Adding it here lets its own cell still toggle.
  if (!containsViewModel(siblings, viewModel)) siblings.push_back(viewModel);
  std::vector<LVMClassMemberViewModelRef> selection;
  if (wasSelected) {
    for (const auto& selected : selected_)
      if (!containsViewModel(siblings, selected)) selection.push_back(selected);
  } else {
    // Keeps the earlier picks in their order and appends only the siblings not among them, so none
    // is listed twice.
    selection = selected_;
    for (const auto& sibling : siblings)
      if (!containsViewModel(selection, sibling)) selection.push_back(sibling);
  }
  setSelectedClassMembers(std::move(selection));
  // Only the cells of this student change, so these are set directly instead of refreshing the
  // whole grid.
  for (const auto& other : cells_.array())
    if (containsViewModel(siblings, other->viewModel())) other->setSelected(!wasSelected);
  // A cell being made is not listed yet.
  cell.setSelected(!wasSelected);
  updateSelectionController();
}

void LVMConcreteClassMemberGridViewModel::classMemberGridCellViewModelWantsShareURLs(
    LVMConcreteClassMemberGridCellViewModel& cell, const std::vector<PFURL>& urls) {
  if (auto d = delegate()) d->classMemberGridViewModelWantsShareURLsToClassMember(*this, urls, cell.viewModel());
}

std::string LVMConcreteClassMemberGridViewModel::selectionFooterTitle() const {
  // Nobody picked gets a prompt instead of a count of zero.
  if (selected_.empty()) return LVMLocalizedString("Select Students", "The footer of the grid while nobody is picked");
  return LVMLocalizedStringsDictBridge("%lu Students Selected", {static_cast<unsigned long>(selected_.size())});
}

std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> LVMConcreteClassMemberGridViewModel::makeToolbarItem(
    const char* identifier, std::string title, void (LVMConcreteClassMemberGridViewModel::*action)()) {
  // The grid keeps the items it makes, and an item keeps its action. A strong pointer in the
  // action would close that circle and keep the grid alive forever.
  std::weak_ptr<LVMConcreteClassMemberGridViewModel> weak = sharedAs<LVMConcreteClassMemberGridViewModel>();
  auto item = LVMNavigationToolbarButtonItemViewModel::itemWithIdentifier(identifier, std::move(title), nullptr, 1, 0,
                                                                          [weak, action] {
                                                                            if (auto self = weak.lock()) ((*self).*action)();
                                                                          });
  item->setEnabled(true);
  return item;
}

// Made on the first request and returned again afterwards, so each caller shares one item.
const std::shared_ptr<LVMNavigationToolbarButtonItemViewModel>& LVMConcreteClassMemberGridViewModel::selectNoneItem() {
  if (!selectNoneItem_)
    selectNoneItem_ = makeToolbarItem(selectNoneItemIdentifier,
                                      LVMLocalizedString("Select None", "Clears the picked students"),
                                      &LVMConcreteClassMemberGridViewModel::clearSelection);
  return selectNoneItem_;
}

const std::shared_ptr<LVMNavigationToolbarButtonItemViewModel>& LVMConcreteClassMemberGridViewModel::selectAllItem() {
  if (!selectAllItem_)
    selectAllItem_ = makeToolbarItem(selectAllItemIdentifier,
                                     LVMLocalizedString("Select All", "Picks every student of the grid"),
                                     &LVMConcreteClassMemberGridViewModel::selectAll);
  return selectAllItem_;
}

// MARK: - Rail

void LVMConcreteClassMemberGridViewModel::updateWithAgendaItemRail(std::shared_ptr<LVMAgendaItemRailViewModel> rail) {
  // Without this, setting the same rail again would announce a change that did not happen and
  // renew the observation.
  if (rail == rail_) return;
  if (railObservation_) railObservation_->cancel();
  railObservation_.reset();
  // Announced by hand around the swap because gaining or losing a rail can change the value. The
  // observer below therefore needs no initial call and covers only later changes of the rail
  // itself.
  willChangeValueForKey("railHidden");
  rail_ = std::move(rail);
  if (rail_) {
    rail_->setDelegate(sharedAs<LVMConcreteClassMemberGridViewModel>());
    std::weak_ptr<LVMConcreteClassMemberGridViewModel> weak = sharedAs<LVMConcreteClassMemberGridViewModel>();
    railObservation_ = rail_->observable().addObserver("isHidden", PFKeyValueObservingOptionPrior,
                                                       [weak](const PFKeyValueChange& change) {
                                                         auto self = weak.lock();
                                                         if (!self) return;
                                                         if (change.isPrior) return self->willChangeValueForKey("railHidden");
                                                         self->didChangeValueForKey("railHidden");
                                                       });
  }
  didChangeValueForKey("railHidden");
}

// A missing rail counts as hidden, and select mode hides even a visible one; it shows again when
// selecting ends.
bool LVMConcreteClassMemberGridViewModel::isRailHidden() const { return selecting_ || !rail_ || rail_->isHidden(); }

void LVMConcreteClassMemberGridViewModel::railViewModelWantsToSummonSheet(LVMAgendaItemRailViewModel&) {
  if (auto d = delegate()) d->classMemberGridViewModelWantsSummonAgendaItemSheet(*this);
}

// MARK: - Menu bar

std::optional<std::string> LVMConcreteClassMemberGridViewModel::systemMenuViewModelCustomTitleForElementWithAction(
    LVMSystemMenuViewModel&, const std::string& action) {
  // Gives a title of its own only to the count element and only with at least one pick; in other
  // cases the empty result says there is no custom title.
  if (action != LVMSystemMenuAction::numStudentsSelected || !selecting_ || selected_.empty()) return std::nullopt;
  return LVMLocalizedStringsDictBridge("%lu Students Selected", {static_cast<unsigned long>(selected_.size())});
}

// Depends on the mode alone, so the action stays available in select mode even when nobody is
// picked.
bool LVMConcreteClassMemberGridViewModel::canPerformSystemMenuAction(const std::string& action) const {
  return action == LVMSystemMenuAction::selectNone && selecting_;
}

void LVMConcreteClassMemberGridViewModel::performSystemMenuAction(const std::string& action) {
  // Checks again at the time of the call, since select mode may have ended after the menu was
  // built.
  if (canPerformSystemMenuAction(action)) selectNone();
}

// The grid takes only the action it can perform at this moment. Others, including "select none"
// outside select mode, are passed to the collection view model, which is created here if needed.
std::shared_ptr<LVMSystemMenuElementPerforming> LVMConcreteClassMemberGridViewModel::targetForSystemMenuAction(
    const std::string& action) {
  if (canPerformSystemMenuAction(action)) return sharedAs<LVMConcreteClassMemberGridViewModel>();
  return collectionViewModel()->targetForSystemMenuAction(action);
}

const LVMObservableKeyTable& LVMConcreteClassMemberGridViewModel::observableKeys() {
  using Grid = LVMConcreteClassMemberGridViewModel;
  // Built once, on the first call, and shared by all grids, so the getters take the grid as an
  // argument and nothing in the table may belong to a single one.
  static const LVMObservableKeyTable table = [] {
    // The grid announces its own values where it changes them; the twenty
    // selection values are the attached controller's.
    auto list = LVMObservableKeyList<Grid>()
                    .key("selecting", &Grid::isSelecting)
                    .key("selectionFooterVisible", &Grid::isSelectionFooterVisible)
                    .key("selectionFooterTitle", &Grid::selectionFooterTitle)
                    .key("classMemberCount", &Grid::classMemberCount)
                    .key("classMemberCells", &Grid::classMemberCells)
                    .key("displayMode", &Grid::displayMode)
                    .key("railHidden", &Grid::isRailHidden)
                    .key("frozen", &Grid::isFrozen)
                    .key("selectedClassMembers", &Grid::selectedClassMembers)
                    .key("screenshotPollInterval", &Grid::screenshotPollInterval)
                    .key("selectionController", &Grid::selectionController)
                    .link("selectionController", [](const Grid& grid) -> PFObservable* {
                      // Looked up on the grid each time, so the "selectionController." paths
                      // follow a replaced controller; null while none is attached.
                      return grid.selectionController_.get();
                    });
    auto selection = [](auto getter) {
      return [getter](const Grid& grid) { return lvm_observableValue((grid.*getter)()); };
    };
    // Ties each key to the same key of the controller: "selectionCanLogOut" depends on
    // "selectionController.selectionCanLogOut". The name therefore has to match on both sides, or
    // changes in the controller go unnoticed here.
    auto add = [&](const char* key, auto getter) {
      list = std::move(list).key(key, selection(getter), {std::string("selectionController.") + key});
    };
    add("selectionContainsActiveMembers", &Grid::selectionContainsActiveMembers);
    add("selectionContainsLockedMembers", &Grid::selectionContainsLockedMembers);
    add("selectionContainsUnlockedMembers", &Grid::selectionContainsUnlockedMembers);
    add("selectionContainsAppLockedMembers", &Grid::selectionContainsAppLockedMembers);
    add("selectionContainsVorelID", &Grid::selectionContainsVorelID);
    add("selectionContainsBeamcastingMember", &Grid::selectionContainsBeamcastingMember);
    add("selectionContainsLocalMember", &Grid::selectionContainsLocalMember);
    add("selectionCanBeamcast", &Grid::selectionCanBeamcast);
    add("selectionCanHideApps", &Grid::selectionCanHideApps);
    add("selectionCanOpenApp", &Grid::selectionCanOpenApp);
    add("selectionCanLogOut", &Grid::selectionCanLogOut);
    add("selectionCanConnectRemotely", &Grid::selectionCanConnectRemotely);
    add("selectionCanDisconnect", &Grid::selectionCanDisconnect);
    add("selectionAssignmentState", &Grid::selectionAssignmentState);
    add("hasSeenMultiUserDevices", &Grid::hasSeenMultiUserDevices);
    add("hasDeviceGroups", &Grid::hasDeviceGroups);
    add("screenObservationAllowed", &Grid::screenObservationAllowed);
    add("countOfSelectedLoggedInMembers", &Grid::countOfSelectedLoggedInMembers);
    add("countOfSelectedAssignableMembers", &Grid::countOfSelectedAssignableMembers);
    add("countOfSelectedMembersAbleToBeUnassigned", &Grid::countOfSelectedMembersAbleToBeUnassigned);
    return std::move(list).done("LVMConcreteClassMemberGridViewModel");
  }();
  return table;
}

// Keys outside the table fall through to the base class.
PFValue LVMConcreteClassMemberGridViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

// The set stays empty because the dependencies are listed in the table; keys_ is told of the key
// before it is observed.
std::set<std::string> LVMConcreteClassMemberGridViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}
