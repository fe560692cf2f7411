/*
 * Keeps the application list, search term and chosen row of a picker, and builds the request that
 * opens the chosen app or locks members into it. make() starts a fetch whose results are merged
 * into one map by descriptor. Both new results and a new search term lead to rebuildDataSource(),
 * which makes a whole new data source from that map. The selection is stored as an index path,
 * which has a meaning just for the data source it was taken from, so a rebuild has to carry the
 * chosen app over and swap the two in a fixed order.
 */
#include "LessonaryViewModelKit/session/actions/LVMConcreteOpenAppActionViewModel.h"

#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMConcreteApplicationViewModel.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/apps_sharing/MXKApplicationInformationProvider.h"
#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/foundation/PFUserDefaults.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKStartAppLockRequest.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Open App", "Open App"},
                                    {"Open", "Open"},
                                    {"Lock in app after opening", "Lock in app after opening"}});

std::shared_ptr<LVMConcreteOpenAppActionViewModel> LVMConcreteOpenAppActionViewModel::make(
    std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
    std::shared_ptr<LVMSelectionBasedPropertyProviding> selectionBasedPropertyProvider,
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  auto action = std::make_shared<LVMConcreteOpenAppActionViewModel>(
      std::move(course), std::move(members), std::move(selectionBasedPropertyProvider), std::move(daemonProxy));
  // The fetch needs a weak reference to the action, so it starts here, once a shared_ptr owns the
  // object, and not in the constructor.
  action->fetchApplications();
  return action;
}

// Starts with an empty data source, so selectedApplication() and the observers have an object to
// ask before the first applications arrive.
LVMConcreteOpenAppActionViewModel::LVMConcreteOpenAppActionViewModel(
    std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
    std::shared_ptr<LVMSelectionBasedPropertyProviding> selectionBasedPropertyProvider,
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy)
    : LVMConcreteActionViewModel(std::move(course), std::move(members)),
      dataSource_(std::make_shared<LVMConcreteOpenAppDataSource>()),
      selectionProvider_(std::move(selectionBasedPropertyProvider)),
      daemonProxy_(std::move(daemonProxy)) {}

std::string LVMConcreteOpenAppActionViewModel::title() const { return LVMLocalizedString("Open App", "Open App action title"); }
std::string LVMConcreteOpenAppActionViewModel::finishButtonTitle() const {
  return LVMLocalizedString("Open", "Open app proceed button title");
}
std::string LVMConcreteOpenAppActionViewModel::lockInAppButtonTitle() const {
  return LVMLocalizedString("Lock in app after opening", "Lock in app description text");
}
bool LVMConcreteOpenAppActionViewModel::isLockInAppEnabled() const {
  // Without a selection provider the switch counts as disabled.
  return selectionProvider_ && selectionProvider_->selectionContainsLocalMember();
}

LVMApplicationViewModelRef LVMConcreteOpenAppActionViewModel::selectedApplication() const {
  // Looked up in the current data source on each call, so the answer for an unchanged path can
  // differ once dataSource_ is replaced.
  return selectedIndexPath_ ? dataSource_->applicationAtIndexPath(*selectedIndexPath_) : nullptr;
}

std::int64_t LVMConcreteOpenAppActionViewModel::displayMode() const {
  // Read from the user defaults each time and not kept here, so a mode set through one sheet is
  // what another reads next. Setting it announces no key.
  return PFUserDefaults::standardUserDefaults()->integerForKey(MXKOpenAppViewModelDisplayModeKey);
}
void LVMConcreteOpenAppActionViewModel::setDisplayMode(std::int64_t mode) {
  (void)PFUserDefaults::standardUserDefaults()->setObjectForKey(PFValue(mode), MXKOpenAppViewModelDisplayModeKey);
}

void LVMConcreteOpenAppActionViewModel::setLockInApp(bool lock) {
  if (lock != lockInApp_) setValueAnnouncing("lockInApp", lockInApp_, lock);
}

