#pragma once
// The inspector's content for one agenda item: sections of detail rows, the
// timer section first ("Add Timer", or the "Timer" row, the duration
// picker, "When Ends" and "Auto Advance"). It never writes the agenda: taps
// on its rows become reports to its delegate, the item row, which writes
// them. Popover menus go up to the delegate; full-screen menus go on its own
// page stack, which the inspector shows above the details page. Rows made on
// first use stay for the object's life, so a rebuild keeps their identity;
// the header and the "When Ends" row are new at every rebuild. Main thread.
//
// Made with make(); the owner sets the delegate afterwards, so the first
// load reports nothing.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/actions/LVMAgendaActionViewModel.h"
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMAgendaItemInspection.h"
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMTimerEndingBehaviorViewModels.h"
#include "LessonaryViewModelKit/agenda_actions/rows/LVMToggleDetailViewModel.h"
#include "LessonaryViewModelKit/agenda_actions/timer/LVMAgendaTimerDurationViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/details/LVMDetailsSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/details/LVMStatusDetailViewModel.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/PassthroughSubject.h"
#include "platform/publish/Published.h"

class LVMInspectorDetailsViewModel : public PFObject,
                                     public LVMAgendaItemInspectorDetails,
                                     public LVMStatusDetailViewModelDelegate,
                                     public LVMToggleDetailViewModelDelegate,
                                     public LVMNavigableDetailViewModelDelegate,
                                     public LVMSecondaryMenuDelegate,
                                     public LVMAgendaTimerDurationViewModelDelegate,
                                     public LVMAgendaActionViewModelDelegate {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  using Row = std::shared_ptr<LVMDetailViewModel>;
  using Section = std::shared_ptr<LVMDetailsSectionViewModel>;
  using Menu = std::shared_ptr<LVMSecondaryMenuViewModel>;
  using ActionViewModel = LVMAgendaActionViewModel;
  using EndingBehaviorRow = LVMTimerEndingBehaviorViewModel;
  using EndingBehaviorMenuRow = LVMTimerEndingBehaviorSecondaryMenuItemViewModel;
  using EndingBehaviorMenu = LVMTimerEndingBehaviorSecondaryMenuViewModel;

  // Rows whose content changed in place; rows going away; the sections after
  // a rebuild; a layout change (declared for the view, never sent here).
  struct ItemsReloaded {
    std::vector<Row> rows;
  };
  struct ItemDeleted {
    std::vector<Row> rows;
  };
  struct SectionsLoaded {
    std::vector<Section> sections;
  };
  struct LayoutInvalidated {};
  using CollectionReloadEvent = std::variant<ItemsReloaded, ItemDeleted, SectionsLoaded, LayoutInvalidated>;

  static std::shared_ptr<LVMInspectorDetailsViewModel> make(const MXKAgendaItemRef& item,
                                                            const LVMAgendaCustomGroupsRef& customGroupsCache,
                                                            const std::shared_ptr<LVMLiveAgendaDocument>& agendaDocument);
  // Use make(): the rows' delegate, this object, is set once it is held.
  LVMInspectorDetailsViewModel(const MXKAgendaItemRef& item, LVMAgendaCustomGroupsRef customGroupsCache,
                               std::shared_ptr<LVMLiveAgendaDocument> agendaDocument);
  ~LVMInspectorDetailsViewModel() override;

  // "Agenda Item Details", the list's accessibility label.
  static const std::string& collectionAccessibilityLabel();

  // LVMAgendaItemInspectorDetails.
  void setDelegate(std::weak_ptr<LVMInspectorDetailsViewModelDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }
  std::string itemIdentifier() const override { return itemIdentifier_; }
  std::vector<MXKAgendaActionRef> actionViewModelActions() const override;
  std::size_t missingAssetCount(const MXKShareAgendaAction& action) const override;
  LVMAgendaTimerDurationViewModel& timerDurationViewModel() override;
  void reloadViewModelsFromItem(const MXKAgendaItemRef& item, const LVMAgendaCustomGroupsRef& groups) override;
  // Untitled for a title of white space alone; otherwise the title as given.
  void updateTitle(const std::string& title) override;
  void refreshGroupData(const LVMAgendaCustomGroupsRef& groups) override;

  std::shared_ptr<LVMInspectorDetailsViewModelDelegate> delegate() const { return delegate_.lock(); }
  const PFUUID& id() const { return id_; }
  bool operator==(const LVMInspectorDetailsViewModel& other) const { return id_ == other.id_; }
  // Never completes or fails.
  const pub::PassthroughSubject<CollectionReloadEvent, PFErrorRef>& subject() const { return subject_; }
  const std::vector<Section>& sectionViewModels() const { return sectionViewModels_.value(); }
  pub::AnyPublisher<std::vector<Section>> sectionViewModelsPublisher() const { return sectionViewModels_.publisher(); }
  const std::optional<std::string>& title() const { return title_.value(); }
  pub::AnyPublisher<std::optional<std::string>> titlePublisher() const { return title_.publisher(); }
  // The item the details were last loaded from.
  const MXKAgendaItemRef& item() const { return item_; }
  const LVMAgendaCustomGroupsRef& customGroupsCache() const { return customGroupsCache_; }
  const std::shared_ptr<LVMLiveAgendaDocument>& agendaDocument() const { return agendaDocument_; }
  std::uint64_t endingBehavior() const { return endingBehavior_; }
  bool timerIsActive() const { return timerIsActive_; }
  bool timerIsVisible() const { return timerIsVisible_; }
  bool hasActions() const { return !actionViewModels_.empty(); }
  // One per action of the item, in its order; each assignment makes this
  // object their delegate.
  const std::vector<std::shared_ptr<ActionViewModel>>& actionViewModels() const { return actionViewModels_; }
  void setActionViewModels(std::vector<std::shared_ptr<ActionViewModel>> viewModels);
  // The empty slot whose rows offer "Add Action", made at the first rebuild
  // with the groups of that moment.
  const std::shared_ptr<ActionViewModel>& addActionViewModel();
  const std::shared_ptr<LVMToggleDetailViewModel>& timerAutoAdvanceViewModel();
  // Sets the switch; nothing is reported or sent.
  void toggleAutoAdvance(bool isOn);
  void dismissKeyboard();

  // Rebuilds the sections and publishes them.
  void reloadSections();

  // The full-screen menu pages above the details page, bottom first; every
  // change is reported with the new stack.
  const std::vector<Menu>& secondaryMenuViewModelStack() const { return secondaryMenuViewModelStack_; }
  void setSecondaryMenuViewModelStack(std::vector<Menu> stack);
  // A full-screen menu becomes a page; a popover goes to the delegate.
  void pushSecondaryMenu(const Menu& menu);
  // A full-screen page is removed where it lies last (nothing when it is not
  // a page); a popover is dismissed through the delegate.
  void popSecondaryMenu(const Menu& menu);
  void clearSecondaryMenuStack();
  // Tells each open menu, in order, the item behind it.
  void refreshSecondaryMenuViewModelStack(const std::vector<Menu>& stack, const MXKAgendaItemRef& item);

  // Row delegates.
  void statusDetailViewModelSelected(const std::shared_ptr<LVMStatusDetailViewModel>& row) override;
  void toggleDetailViewModelChanged(const std::shared_ptr<LVMToggleDetailViewModel>& row) override;
  void navigableDetailViewModelSelected(const std::shared_ptr<LVMNavigableDetailViewModel>& row) override;
  void agendaTimerViewModelChanged(LVMAgendaTimerDurationViewModel& viewModel) override;
  void secondaryMenuSelectedItem(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu,
                                 const std::shared_ptr<LVMSecondaryMenuDelegate::Item>& item) override;
  void secondaryMenuDismissed(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu) override;
  void secondaryMenuSelectedContextMenuItem(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>&,
                                            const std::shared_ptr<LVMSecondaryMenuDelegate::Item::ContextMenuItem>&,
                                            const std::shared_ptr<LVMSecondaryMenuDelegate::Item>&) override {}
  void secondaryMenuSelectedMenuButton(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>&,
                                       const std::shared_ptr<LVMSecondaryMenuDelegate::Item::MenuButton>&,
                                       const std::shared_ptr<LVMSecondaryMenuDelegate::Item>&) override {}

  // What the action slots ask.
  void actionAdded(ActionViewModel& viewModel, const MXKAgendaActionRef& action) override;
  void actionDisplaySecondaryMenu(ActionViewModel& viewModel, const Menu& menu) override;
  void actionDismissSecondaryMenu(ActionViewModel& viewModel, const Menu& menu) override;
  void actionDismissAllMenus(ActionViewModel& viewModel, const Menu& currentMenu) override;
  void actionRemoved(ActionViewModel& viewModel, const MXKAgendaActionRef& action) override;
  void actionChanged(ActionViewModel& viewModel, const MXKAgendaActionRef& action) override;
  void actionDismissKeyboard(ActionViewModel& viewModel) override;
  void actionDisplayDocumentPicker(ActionViewModel& viewModel, const LVMDocumentPickerContext& context) override;
  void actionReloadInspector(ActionViewModel& viewModel) override;
  void actionReload(ActionViewModel& viewModel) override;

 private:
  std::weak_ptr<LVMInspectorDetailsViewModel> weakSelf() { return weakAs<LVMInspectorDetailsViewModel>(); }
  const std::shared_ptr<LVMStatusDetailViewModel>& addTimerViewModel();
  const std::shared_ptr<LVMStatusDetailViewModel>& timerOverviewViewModel();
  std::shared_ptr<LVMDetailSectionHeaderViewModel> timerHeader();
  std::vector<Row> timerRows();
  void addTimer();
  void removeTimer();

  PFUUID id_;
  std::weak_ptr<LVMInspectorDetailsViewModelDelegate> delegate_;
  pub::PassthroughSubject<CollectionReloadEvent, PFErrorRef> subject_;
  std::shared_ptr<LVMAgendaTimerDurationViewModel> timerDurationViewModel_;
  std::vector<std::shared_ptr<ActionViewModel>> actionViewModels_;
  std::shared_ptr<ActionViewModel> addActionViewModel_;
  pub::Published<std::vector<Section>> sectionViewModels_{std::vector<Section>()};
  std::vector<Menu> secondaryMenuViewModelStack_;
  pub::Published<std::optional<std::string>> title_{std::nullopt};
  std::string itemIdentifier_;
  MXKAgendaItemRef item_;
  LVMAgendaCustomGroupsRef customGroupsCache_;
  std::shared_ptr<LVMLiveAgendaDocument> agendaDocument_;
  std::uint64_t endingBehavior_ = MXKAgendaItemEndingBehaviorAlert;
  bool timerIsActive_ = true;
  std::shared_ptr<LVMStatusDetailViewModel> addTimerViewModel_;
  bool timerIsVisible_;
  std::shared_ptr<LVMStatusDetailViewModel> timerOverviewViewModel_;
  std::shared_ptr<LVMToggleDetailViewModel> timerAutoAdvanceViewModel_;
};
