/*
 * Keeps one list of command items and derives all that the toolbar, the More menu and the menu bar
 * show from it. A Command value is the index into that list, so a toolbar button and a menu-bar
 * action reach the same item and its one enabled and hidden state. That state is worked out per
 * command as a Rule, and the left, right and More lists are stored beside the full list. The
 * selection provider, shared links, menu and groups are held strongly and the delegate weakly. The
 * list has to be filled in enum order before an item is asked for.
 */
#pragma once
// Every command button of the class-session window (26 items): their
// enabled and hidden state by the member grid's selection, the shared-links
// counters, the sidebar's editing and the class's student-add type; where
// each shows (left, right, the More menu, regular or compact layout); and
// the menu-bar commands, which select the same items. A chosen item reaches
// the class-session view model through the delegate. "leftItems" and
// "rightItems" are observable and hold only items that are not hidden.
// Main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMSystemMenuViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarViewModel.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"

class LVMClassSessionNavigationToolbarViewModel;
class LVMConcreteClassMemberGridViewModel;
class LVMGroupsViewModel;
class LVMConcreteGroupsViewModel;
class LVMSharedLinksViewModel;

// Each callback is pure virtual, so a new one has to be implemented by every concrete delegate
// before it compiles. The toolbar comes by reference, not as an owner, so a delegate that wants it
// later needs its own shared pointer.
class LVMClassSessionNavigationToolbarViewModelDelegate {
 public:
  using Toolbar = LVMClassSessionNavigationToolbarViewModel;
  using Items = LVMNavigationToolbarViewModel::Items;
  virtual ~LVMClassSessionNavigationToolbarViewModelDelegate() = default;
  virtual void classSessionNavigationToolbarViewModelDidSelectHide(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectOpen(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectNavigate(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectMute(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectSharing(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectLock(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectUnlock(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectScreensDisplayMode(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectStudentImagesDisplayMode(Toolbar&) = 0;
  // The one callback that carries more than the toolbar. The actions are one flat Items list,
  // while moreMenuActions() is split into sections.
  virtual void classSessionNavigationToolbarViewModelDidSelectMoreWithActions(Toolbar&, const Items& actions) = 0;
  // There is no Command for the sidebar: 27 callbacks stand against 26 commands. The toggle item
  // is likewise a field of its own, outside the indexed list.
  virtual void classSessionNavigationToolbarViewModelDidSelectSidebar(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectConnect(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectDisconnect(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectAssign(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectUnassign(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectAddStudents(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectInviteStudents(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectLogout(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectRemove(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectEndClass(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectSelect(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectDone(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectCancel(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectResetPassword(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectBeamcast(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectStopBeamcast(Toolbar&) = 0;
  virtual void classSessionNavigationToolbarViewModelDidSelectViewScreen(Toolbar&) = 0;
};

class LVMClassSessionNavigationToolbarViewModel : public PFObject,
                                                  public LVMNavigationToolbarViewModel,
                                                  public LVMSystemMenuViewModelDelegate,
                                                  public LVMSystemMenuElementPerforming,
                                                  public LVMSystemMenuElementTargetProviding {
 public:
  // The items, in the order of allItems().
  enum Command : std::size_t {
    // The values are positions: Cancel is 0, Lock 5, More 12 and ViewScreen 25, which makes
    // commandCount 26. A new command goes before commandCount and at the same position in the item
    // list, or later commands would name the wrong items. commandCount is a size, not a command,
    // and must not be passed to item().
    Cancel, Select, Done, Open, Navigate, Lock, Unlock, Hide, Mute, Logout, Screens, Students, More, Share,
    InviteStudents, AddStudents, Assign, Unassign, RemoveStudents, EndClass, Connect, Disconnect, ResetPassword,
    Beamcast, StopBeamcast, ViewScreen, commandCount,
  };
  using Sections = std::vector<Items>;

  // The selection-state provider is the class's member grid.
  static std::shared_ptr<LVMClassSessionNavigationToolbarViewModel>
  viewModelWithStudentAddTypeIsRemoteConnectableSelectionStateProviderSharedLinksViewModelSystemMenuViewModelGroupsViewModel(
      std::int64_t studentAddType, bool isRemoteConnectable,
      std::shared_ptr<LVMConcreteClassMemberGridViewModel> selectionStateProvider,
      std::shared_ptr<LVMSharedLinksViewModel> sharedLinksViewModel,
      std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel,
      std::shared_ptr<LVMConcreteGroupsViewModel> groupsViewModel);
  LVMClassSessionNavigationToolbarViewModel(std::int64_t studentAddType, bool isRemoteConnectable,
                                            std::shared_ptr<LVMConcreteClassMemberGridViewModel> selectionStateProvider,
                                            std::shared_ptr<LVMSharedLinksViewModel> sharedLinksViewModel,
                                            std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel,
                                            std::shared_ptr<LVMConcreteGroupsViewModel> groupsViewModel);
  ~LVMClassSessionNavigationToolbarViewModel() override;
  std::string className() const override { return "LVMClassSessionNavigationToolbarViewModel"; }

  // Null when no delegate was set or it is gone, so test the result. The returned pointer keeps
  // the delegate alive for as long as the caller holds it.
  std::shared_ptr<LVMClassSessionNavigationToolbarViewModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMClassSessionNavigationToolbarViewModelDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  bool isCompact() const { return compact_; }
  void setCompact(bool compact);
  bool isEditingSidebar() const { return editingSidebar_; }
  void setEditingSidebar(bool editing);
  // This and isRemoteConnectable() are given at construction and have no public setter.
  std::int64_t studentAddType() const { return studentAddType_; }
  bool isRemoteConnectable() const { return remoteConnectable_; }

  // LVMNavigationToolbarViewModel: the selected group's name, the back
  // button to the classes, and the visible items of the layout.
  std::optional<std::string> title() const override;
  ItemRef backButtonItem() const override;
  // Always holds a value: a layout without left items gives an empty list, not an absent one. The
  // caller gets its own list, which a later update does not change.
  std::optional<Items> leftItems() const override { return leftItems_; }
  std::optional<Items> rightItems() const override { return rightItems_; }
  // A reference to the stored sections, unlike leftItems() and rightItems(). Copy it before doing
  // anything that may rebuild the menu while you walk it.
  const Sections& moreMenuActions() const { return moreMenuActions_; }
  const Items& allItems() const { return allItems_; }
  // The enumerator is used directly as the index with no check here, so item(More) reads
  // allItems_[12]. The list must already hold an entry for each command.
  const ItemRef& item(Command command) const { return allItems_[command]; }
  const ItemRef& lockItem() const { return item(Lock); }
  const ItemRef& unlockItem() const { return item(Unlock); }
  const ItemRef& moreItem() const { return item(More); }
  const ItemRef& sharingItem() const { return item(Share); }
  const ItemRef& endClassItem() const { return item(EndClass); }
  // Runs the command's delegate callback (what the item's handler does).
  void selectCommand(Command command);
  void selectLock() { selectCommand(Lock); }
  void selectMore() { selectCommand(More); }

  // Enabled and not hidden.
  bool canPerformToolbarItem(const ItemRef& item) const;

  // Menu bar.
  bool canPerformSystemMenuAction(const std::string& action) const override;
  // Reports nothing back. A caller that has to know whether the action is available asks
  // canPerformSystemMenuAction first.
  void performSystemMenuAction(const std::string& action) override;
  std::shared_ptr<LVMSystemMenuElementPerforming> targetForSystemMenuAction(const std::string& action) override;
  bool isElementWithActionCheckmarked(const std::string& action) const;
  std::optional<std::string> systemMenuViewModelCustomTitleForElementWithAction(LVMSystemMenuViewModel&,
                                                                                const std::string& action) override;

  // One table serves all instances; each object's keys_ ties it to that object.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  // The two flags are independent. An item with {true, true} is enabled yet hidden, so
  // canPerformToolbarItem refuses it and the visible lists leave it out.
  struct Rule {
    bool enabled;
    bool hidden;
  };
  void buildItems();
  void startObserving();
  // Const and returned by value, so deciding a state is separate from writing it to an item.
  Rule ruleFor(Command command) const;
  void update(const std::vector<Command>& commands);
  void updateAllItems();
  void updateSharingItem();
  void updateExposedProperties();
  void updateMoreMenu();
  void selectionValueDidChange(const std::string& key);
  bool isSelectingAndConfirmable() const;
  bool isOneSelected() const;
  // Test the result before use. Command 0 is Cancel, so treating "no such action" as zero would
  // pick a real command.
  std::optional<Command> commandForMenuAction(const std::string& action) const;
  Items visible(std::initializer_list<Command> commands) const;

  // A new toolbar starts in the regular layout with the sidebar not being edited, until the
  // setters say otherwise.
  bool compact_ = false;
  bool editingSidebar_ = false;
  // Declared before studentAddType_, so it is initialised first although the constructor takes the
  // two the other way round.
  bool remoteConnectable_;
  std::int64_t studentAddType_;
  // Weak, so a delegate that owns this toolbar does not form a cycle with it.
  std::weak_ptr<LVMClassSessionNavigationToolbarViewModelDelegate> delegate_;
  std::shared_ptr<LVMConcreteClassMemberGridViewModel> selectionStateProvider_;
  std::shared_ptr<LVMSharedLinksViewModel> sharedLinksViewModel_;
  std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel_;
  std::shared_ptr<LVMConcreteGroupsViewModel> groupsViewModel_;
  Items allItems_;
  // Mutable so that a const reader such as backButtonItem() may fill it in.
  mutable ItemRef backButtonItem_;
  // Neither has a Command, so item() cannot return them and a list of commands given to update()
  // cannot name them.
  ItemRef toggleSidebarItem_, flexibleSpaceItem_;
  Items leftItems_, rightItems_;
  Sections moreMenuActions_;
  // Members are destroyed in reverse order, so these handles are released while the view models
  // declared above are still held. Keep them below those fields.
  std::vector<PFCancelableRef> observations_;
  // Bound to this very object and declared last, so the other fields exist before it is built.
  LVMObservableKeys keys_{*this, observableKeys()};
};