void LVMConcreteOpenAppActionViewModel::setSearchTerm(std::string term) {
  // An unchanged term skips the rebuild, which would clear the selection and set it again for
  // nothing.
  if (term == searchTerm_) return;
  setValueAnnouncing("searchTerm", searchTerm_, std::move(term));
  rebuildDataSource();
}

void LVMConcreteOpenAppActionViewModel::setSelectedIndexPath(std::optional<PFIndexPath> indexPath) {
  if (indexPath == selectedIndexPath_) return;
  setValueAnnouncing("selectedIndexPath", selectedIndexPath_, std::move(indexPath));
  // Runs after the new path is stored and looks just at whether there is one, so this setter is
  // what ties the finish button to the selection.
  setFinishButtonEnabled(selectedIndexPath_.has_value());
}

void LVMConcreteOpenAppActionViewModel::fetchApplications() {
  // Kept in a local so that begin() and end() below belong to the same vector even if
  // classMembers() returns a copy.
  const auto classMembers = this->classMembers();
  std::vector<MXKApplicationClassMemberRef> members(classMembers.begin(), classMembers.end());
  MXKApplicationInformationProvider provider(members);
  auto weak = weakAs<LVMConcreteOpenAppActionViewModel>();
  MXKInstalledApplicationCache::sharedCache()->updateCacheWithInformationProvider(
      provider, daemonProxy_, [weak](const std::vector<MXKApplicationRef>& applications) {
        // The cache may answer after the sheet is gone; the weak reference then turns the answer
        // into nothing.
        if (auto action = weak.lock()) action->integrateApplications(applications);
      });
}

void LVMConcreteOpenAppActionViewModel::integrateApplications(const std::vector<MXKApplicationRef>& applications) {
  PF_ASSERT_MAIN_THREAD();
  for (const auto& application : applications) {
    auto descriptor = application->descriptor();
    // Applications without a descriptor have no key for the map, and excluded ones get no row.
    if (!descriptor || descriptor->isExcluded()) continue;
    // A descriptor seen before has its row replaced, not doubled. Rows are not removed, so results
    // from successive answers add up.
    rowsByDescriptor_[descriptor] = std::make_shared<LVMConcreteApplicationViewModel>(application);
  }
  rebuildDataSource();
}

void LVMConcreteOpenAppActionViewModel::rebuildDataSource() {
  PF_ASSERT_MAIN_THREAD();
  // An empty predicate means that no search is active. The lambda copies the term, so a filter
  // already handed over is not affected when searchTerm_ changes.
  LVMConcreteOpenAppDataSource::Predicate filter;
  if (!searchTerm_.empty()) {
    filter = [term = searchTerm_](LVMApplicationViewModel& row) {
      return PFLocalizedStandardContains(row.name(), term);
    };
  }
  std::vector<LVMApplicationViewModelRef> rows;
  for (const auto& [descriptor, row] : rowsByDescriptor_) rows.push_back(row);
  auto next = std::make_shared<LVMConcreteOpenAppDataSource>(rows, recents_.recentApplicationsInApplicationsByDescriptor(rowsByDescriptor_),
                                                              std::move(filter));
  std::optional<PFIndexPath> choice;
  if (next->hasContent()) {
    // Has to be read before the swap, while the stored path still fits dataSource_. If the chosen
    // app sat at {1, 4} and the search moves it to {1, 0}, the choice follows it there. If it is
    // filtered out the choice falls back to {0, 0}, and with no content there is none, which
    // disables the button.
    auto chosen = selectedApplication();
    if (chosen) choice = next->firstIndexPathForApplication(chosen);
    if (!choice) choice = PFIndexPath({0, 0});
  }
  // The choice is made against the new rows, then they are installed.
  setSelectedIndexPath(std::nullopt);
  // The selection is empty at this point, so observers told of the new rows cannot resolve the old
  // path against them and meet another app. Clearing it also lets the next line announce a path
  // equal to the old one, which the setter would otherwise ignore.
  setValueAnnouncing("applicationsDataSource", dataSource_, std::static_pointer_cast<LVMOpenAppDataSource>(next));
  setSelectedIndexPath(choice);
}

