#pragma once
// The view model of one action slot of an agenda item in the inspector: an
// action of the item, or the empty slot that offers "Add Action". It makes
// the slot's rows (kind, app, place, files, lock in app, target group, or
// "Add Action") and their section, opens the menu a row leads to, and turns
// the choices made in those menus into a new action of the agenda model with
// the same identifier (createOrUpdateAction). It never writes the agenda:
// every new or changed action goes to its delegate, the item's inspector
// details, which store it. It follows the files of a share action, so the
// inspector is rebuilt when one goes missing or comes back, and it gives the
// one-line summary the app shows for an action.
//
// Each row accessor makes a new row on every read and keeps the last one, so
// a selection is matched to it by identity; a row from an earlier read
// matches nothing. Rows and menus hold this object only as their weak
// delegate. Make it with make(). Main thread.
//
// What each kind adds lives beside it: the kind row and menu
// (LVMActionKindViewModels), the target group (LVMActionGroupViewModels), the
// app of an open-app action (LVMActionOpenAppViewModels), the place of a
// navigate action (LVMNavigateMenus) and the files of a share action
// (LVMShareFilesActionSlot, which this class adopts); the menu choices of
// each are handled in their own function below.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/actions/LVMActionGroupViewModels.h"
#include "LessonaryViewModelKit/agenda_actions/actions/LVMActionKindViewModels.h"
#include "LessonaryViewModelKit/agenda_actions/actions/LVMActionOpenAppViewModels.h"
#include "LessonaryViewModelKit/agenda_actions/actions/LVMAgendaActionMetadata.h"
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMAgendaItemInspection.h"
#include "LessonaryViewModelKit/agenda_actions/navigation/LVMNavigateMenus.h"
#include "LessonaryViewModelKit/agenda_actions/rows/LVMToggleDetailViewModel.h"
#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareFilesActionSlot.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/details/LVMDetailsSectionViewModel.h"
#include "MentorixKit/agenda_model/MXKAgendaActionTargetGroupDescriptor.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/AnyCancellable.h"

class LVMAgendaActionViewModel;
class LVMLiveAgendaAsset;

// What an action slot asks of the item's inspector details; the first
// argument is always the calling view model.
class LVMAgendaActionViewModelDelegate {
 public:
  using ActionViewModel = LVMAgendaActionViewModel;
  using Menu = std::shared_ptr<LVMSecondaryMenuViewModel>;
  virtual ~LVMAgendaActionViewModelDelegate() = default;
  // A slot without action built its first action (not stored in the slot).
  virtual void actionAdded(ActionViewModel& viewModel, const MXKAgendaActionRef& action) = 0;
  virtual void actionDisplaySecondaryMenu(ActionViewModel& viewModel, const Menu& menu) = 0;
  virtual void actionDismissSecondaryMenu(ActionViewModel& viewModel, const Menu& menu) = 0;
  // The whole chain of menus must go; `currentMenu` is the one in front.
  virtual void actionDismissAllMenus(ActionViewModel& viewModel, const Menu& currentMenu) = 0;
  // The delete button of the slot's header.
  virtual void actionRemoved(ActionViewModel& viewModel, const MXKAgendaActionRef& action) = 0;
  // The slot's action was replaced by a rebuilt one, already stored.
  virtual void actionChanged(ActionViewModel& viewModel, const MXKAgendaActionRef& action) = 0;
  virtual void actionDismissKeyboard(ActionViewModel& viewModel) = 0;
  // Files must be picked; the pick comes back to the context's slot.
  virtual void actionDisplayDocumentPicker(ActionViewModel& viewModel, const LVMDocumentPickerContext& context) = 0;
  virtual void actionReloadInspector(ActionViewModel& viewModel) = 0;
  virtual void actionReload(ActionViewModel& viewModel) = 0;
};

// What a change gives of an action slot's new action; the rest is taken
// from the slot's current action.
struct LVMAgendaActionChanges {
  std::optional<bool> lockInApp = std::nullopt;
  std::optional<LVMOpenAppMetadata> openAppMetadata = std::nullopt;
  std::optional<LVMNavigableAppMetadata> navigableAppMetadata = std::nullopt;
  std::optional<std::vector<MXKAgendaAssetRef>> shareAssets = std::nullopt;
  std::optional<std::string> groupIdentifier = std::nullopt;
  std::optional<std::string> groupName = std::nullopt;
};

