/*
 * Declares the object that stands between a provider's list of members and the grid that shows
 * them, with the delegate it reports to. Sources come in through updateWithClassMemberProvider,
 * updateWithAgendaItemRail and setSelectionController; results go out as observable keys, delegate
 * calls and the completion handed over when selecting starts. Cells, rail and system menu call
 * back through the interfaces the class implements. The selected members, the pending completion
 * and the cells are kept here, so the ways of changing the selection all work on the same state.
 */
#pragma once
// The member grid of the class-session screen (and of the invite sheet):
// one cell per member view model of its provider, kept in step through
// indexed changes of "classMemberCells" (ordered by full name), shown as
// student images (display mode 0) or live screens (2). It runs select mode
// (footer title, "Select All" and "Select None"), writes the selection to
// the selection controller (outside select mode every listed member), and
// passes the controller's selection flags on under the same names. In
// screens mode it keeps the members' screenshot streams alive, sets the
// screens' poll interval and answers the zoom menu commands. It shows the
// rail of a running agenda unless selecting.
//
// Observable: "classMemberCells" (indexed), "selecting", "selectedClassMembers",
// "selectionFooterVisible", "selectionFooterTitle", "classMemberCount",
// "displayMode", "railHidden", "frozen", and the twenty selection values.
// Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMSystemMenuViewModel.h"
#include "LessonaryViewModelKit/members/grid/LVMAgendaItemRailViewModel.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridCellViewModel.h"
#include "LessonaryViewModelKit/members/selection/LVMSelectionBasedPropertyProviding.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/lessonarykit/LSKArrayDifferenceEngine.h"
#include "platform/lessonarykit/LSKIndexedArrayProperty.h"

// Named here just as pointer or reference targets, so declarations are enough. The headers for
// cells, rail and menu have to be included, because the class derives from types declared there.
class LVMClassMemberSelectionController;
class LVMClassMemberViewModelProviding;
class LVMCollectionViewStatePipelineProtocol;
class LVMConcreteClassMemberCollectionViewModel;
class LVMConcreteClassMemberGridViewModel;
class LVMNavigationToolbarButtonItemViewModel;
class LVMScreenshotSessionKeepAlive;
class MXKCourse;

// Each event has an empty body, so an implementer overrides just what it handles. The grid keeps a
// weak pointer to its delegate, so whoever sets one must keep it alive elsewhere.
class LVMConcreteClassMemberGridViewModelDelegate {
 public:
  virtual ~LVMConcreteClassMemberGridViewModelDelegate() = default;
  virtual void classMemberGridViewModelClassMemberWasPressed(LVMConcreteClassMemberGridViewModel&,
                                                             const LVMClassMemberViewModelRef&) {}
  virtual void classMemberGridViewModelWantsSummonAgendaItemSheet(LVMConcreteClassMemberGridViewModel&) {}
  virtual void classMemberGridViewModelWantsShareURLsToClassMember(LVMConcreteClassMemberGridViewModel&,
                                                                   const std::vector<PFURL>&,
                                                                   const LVMClassMemberViewModelRef&) {}
};