std::shared_ptr<KXTTaskRequest> LVMConcreteOpenAppActionViewModel::request() {
  auto chosen = selectedApplication();
  if (!chosen) return nullptr;
  // Asking for the request is what marks the app as recent, so each call has this effect. The
  // visible rows are not rebuilt here; the new order can show at the next rebuild.
  if (auto application = chosen->application())
    if (auto descriptor = application->descriptor()) recents_.markDescriptorAsRecent(descriptor);
  // The lock request takes the place of the open request, as a single request is returned.
  if (lockInApp_) {
    auto lock = std::make_shared<LSKStartAppLockRequest>();
    lock->setBundleIdentifier(chosen->bundleIdentifier());
    return lock;
  }
  auto open = std::make_shared<LSKOpenAppRequest>();
  open->setBundleIdentifier(chosen->bundleIdentifier());
  return open;
}

LVMApplicationViewModelRef LVMConcreteOpenAppActionViewModel::takeMeThereTooViewModel() const {
  const auto mix = platform();
  // Callers have to rule out mixed platforms first, as takeMeThereTooDestination() does.
  PF_ASSERT(mix != LVMActionPlatform::Mixed, "expect to be filtered to a single platform before querying for %@",
            std::string("takeMeThereTooViewModel"));
  auto primitives = MXK::P()->platform();
  if (!primitives) return nullptr;
  // The computer has to match the members: Varnix goes with Deskon and Tabrix with Slatex. On
  // Varnix with Slatex members the result is null.
  if ((primitives->isVarnix() && mix == LVMActionPlatform::Deskon) || (primitives->isTabrix() && mix == LVMActionPlatform::Slatex))
    return selectedApplication();
  return nullptr;
}

std::shared_ptr<LVMTakeMeTooDestinationViewModel> LVMConcreteOpenAppActionViewModel::takeMeThereTooDestination() const {
  // Members on both platforms are sent per platform; the unsplit action
  // names no single place the teacher's computer could open.
  if (platform() == LVMActionPlatform::Mixed) return nullptr;
  return takeMeThereTooViewModel();
}

std::shared_ptr<LVMActionViewModel> LVMConcreteOpenAppActionViewModel::copyWithClassMembers(
    std::vector<MXKClassMemberRef> members) const {
  // The copy fetches applications for its own members through make() and starts with an empty map.
  return make(course(), std::move(members), selectionProvider_, daemonProxy_);
}

const LVMObservableKeyTable& LVMConcreteOpenAppActionViewModel::observableKeys() {
  using Sheet = LVMConcreteOpenAppActionViewModel;
  // The provider interface need not be observable, hence the dynamic_cast in the link, which gives
  // null for a provider that is no PFObservable.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Sheet>()
          .key("applicationsDataSource", &Sheet::applicationsDataSource)
          // The path's indexes, none without a chosen row.
          .key("selectedIndexPath",
               [](const Sheet& sheet) {
                 if (!sheet.selectedIndexPath_) return PFValue();
                 PFValue::Array indexes;
                 for (const auto index : sheet.selectedIndexPath_->indexes()) indexes.push_back(PFValue(index));
                 return PFValue(std::move(indexes));
               })
          .key("searchTerm", &Sheet::searchTerm)
          .key("lockInApp", &Sheet::lockInApp)
          .key("finishButtonEnabled", &Sheet::isFinishButtonEnabled)
          .key("isLockInAppEnabled", &Sheet::isLockInAppEnabled,
               {"selectionBasedPropertyProvider.selectionContainsLocalMember"})
          // Given at creation and kept.
          .link("selectionBasedPropertyProvider",
                [](const Sheet& sheet) { return dynamic_cast<PFObservable*>(sheet.selectionProvider_.get()); })
          .done("LVMConcreteOpenAppActionViewModel");
  return table;
}

PFValue LVMConcreteOpenAppActionViewModel::valueForKey(std::string_view key) const {
  // The table is asked before the base class, so a key listed in both is answered from here.
  if (auto value = keys_.valueForKey(key)) return *value;
  return LVMConcreteActionViewModel::valueForKey(key);
}

std::set<std::string> LVMConcreteOpenAppActionViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}
