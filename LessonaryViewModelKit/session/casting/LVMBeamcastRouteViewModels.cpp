/*
 * Turns the raw routes a browser reports into a sorted menu of view models and builds such menus
 * for students and for the teacher's computer. A provider creates a browser and hands it to
 * make(), which subscribes to the browser's routes. Each change then runs through
 * updateWithRoutes, which filters, sorts and wraps the routes and announces the list only if it
 * differs. Browsing itself starts and stops through beginBrowsing and endBrowsing.
 */
#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteViewModels.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModel.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "platform/foundation/PFAssert.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Beamcast to…", "Beamcast to…"},
                                    {"Beamcast %@ to…", "Beamcast %@ to…"},
                                    {"Looking for Telora…", "Looking for Telora…"}});

LVMConcreteBeamcastRouteViewModel::LVMConcreteBeamcastRouteViewModel(std::shared_ptr<MXKBeamcastRoute> route)
    : route_(std::move(route)) {
  PF_PARAMETER_ASSERT(route_ != nullptr);
}

bool LVMConcreteBeamcastRouteViewModel::isEqual(const PFObject& other) const {
  // The exact type is compared, so a subclass instance is unequal from either side; the
  // static_cast below relies on this check.
  if (typeid(other) != typeid(LVMConcreteBeamcastRouteViewModel)) return false;
  return route_->isEqual(*static_cast<const LVMConcreteBeamcastRouteViewModel&>(other).route_);
}

// Null entries are dropped first, so the comparison can dereference both sides. A missing name
// sorts as an empty string, ahead of the named ones, and capitals precede small letters: "b",
// null, "B" becomes "B", "b". Routes with equal names keep the browser's order.
LVMBeamcastRoutes lvm_mirroringRoutesSortedByName(const LVMBeamcastRoutes& routes) {
  LVMBeamcastRoutes kept;
  std::copy_if(routes.begin(), routes.end(), std::back_inserter(kept), [](const auto& r) { return r && r->supportsMirroring(); });
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a->name().value_or("") < b->name().value_or(""); });
  return kept;
}

// The subscription is made here and not in the constructor because it needs a weak pointer to a
// menu that a shared_ptr already owns. The menu holds both browser and observation, so a strong
// capture would form a cycle.
std::shared_ptr<LVMConcreteBeamcastRoutesViewModel> LVMConcreteBeamcastRoutesViewModel::make(
    std::shared_ptr<MXKBeamcastRouteBrowser> routeBrowser, std::string title) {
  auto menu = std::make_shared<LVMConcreteBeamcastRoutesViewModel>(std::move(routeBrowser), std::move(title));
  std::weak_ptr<LVMConcreteBeamcastRoutesViewModel> weak = menu;
  menu->browserObservation_ = menu->routeBrowser_->addObserver(
      "routes", PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew, [weak](const PFKeyValueChange&) {
        auto self = weak.lock();
        if (!self) return;
        const auto& routes = self->routeBrowser_->routes();
        // A browser with no list yet counts as an empty one.
        self->updateWithRoutes(routes ? *routes : LVMBeamcastRoutes{});
      });
  return menu;
}

LVMConcreteBeamcastRoutesViewModel::LVMConcreteBeamcastRoutesViewModel(std::shared_ptr<MXKBeamcastRouteBrowser> routeBrowser,
                                                                       std::string title)
    : title_(std::move(title)), routeBrowser_(std::move(routeBrowser)) {
  PF_PARAMETER_ASSERT(routeBrowser_ != nullptr);
}

std::string LVMConcreteBeamcastRoutesViewModel::placeholderTitle() const {
  return LVMLocalizedString("Looking for Telora…", "Title for placeholder item shown while routes are browsing");
}

void LVMConcreteBeamcastRoutesViewModel::beginBrowsing() {
  // Clearing comes first; done after the start, it could wipe routes the browser had already
  // delivered.
  updateWithRoutes({});
  routeBrowser_->startBrowsingForBeamcastRoutes();
}

