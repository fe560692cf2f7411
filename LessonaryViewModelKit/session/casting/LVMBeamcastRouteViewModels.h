#pragma once
// The receivers a teacher picks from: one view model per route, a menu of
// them on a browser (only receivers that mirror a screen, sorted by name;
// reassigned under "routes" only when the list really changed), and the
// providers of the menus: one per student device, cached by its pair, and a
// new one of the teacher's computer on each request. Main thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMViewModel.h"
#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteBrowsers.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LSKRequestPerformingProtocol;
class LVMClassMemberViewModel;

class LVMBeamcastRouteViewModel : public LVMViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual std::string title() const = 0;
  virtual std::string uid() const = 0;
  virtual bool requiresOnScreenCode() const = 0;
};

class LVMConcreteBeamcastRouteViewModel : public PFObject, public LVMBeamcastRouteViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMConcreteBeamcastRouteViewModel(std::shared_ptr<MXKBeamcastRoute> route);
  const std::shared_ptr<MXKBeamcastRoute>& route() const { return route_; }
  std::string title() const override { return route_->name().value_or(""); }
  std::string uid() const override { return route_->UID().value_or(""); }
  bool requiresOnScreenCode() const override { return route_->requiresOnscreenCode(); }
  // Equal only to a view model of exactly this class on an equal route.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override { return route_->hash(); }
  // A new view model on the same route.
  std::shared_ptr<PFObject> copyObject() const override {
    return std::make_shared<LVMConcreteBeamcastRouteViewModel>(route_);
  }

 private:
  std::shared_ptr<MXKBeamcastRoute> route_;
};

using LVMBeamcastRouteViewModelRef = std::shared_ptr<LVMBeamcastRouteViewModel>;

class LVMConcreteBeamcastRoutesViewModel : public PFObject, public PFObservable {
 public:
  // Observes the browser's routes from now on (it is held strongly).
  static std::shared_ptr<LVMConcreteBeamcastRoutesViewModel> make(std::shared_ptr<MXKBeamcastRouteBrowser> routeBrowser,
                                                                  std::string title);
  LVMConcreteBeamcastRoutesViewModel(std::shared_ptr<MXKBeamcastRouteBrowser> routeBrowser, std::string title);

  // Empties the menu, then starts the browser; the end stops it.
  void beginBrowsing();
  void endBrowsing();
  const std::string& title() const { return title_; }
  std::string placeholderTitle() const;
  const std::vector<std::shared_ptr<LVMConcreteBeamcastRouteViewModel>>& routes() const { return routes_; }
  const std::shared_ptr<MXKBeamcastRouteBrowser>& routeBrowser() const { return routeBrowser_; }
  void updateWithRoutes(const LVMBeamcastRoutes& routes);

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;
  std::shared_ptr<PFObject> copyObject() const { return make(routeBrowser_, title_); }

 private:
  std::string title_;
  std::vector<std::shared_ptr<LVMConcreteBeamcastRouteViewModel>> routes_;
  std::shared_ptr<MXKBeamcastRouteBrowser> routeBrowser_;
  PFCancelableRef browserObservation_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

using LVMBeamcastRoutesViewModelRef = std::shared_ptr<LVMConcreteBeamcastRoutesViewModel>;

class LVMConcreteStudentBeamcastRoutesViewModelProvider : public PFObject {
 public:
  // The member's menu ("Beamcast <name> to…"), kept for its pair; its
  // browser polls the member's device every 1.0 s while browsing.
  LVMBeamcastRoutesViewModelRef routesViewModelForClassMember(const LVMClassMemberViewModel& member);

 private:
  std::map<std::string, LVMBeamcastRoutesViewModelRef> viewModelsByPairIdentifier_;
};

class LVMConcreteMentorixBeamcastRoutesViewModelProvider : public PFObject {
 public:
  // A new menu ("Beamcast to…") on a new browser of this computer (0.5 s).
  LVMBeamcastRoutesViewModelRef routesViewModel();
  LVMBeamcastRoutesViewModelRef routesViewModelWithRequestPerformer(
      std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);
};

// The receivers that mirror a screen, sorted by name (plain comparison).
LVMBeamcastRoutes lvm_mirroringRoutesSortedByName(const LVMBeamcastRoutes& routes);