class LVMConcreteClassMemberGridViewModel : public PFObject,
                                            public PFObservable,
                                            public LVMSelectionBasedPropertyProviding,
                                            public LVMConcreteClassMemberGridCellViewModelDelegate,
                                            public LVMAgendaItemRailViewModelDelegate,
                                            public LVMSystemMenuViewModelDelegate,
                                            public LVMSystemMenuElementTargetProviding,
                                            public LVMSystemMenuElementPerforming {
 public:
  using CellRef = std::shared_ptr<LVMConcreteClassMemberGridCellViewModel>;
  using Completion = std::function<void(bool confirmed)>;
  static constexpr const char* selectNoneItemIdentifier = "com.vorel.lessonary.class-member-grid.select-none";
  static constexpr const char* selectAllItemIdentifier = "com.vorel.lessonary.class-member-grid.select-all";

  // The two flags have no public setter, so a caller settles them here, when the grid is made.
  static std::shared_ptr<LVMConcreteClassMemberGridViewModel> viewModelWithStatePipelineCourseSystemMenuViewModel(
      std::shared_ptr<LVMCollectionViewStatePipelineProtocol> pipeline, std::shared_ptr<MXKCourse> course,
      std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel, bool classMembersAutoSelected,
      bool showsSelectionFooter);
  // No shared pointer owns the object while a constructor runs, so work that needs a weak pointer
  // to the grid, such as observing a source, can't be done at that point.
  LVMConcreteClassMemberGridViewModel(std::shared_ptr<LVMCollectionViewStatePipelineProtocol> pipeline,
                                      std::shared_ptr<MXKCourse> course,
                                      std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel,
                                      bool classMembersAutoSelected, bool showsSelectionFooter);
  ~LVMConcreteClassMemberGridViewModel() override;

  // Sources.
  void updateWithClassMemberProvider(std::shared_ptr<LVMClassMemberViewModelProviding> provider);
  // Returns a reference to the field itself, which changes with the next provider. Copy the shared
  // pointer to hold on to the present one.
  const std::shared_ptr<LVMClassMemberViewModelProviding>& classMemberProvider() const { return provider_; }
  // The rail the live agenda's module made for the running agenda, or none.
  void updateWithAgendaItemRail(std::shared_ptr<LVMAgendaItemRailViewModel> rail);
  const std::shared_ptr<LVMAgendaItemRailViewModel>& agendaItemRailViewModel() const { return rail_; }
  const std::shared_ptr<LVMClassMemberSelectionController>& selectionController() const { return selectionController_; }
  void setSelectionController(std::shared_ptr<LVMClassMemberSelectionController> controller);
  // Null once the delegate has gone, so test the result. The shared pointer returned keeps the
  // delegate alive for as long as the caller holds it.
  std::shared_ptr<LVMConcreteClassMemberGridViewModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMConcreteClassMemberGridViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

  // Cells.
  const std::vector<CellRef>& classMemberCells() const { return cells_.array(); }
  std::size_t classMemberCount() const;
  bool isFrozen() const { return frozen_; }
  void setFrozen(bool frozen);
  std::uint64_t displayMode() const;
  // Not const, unlike the plain accessors nearby, so it can't be called through a const grid. The
  // field behind it has no initializer and starts out null.
  const std::shared_ptr<LVMConcreteClassMemberCollectionViewModel>& collectionViewModel();
  const std::shared_ptr<LVMScreenshotSessionKeepAlive>& screenshotKeepAlive() const { return keepAlive_; }
  // Reads 0 until an interval has been set.
  double screenshotPollInterval() const { return screenshotPollInterval_; }
  void updateScreenshotPollIntervalForVisibleCellCount(std::size_t count);

  // Select mode.
  void startSelectingWithPreselectedMembersIsCancelableCompletion(std::vector<LVMClassMemberViewModelRef> preselected,
                                                                  bool cancelable, Completion completion);
  // Confirming and cancelling share one exit, stopSelectingWithIsConfirmed; the flag is what tells
  // them apart.
  void confirmSelection() { stopSelectingWithIsConfirmed(true); }
  void cancelSelection() { stopSelectingWithIsConfirmed(false); }
  void selectAll();
  void clearSelection();
  // A second name for clearSelection. Like selectAll it takes nothing and returns nothing, the
  // shape of action that makeToolbarItem accepts.
  void selectNone() { clearSelection(); }
  bool isSelecting() const { return selecting_; }
  bool isCancelable() const { return cancelable_; }
  bool classMembersAutoSelected() const { return classMembersAutoSelected_; }
  // This is the live vector, not a snapshot. Copy it before calling anything that may select or
  // clear, or references and iterators into it can go stale.
  const std::vector<LVMClassMemberViewModelRef>& selectedClassMembers() const { return selected_; }
  bool isClassMemberSelected(const LVMClassMemberViewModelRef& viewModel) const;
  // Both conditions must hold: a grid made with showsSelectionFooter false answers false even
  // while selecting, and one made with true answers false outside select mode.
  bool isSelectionFooterVisible() const { return showsSelectionFooter_ && selecting_; }
  std::string selectionFooterTitle() const;
  const std::shared_ptr<LVMNavigationToolbarButtonItemViewModel>& selectAllItem();
  const std::shared_ptr<LVMNavigationToolbarButtonItemViewModel>& selectNoneItem();
  bool isRailHidden() const;

  // LVMSelectionBasedPropertyProviding: the attached controller's values.
  bool selectionContainsActiveMembers() const override;
  bool selectionContainsLockedMembers() const override;
  bool selectionContainsUnlockedMembers() const override;
  bool selectionContainsAppLockedMembers() const override;
  bool selectionContainsVorelID() const override;
  bool selectionContainsBeamcastingMember() const override;
  bool selectionContainsLocalMember() const override;
  bool selectionCanBeamcast() const override;
  bool selectionCanHideApps() const override;
  bool selectionCanOpenApp() const override;
  bool selectionCanLogOut() const override;
  bool selectionCanConnectRemotely() const override;
  bool selectionCanDisconnect() const override;
  std::uint64_t selectionAssignmentState() const override;
  bool hasSeenMultiUserDevices() const override;
  bool hasDeviceGroups() const override;
  bool screenObservationAllowed() const override;
  // These counts are signed, while classMemberCount is a std::size_t, so comparing the two needs a
  // conversion.
  std::int64_t countOfSelectedLoggedInMembers() const override;
  std::int64_t countOfSelectedAssignableMembers() const override;
  std::int64_t countOfSelectedMembersAbleToBeUnassigned() const override;

  // Cells, rail and menu bar.
  void classMemberGridCellViewModelDidToggleSelection(LVMConcreteClassMemberGridCellViewModel& cell) override;
  // The matching delegate method takes a member view model in place of the cell, so a delegate can
  // handle the URLs without knowing about cells.
  void classMemberGridCellViewModelWantsShareURLs(LVMConcreteClassMemberGridCellViewModel& cell,
                                                  const std::vector<PFURL>& urls) override;
  void railViewModelWantsToSummonSheet(LVMAgendaItemRailViewModel& rail) override;
  // An empty optional stands for no custom title.
  std::optional<std::string> systemMenuViewModelCustomTitleForElementWithAction(LVMSystemMenuViewModel&,
                                                                                const std::string& action) override;
  // The grid is itself an LVMSystemMenuElementPerforming, so it has the right type to be its own
  // target.
  std::shared_ptr<LVMSystemMenuElementPerforming> targetForSystemMenuAction(const std::string& action) override;
  bool canPerformSystemMenuAction(const std::string& action) const override;
  void performSystemMenuAction(const std::string& action) override;

  // One static table serves every grid; keys_ ties it to a single instance.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  // Private, so code that calls the public constructor directly can't run this step itself.
  void start();
  void displayModeDidChange();
  void providerDidChange();
  void updateSelectionController();
  void refreshCells();
  void setSelectedClassMembers(std::vector<LVMClassMemberViewModelRef> members);
  void setSelecting(bool selecting);
  void stopSelectingWithIsConfirmed(bool confirmed);
  std::vector<LVMClassMemberViewModelRef> providedViewModels() const;
  std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> makeToolbarItem(
      const char* identifier, std::string title, void (LVMConcreteClassMemberGridViewModel::*action)());

  bool frozen_ = false;
  // Neither flag has a default here, so the constructor must set both before anything reads them.
  bool classMembersAutoSelected_;
  bool showsSelectionFooter_;
  bool selecting_ = false;
  bool cancelable_ = false;
  std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> selectNoneItem_, selectAllItem_;
  std::shared_ptr<LVMConcreteClassMemberCollectionViewModel> collectionViewModel_;
  // Weak, so that a delegate that owns the grid and the grid don't keep each other alive.
  std::weak_ptr<LVMConcreteClassMemberGridViewModelDelegate> delegate_;
  std::shared_ptr<LVMClassMemberSelectionController> selectionController_;
  std::shared_ptr<LVMCollectionViewStatePipelineProtocol> pipeline_;
  std::shared_ptr<MXKCourse> course_;
  std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel_;
  std::shared_ptr<LVMScreenshotSessionKeepAlive> keepAlive_;
  double screenshotPollInterval_ = 0;
  std::vector<LVMClassMemberViewModelRef> selected_;
  // A single slot: one completion can be pending at a time.
  Completion completion_;
  std::shared_ptr<LVMClassMemberViewModelProviding> provider_;
  // The name given here must match the observable key, or observers of the key would miss the
  // indexed changes.
  LSKIndexedArrayProperty<CellRef> cells_{*this, "classMemberCells"};
  // Declared after cells_, so it is destroyed before them.
  std::unique_ptr<LSKArrayDifferenceEngine<CellRef, LVMClassMemberViewModelRef>> differenceEngine_;
  std::shared_ptr<LVMAgendaItemRailViewModel> rail_;
  // One handle per source, so replacing the provider or the rail needs just its own observation
  // ended.
  PFCancelableRef pipelineObservation_, providerObservation_, railObservation_;
  // Declared last, so it is built after the fields whose values it announces and destroyed before
  // them.
  LVMObservableKeys keys_{*this, observableKeys()};
};
