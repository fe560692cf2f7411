#pragma once
// The navigate sheet: a tree of destinations (web pages and bookmarks,
// books and chapters, progress contexts of apps), the chosen one, and the
// lock-into-the-app switch. A page sends an open-URL request; a progress
// context sends an open-app request that carries the activity taking the app
// to that context. The activity's data is made when the context is chosen:
// the perform button is enabled once it is there, so the request is only
// built with it; a serialiser that fails or does not answer within
// MXKAgendaActivitySerializationTimeout leaves the button disabled. Devices
// that cannot be locked into an app (capability bit 2) get the same
// destination without the lock. Observable keys: observableKeys() in the
// .cpp; the root items follow the provider's children. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMConcreteNavigationItemViewModelProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMNavigationItemViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteActionViewModel.h"
#include "MentorixKit/client/MXKRequestPerformingProtocol.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFIndexPath.h"

class LVMConcreteNavigateActionViewModel;

class LVMNavigateActionViewModelDelegate {
 public:
  virtual ~LVMNavigateActionViewModelDelegate() = default;
  virtual void navigateActionViewModelDidUpdateIconAtIndexPath(LVMConcreteNavigateActionViewModel& viewModel,
                                                              const PFIndexPath& path) = 0;
  virtual void navigateActionViewModelDidUpdateChildrenOfItemAtIndexPath(LVMConcreteNavigateActionViewModel& viewModel,
                                                                        const PFIndexPath& path) = 0;
};

class LVMConcreteNavigateActionViewModel : public LVMConcreteActionViewModel {
 public:
  static std::shared_ptr<LVMConcreteNavigateActionViewModel> make(
      std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
      std::shared_ptr<LVMConcreteNavigationItemViewModelProvider> navigationItemProvider,
      std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer);

  std::string title() const override;
  std::string finishButtonTitle() const override;
  std::string lockInAppTitle() const;
  bool shouldShowLockInApp() const { return platform() != LVMActionPlatform::Deskon; }
  bool lockInApp() const { return lockInApp_; }
  void setLockInApp(bool lock);
  const std::vector<LVMNavigationItemRef>& rootItems() const { return provider_->children(); }
  const std::shared_ptr<LVMConcreteNavigationItemViewModelProvider>& navigationItemProvider() const { return provider_; }
  const LVMNavigationItemRef& selectedItem() const { return selectedItem_; }
  void setSelectedItem(LVMNavigationItemRef item);
  // Walks the tree from the root items; a path past a level selects nothing.
  void selectItemAtPath(const PFIndexPath& path);
  void setNavigateViewModelDelegate(std::weak_ptr<LVMNavigateActionViewModelDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  std::shared_ptr<KXTTaskRequest> request() override { return nullptr; }
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;
  // One request per member, in member order; nothing without a destination
  // that is ready.
  std::shared_ptr<KXTOperation> operation() override;
  const LVMNavigationItemRef& takeMeThereTooViewModel() const { return selectedItem_; }
  std::shared_ptr<LVMTakeMeTooDestinationViewModel> takeMeThereTooDestination() const override {
    return takeMeThereTooViewModel();
  }

  LVMConcreteNavigateActionViewModel(std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
                                     std::shared_ptr<LVMConcreteNavigationItemViewModelProvider> navigationItemProvider,
                                     std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer);

 protected:
  std::shared_ptr<LVMActionViewModel> copyWithClassMembers(std::vector<MXKClassMemberRef> members) const override;

 private:
  void observeProvider();
  void serializeActivityForItem(const LVMNavigationItemRef& item);
  std::shared_ptr<KXTTaskRequest> requestForSelectedItem() const;

  bool lockInApp_ = false;
  LVMNavigationItemRef selectedItem_;
  std::shared_ptr<LVMConcreteNavigationItemViewModelProvider> provider_;
  std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer_;
  std::weak_ptr<LVMNavigateActionViewModelDelegate> delegate_;
  std::optional<PFData> activityData_;
  PFCancelableRef activityTimeout_;
  PFCancelableRef providerObservation_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