void LVMConcreteBeamcastRoutesViewModel::endBrowsing() { routeBrowser_->stopBrowsingForBeamcastRoutes(); }

// New view models are built on every call but compared by route. If all match in order, they are
// discarded and the old objects stay, so observers see no change and references to the present
// items remain current.
void LVMConcreteBeamcastRoutesViewModel::updateWithRoutes(const LVMBeamcastRoutes& routes) {
  std::vector<std::shared_ptr<LVMConcreteBeamcastRouteViewModel>> viewModels;
  for (const auto& route : lvm_mirroringRoutesSortedByName(routes))
    viewModels.push_back(std::make_shared<LVMConcreteBeamcastRouteViewModel>(route));
  // Both end iterators are passed, so lists of different length, such as two against three,
  // compare unequal without reading past the shorter one.
  const bool same = std::equal(viewModels.begin(), viewModels.end(), routes_.begin(), routes_.end(),
                               [](const auto& a, const auto& b) { return a->isEqual(*b); });
  if (!same) setValueAnnouncing("routes", routes_, std::move(viewModels));
}

const LVMObservableKeyTable& LVMConcreteBeamcastRoutesViewModel::observableKeys() {
  using Menu = LVMConcreteBeamcastRoutesViewModel;
  // Built once, on the first call, and shared by every menu.
  static const LVMObservableKeyTable table = LVMObservableKeyList<Menu>()
                                                 .key("title", &Menu::title)
                                                 .key("placeholderTitle", &Menu::placeholderTitle)
                                                 .key("routes", &Menu::routes)
                                                 .done("LVMConcreteBeamcastRoutesViewModel");
  return table;
}

PFValue LVMConcreteBeamcastRoutesViewModel::valueForKey(std::string_view key) const {
  // The key table answers first; a key it does not know falls through to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteBeamcastRoutesViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // The key table is told of the observation before the empty set is returned; no key here is
  // declared to depend on another.
  keys_.keyWillBeObserved(key);
  return {};
}

LVMBeamcastRoutesViewModelRef LVMConcreteStudentBeamcastRoutesViewModelProvider::routesViewModelForClassMember(
    const LVMClassMemberViewModel& member) {
  const auto& pair = member.studentDevicePairIdentifier();
  PF_PARAMETER_ASSERT(pair != nullptr);
  // The lookup inserts a null entry for a new pair, and the reference lets the menu made below
  // fill it in place. Later calls for the same pair return that menu, including the title made
  // from the name at the first call.
  auto& cached = viewModelsByPairIdentifier_[pair->stringValue()];
  if (cached) return cached;
  auto browser = std::make_shared<LVMConcreteStudentBeamcastRouteBrowser>(member.backingClassMember(), 1.0,
                                                                          LVM::WB()->daemonProxy());
  const std::string format =
      LVMLocalizedString("Beamcast %@ to…", "Title for Beamcast device menu, format specifier is the name of the student");
  cached = LVMConcreteBeamcastRoutesViewModel::make(std::move(browser), PFFormat(format, member.name()));
  return cached;
}

LVMBeamcastRoutesViewModelRef LVMConcreteMentorixBeamcastRoutesViewModelProvider::routesViewModel() {
  return routesViewModelWithRequestPerformer(MXKStudentDaemonProxy::sharedProxy());
}

// Nothing is cached here, so each caller gets a menu and browser of its own and can stop browsing
// without affecting another menu.
LVMBeamcastRoutesViewModelRef LVMConcreteMentorixBeamcastRoutesViewModelProvider::routesViewModelWithRequestPerformer(
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer) {
  auto browser = std::make_shared<LVMConcreteMentorixBeamcastRouteBrowser>(0.5, std::move(requestPerformer));
  return LVMConcreteBeamcastRoutesViewModel::make(std::move(browser),
                                                  LVMLocalizedString("Beamcast to…", "Title for Beamcast device menu"));
}