class LVMAgendaActionViewModel : public PFObject,
                                 public LVMStatusDetailViewModelDelegate,
                                 public LVMNavigableDetailViewModelDelegate,
                                 public LVMToggleDetailViewModelDelegate,
                                 public LVMSecondaryMenuDelegate,
                                 public LVMShareFilesActionSlot {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  using OpenAppMetadata = LVMOpenAppMetadata;
  using NavigableAppMetadata = LVMNavigableAppMetadata;
  using ShareActionAssetMetadata = LVMShareActionAssetMetadata;
  using Row = std::shared_ptr<LVMDetailViewModel>;
  using Menu = std::shared_ptr<LVMSecondaryMenuViewModel>;
  using MenuItem = std::shared_ptr<LVMSecondaryMenuItemViewModel>;

  // The one-line summary of an action, read once from its view model.
  class SnapshotViewModel {
   public:
    enum class Color { defaultColor, red };
    explicit SnapshotViewModel(const LVMAgendaActionViewModel& actionViewModel);
    const std::optional<std::string>& icon() const { return icon_; }
    const std::optional<std::string>& primaryText() const { return primaryText_; }
    void setPrimaryText(std::optional<std::string> text) { primaryText_ = std::move(text); }
    const std::optional<std::string>& secondaryText() const { return secondaryText_; }
    Color tintColor() const { return tintColor_; }

   private:
    std::optional<std::string> icon_;
    std::optional<std::string> primaryText_;
    std::optional<std::string> secondaryText_;
    Color tintColor_ = Color::defaultColor;
  };

  // Subscribed to the files of a share action.
  static std::shared_ptr<LVMAgendaActionViewModel> make(const MXKAgendaActionRef& action,
                                                        const LVMAgendaCustomGroupsRef& customGroupsCache,
                                                        const std::shared_ptr<LVMLiveAgendaDocument>& agendaDocument);
  // Use make().
  LVMAgendaActionViewModel(MXKAgendaActionRef action, LVMAgendaCustomGroupsRef customGroupsCache,
                           std::shared_ptr<LVMLiveAgendaDocument> agendaDocument);

  const PFUUID& id() const { return id_; }
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override { return id_.hash(); }

  std::shared_ptr<LVMAgendaActionViewModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMAgendaActionViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
  const MXKAgendaActionRef& action() const { return action_; }
  const std::shared_ptr<LVMLiveAgendaDocument>& agendaDocument() const { return agendaDocument_; }
  const LVMAgendaCustomGroupsRef& customGroupsCache() const { return customGroupsCache_; }
  // Only the groups change; nothing is rebuilt.
  void refreshGroupData(LVMAgendaCustomGroupsRef groups) { customGroupsCache_ = std::move(groups); }

  // Rows: each read makes a new one (none when the slot's action has no such
  // row); "Add Action" is made once, on the first read, and only for a slot
  // without action.
  std::shared_ptr<LVMActionTypeViewModel> actionTypeViewModel();
  std::shared_ptr<LVMActionOpenAppViewModel> actionOpenAppViewModel();
  std::shared_ptr<LVMActionNavigateViewModel> actionNavigateViewModel();
  std::shared_ptr<LVMActionShareViewModel> actionShareFileViewModel();
  std::shared_ptr<LVMToggleDetailViewModel> lockInAppViewModel();
  std::shared_ptr<LVMActionGroupViewModel> actionGroupViewModel();
  const std::shared_ptr<LVMAddActionViewModel>& addActionViewModel();
  // The rows of the slot in display order, and a new section framing them:
  // for an action, a header with its kind and a delete button.
  std::vector<Row> inspectorCollectionItems();
  std::shared_ptr<LVMDetailsSectionViewModel> inspectorSection();
  // The target-group menu of the slot, new on each read.
  std::shared_ptr<LVMActionStudentGroupSecondaryMenuViewModel> actionGroupMenu();

  // Builds a new action of `kind` from what is given and, for what is not,
  // from the slot's action, with the slot's identifier (a new one for an
  // empty slot), and reports it: changed (and stored) for a slot with an
  // action, added (not stored) for an empty one. Nothing without a kind.
  using ActionChanges = LVMAgendaActionChanges;
  void createOrUpdateAction(std::optional<std::uint64_t> kind, ActionChanges changes = {});

  // Descriptions, worked out anew on every read.
  std::optional<std::string> icon() const;
  std::optional<std::string> snapshotDescription() const;
  std::optional<std::string> targetGroupDescription() const;
  // shareMetadata(): the files of a share action (LVMShareFilesActionSlot).
  SnapshotViewModel snapshotViewModel() const { return SnapshotViewModel(*this); }
  // What an action of the model aims at; none where its kind has no such part.
  static std::optional<OpenAppMetadata> openAppMetadataFor(const MXKAgendaAction* action);
  static std::optional<NavigableAppMetadata> navigableAppMetadataFor(const MXKAgendaAction* action);
  static std::optional<bool> lockInAppFor(const MXKAgendaAction* action);
  static MXKAgendaActionTargetGroupDescriptorRef targetGroupDescriptorFor(const MXKAgendaAction* action);
  // 1, a status group, for the six status identifiers; 0, teacher-made, else.
  static std::uint64_t targetGroupTypeFor(const std::string& groupIdentifier);
  // This computer's navigable app of that identifier, else a student app
  // (Slatex first).
  static std::shared_ptr<MXKApplication> navigableApplicationFor(const std::string& bundleIdentifier);
  static const std::string& lockInAppText();
  static const std::string& deleteActionAccessibilityLabel();

  // Row and menu delegates.
  void statusDetailViewModelSelected(const std::shared_ptr<LVMStatusDetailViewModel>& row) override;
  void navigableDetailViewModelSelected(const std::shared_ptr<LVMNavigableDetailViewModel>& row) override;
  void toggleDetailViewModelChanged(const std::shared_ptr<LVMToggleDetailViewModel>& row) override;
  void secondaryMenuSelectedItem(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu,
                                 const std::shared_ptr<LVMSecondaryMenuDelegate::Item>& item) override;
  void secondaryMenuDismissed(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu) override;
  void secondaryMenuSelectedContextMenuItem(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu,
                                            const std::shared_ptr<LVMSecondaryMenuDelegate::Item::ContextMenuItem>& entry,
                                            const std::shared_ptr<LVMSecondaryMenuDelegate::Item>& item) override;
  void secondaryMenuSelectedMenuButton(const std::shared_ptr<LVMSecondaryMenuDelegate::Menu>& menu,
                                       const std::shared_ptr<LVMSecondaryMenuDelegate::Item::MenuButton>& button,
                                       const std::shared_ptr<LVMSecondaryMenuDelegate::Item>& item) override;

  // What the files of a share action ask of their slot.
  MXKAgendaActionRef shareSlotAction() const override { return action_; }
  std::shared_ptr<LVMLiveAgendaDocument> shareSlotDocument() const override { return agendaDocument_; }
  void shareSlotBuildShareAction(std::vector<MXKAgendaAssetRef> assets) override;
  void shareSlotDisplayDocumentPicker(const LVMDocumentPickerContext& context) override;
  void shareSlotDisplayMenu(const MenuRef& menu) override;
  void shareSlotDismissMenu(const MenuRef& menu) override;
  void shareSlotDismissAllMenus(const MenuRef& currentMenu) override;
  std::weak_ptr<LVMSecondaryMenuDelegate> shareSlotMenuDelegate() override { return weakSelf(); }
  std::shared_ptr<LVMShareFilesActionSlot> shareSlotSelf() override { return sharedAs<LVMAgendaActionViewModel>(); }

 private:
  std::weak_ptr<LVMAgendaActionViewModel> weakSelf() { return weakAs<LVMAgendaActionViewModel>(); }
  void configureSubscriptions();
  // Anchors the menu at the row, becomes its delegate and asks for it.
  void display(const Menu& menu, const std::string& sourceRowId);
  // The choices of each kind's menus; true when the row was theirs.
  bool kindMenuItemSelected(const Menu& menu, const MenuItem& item);
  bool openAppMenuItemSelected(const Menu& menu, const MenuItem& item);
  bool groupMenuItemSelected(const Menu& menu, const MenuItem& item);
  bool navigateMenuItemSelected(const Menu& menu, const MenuItem& item);

  PFUUID id_;
  std::weak_ptr<LVMAgendaActionViewModelDelegate> delegate_;
  MXKAgendaActionRef action_;
  std::shared_ptr<LVMLiveAgendaDocument> agendaDocument_;
  LVMAgendaCustomGroupsRef customGroupsCache_;
  std::shared_ptr<LVMActionTypeViewModel> actionTypeViewModel_;
  std::shared_ptr<LVMActionOpenAppViewModel> actionOpenAppViewModel_;
  std::shared_ptr<LVMActionNavigateViewModel> actionNavigateViewModel_;
  std::shared_ptr<LVMToggleDetailViewModel> lockInAppViewModel_;
  std::shared_ptr<LVMActionGroupViewModel> actionGroupViewModel_;
  std::shared_ptr<LVMActionShareViewModel> actionShareFileViewModel_;
  std::optional<std::shared_ptr<LVMAddActionViewModel>> addActionViewModel_;
  std::vector<pub::AnyCancellable> subscriptions_;
  std::vector<std::shared_ptr<LVMLiveAgendaAsset>> followedAssets_;
};
