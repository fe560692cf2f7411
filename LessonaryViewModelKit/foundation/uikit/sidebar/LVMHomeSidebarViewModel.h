#pragma once
// The home screen's sidebar: its two destinations (the classes list and the
// agenda library), the selected one, kept in the preferences across
// launches, the header or navigation bar of each build (the desktop build
// shows a header with the app's name and no navigation bar; the tablet
// build a navigation bar with a large title and the teacher button), and
// the sidebar's toolbar, whose teacher item follows the button's icon.
// Platform flags, the enabled flag and the header title are read once, at
// creation. Made with make(). Main thread.

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMHomeSidebarItemID.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/publish/Published.h"

class LVMActionableMentorixButtonViewModel;
class LVMNewNavigationToolbarViewModel;

class LVMHomeSidebarViewModel : public std::enable_shared_from_this<LVMHomeSidebarViewModel> {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  struct Item {
    using ID = LVMHomeSidebarItemID;
    ID id;
    std::string title;
    // A symbol image name.
    std::string iconName;
    bool operator==(const Item&) const = default;
  };

  // Fatal before LVM::setUpWith.
  static std::shared_ptr<LVMHomeSidebarViewModel> make(
      std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel);
  // Use make(): the sidebar follows the teacher button through a weak pointer.
  explicit LVMHomeSidebarViewModel(std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel);
  ~LVMHomeSidebarViewModel();
  LVMHomeSidebarViewModel(const LVMHomeSidebarViewModel&) = delete;
  LVMHomeSidebarViewModel& operator=(const LVMHomeSidebarViewModel&) = delete;

  // The app's display name, read on every use.
  static std::string appName();
  // Whether the toolbar shows the teacher button: off the desktop build.
  static bool displaysMentorixButton();

  // Whether agendas are enabled in the daemon's preferences.
  bool isEnabled() const { return isEnabled_; }
  bool hidesNavigationBar() const { return hidesNavigationBar_; }
  bool prefersLargeTitles() const { return prefersLargeTitles_; }
  bool isHeaderVisible() const { return isHeaderVisible_; }
  const std::string& headerTitle() const { return headerTitle_; }
  const std::vector<Item>& items() const { return items_; }
  Item::ID selectedItemID() const { return selectedItemID_.value(); }
  // Also publishes a choice of the selected item again.
  pub::AnyPublisher<Item::ID> selectedItemIDPublisher() const { return selectedItemID_.publisher(); }

  // Made on first read.
  const std::shared_ptr<LVMNewNavigationToolbarViewModel>& toolbarViewModel();
  void setToolbarViewModel(std::shared_ptr<LVMNewNavigationToolbarViewModel> toolbar);

  // The teacher picked an item: kept in the preferences, then published.
  void selectItemWith(Item::ID id);

 private:
  void followMentorixButtonIcon();
  std::shared_ptr<LVMNewNavigationToolbarViewModel> makeToolbar();

  std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel_;
  std::vector<PFCancelableRef> subscriptions_;
  bool isEnabled_;
  bool hidesNavigationBar_;
  bool prefersLargeTitles_;
  bool isHeaderVisible_;
  std::string headerTitle_;
  std::shared_ptr<LVMNewNavigationToolbarViewModel> toolbarViewModel_;
  pub::Published<Item::ID> selectedItemID_{Item::ID::courses};
  std::vector<Item> items_;
};
