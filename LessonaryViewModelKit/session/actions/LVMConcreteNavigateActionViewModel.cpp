/*
 * Holds the choice of one destination for a group of class members and turns it into a batch with
 * one remote request per member. Choosing an item with a URL enables the finish button at once; an
 * item with a path has to wait for activity data that is serialised in the background. The chosen
 * item, the data and the running timeout form one state: a completion compares itself with the
 * first and the last before it may fill in the data. operation() reads that state later, and
 * provider notifications are passed on to the delegate as index paths.
 */
#include "LessonaryViewModelKit/session/actions/LVMConcreteNavigateActionViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/classsession/MXKClientCapabilities.h"
#include "MentorixKit/client/MXKAgendaActionAdditions.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUserActivity.h"
#include "platform/gradekit/GKTUserActivity.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Navigate", "Navigate"},
                                    {"Lock in app after opening (Slatex only)", "Lock in app after opening (Slatex only)"},
                                    {"Lock in app after opening", "Lock in app after opening"}});

namespace {
const PFLogger& navigateLog() {
  static const PFLogger logger("com.vorel.LessonaryViewModelKit", "General");
  return logger;
}
}  // namespace

std::shared_ptr<LVMConcreteNavigateActionViewModel> LVMConcreteNavigateActionViewModel::make(
    std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
    std::shared_ptr<LVMConcreteNavigationItemViewModelProvider> navigationItemProvider,
    std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer) {
  auto action = std::make_shared<LVMConcreteNavigateActionViewModel>(
      std::move(course), std::move(members), std::move(navigationItemProvider), std::move(requestPerformer));
  // Observation starts after make_shared has returned, when a shared_ptr owns the object and a
  // weak reference to it can be taken. An object built through the constructor alone does not hear
  // of provider changes.
  action->observeProvider();
  return action;
}

LVMConcreteNavigateActionViewModel::LVMConcreteNavigateActionViewModel(
    std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
    std::shared_ptr<LVMConcreteNavigationItemViewModelProvider> navigationItemProvider,
    std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer)
    : LVMConcreteActionViewModel(std::move(course), std::move(members)),
      provider_(std::move(navigationItemProvider)),
      requestPerformer_(std::move(requestPerformer)) {
  // Checks the member, not the parameter: the initialiser list has already moved from
  // navigationItemProvider, which is null by now. rootItems() and setSelectedItem() dereference
  // provider_ without a check of their own.
  PF_PARAMETER_ASSERT(provider_ != nullptr);
}

void LVMConcreteNavigateActionViewModel::observeProvider() {
  // The block holds the view model weakly, so the observation it keeps in providerObservation_
  // cannot keep its own owner alive.
  auto weak = weakAs<LVMConcreteNavigateActionViewModel>();
  providerObservation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      LVMNavigationItemViewModelDidChangeNotification, provider_, nullptr, [weak](const PFNotification& notification) {
        auto self = weak.lock();
        if (!self) return;
        auto delegate = self->delegate_.lock();
        if (!delegate) return;
        auto change = notification.userInfo.find(LVMNavigationItemViewModelChangeKey);
        auto path = notification.userInfo.find(LVMNavigationItemViewModelPathKey);
        PF_ASSERT(change != notification.userInfo.end(), "missing change");
        PF_ASSERT(path != notification.userInfo.end() && path->second.isArray(), "missing path");
        std::vector<std::size_t> indexes;
        // Rebuilds the index path from the array in the notification, in the same order: an array
        // of 1 and 2 gives the path {1, 2}. An element that holds no integer counts as 0.
        for (const auto& index : *path->second.arrayValue())
          indexes.push_back(static_cast<std::size_t>(index.integerValue().value_or(0)));
        // Every change other than a children change is reported as an icon update, so a further
        // kind of change would need a branch of its own here.
        if (change->second.integerValue() == static_cast<std::int64_t>(LVMNavigationItemViewModelChangeChildren)) {
          delegate->navigateActionViewModelDidUpdateChildrenOfItemAtIndexPath(*self, PFIndexPath(std::move(indexes)));
        } else {
          delegate->navigateActionViewModelDidUpdateIconAtIndexPath(*self, PFIndexPath(std::move(indexes)));
        }
      });
}

const LVMObservableKeyTable& LVMConcreteNavigateActionViewModel::observableKeys() {
  using Navigate = LVMConcreteNavigateActionViewModel;
  // Built on first use and shared by all instances. The link gives access to the provider object,
  // which the dependency of rootItems on "navigationItemProvider.children" runs through.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Navigate>()
          .key("selectedItem", &Navigate::selectedItem)
          .key("lockInApp", &Navigate::lockInApp)
          .key("finishButtonEnabled", &Navigate::isFinishButtonEnabled)
          // Given at creation and kept.
          .key("navigationItemProvider", &Navigate::navigationItemProvider)
          .key("rootItems", &Navigate::rootItems, {"navigationItemProvider.children"})
          .link("navigationItemProvider",
                [](const Navigate& navigate) -> PFObservable* { return navigate.provider_.get(); })
          .done("LVMConcreteNavigateActionViewModel");
  return table;
}

PFValue LVMConcreteNavigateActionViewModel::valueForKey(std::string_view key) const {
  // Keys from the table come first; the base class is asked just for the ones the table does not
  // know.
  if (auto value = keys_.valueForKey(key)) return *value;
  return LVMConcreteActionViewModel::valueForKey(key);
}

std::set<std::string> LVMConcreteNavigateActionViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // Called for its effect on keys_. The returned set is empty because dependencies between keys
  // are declared in observableKeys().
  keys_.keyWillBeObserved(key);
  return {};
}

std::string LVMConcreteNavigateActionViewModel::title() const {
  return LVMLocalizedString("Navigate", "Title for navigate action sheet");
}
std::string LVMConcreteNavigateActionViewModel::finishButtonTitle() const {
  return LVMLocalizedString("Navigate", "Proceed button title for navigate action sheet");
}
std::string LVMConcreteNavigateActionViewModel::lockInAppTitle() const {
  return platform() == LVMActionPlatform::Mixed
             ? LVMLocalizedString("Lock in app after opening (Slatex only)", "Title for lock switch in navigate action sheet")
             : LVMLocalizedString("Lock in app after opening", "Title for lock switch in navigate action sheet");
}

void LVMConcreteNavigateActionViewModel::setLockInApp(bool lock) {
  if (lock != lockInApp_) setValueAnnouncing("lockInApp", lockInApp_, lock);
}

void LVMConcreteNavigateActionViewModel::setSelectedItem(LVMNavigationItemRef item) {
  // Choosing the same item again leaves here, before the resets below, so data already made or a
  // serialisation under way is kept.
  if (item == selectedItem_) return;
  setValueAnnouncing("selectedItem", selectedItem_, std::move(item));
  // Data and timer belong to the previous item. Without these resets, a request for the new path
  // could carry the old activity. If a path item A is followed by a URL item B, A's late
  // completion finds no timer and is dropped.
  activityData_.reset();
  activityTimeout_.reset();
  if (!selectedItem_) return setFinishButtonEnabled(false);
  // A URL is all a request needs. Otherwise the button goes off until the data arrives, and for an
  // item with neither URL nor path it stays off.
  if (selectedItem_->url()) {
    setFinishButtonEnabled(true);
  } else {
    setFinishButtonEnabled(false);
    auto path = selectedItem_->gradekitPath();
    if (path && !path->empty()) serializeActivityForItem(selectedItem_);
  }
  provider_->fetchChildrenForItemIfNeeded(selectedItem_);
}

void LVMConcreteNavigateActionViewModel::selectItemAtPath(const PFIndexPath& path) {
  // An empty path clears the selection, and so does an index past its level. With two root items,
  // {1, 0} reaches the first child of the second one, while {2} selects nothing.
  if (path.indexes().empty()) return setSelectedItem(nullptr);
  const std::vector<LVMNavigationItemRef>* level = &rootItems();
  LVMNavigationItemRef reached;
  for (std::size_t index : path.indexes()) {
    if (!level || index >= level->size()) return setSelectedItem(nullptr);
    reached = (*level)[index];
    // The pointer refers to a vector inside the item, which reached keeps alive until the next
    // step has copied its child.
    level = &reached->children();
  }
  setSelectedItem(reached);
}

// The activity that takes the app to the chosen context; its data arrives
// in a completion (any thread, maybe never), so the button waits for it.
void LVMConcreteNavigateActionViewModel::serializeActivityForItem(const LVMNavigationItemRef& item) {
  PFUserActivity activity(GKTUserActivityActionType);
  PFValue::Array path;
  const auto components = item->gradekitPath().value_or(std::vector<std::string>{});
  for (const auto& component : components) path.push_back(PFValue(component));
  activity.setUserInfo({{GKTUserActivityItemIdentifier, PFValue(std::move(path))}});
  auto weak = weakAs<LVMConcreteNavigateActionViewModel>();
  std::weak_ptr<LVMConcreteNavigationItemViewModel> weakItem = item;
  // Armed before serialisation starts, because the completion takes an empty activityTimeout_ to
  // mean that its answer is no longer wanted.
  activityTimeout_ = PFRunLoop::main().scheduleTimer(MXKAgendaActivitySerializationTimeout, [weak, weakItem] {
    auto self = weak.lock();
    if (!self || self->selectedItem_ != weakItem.lock() || self->activityData_) return;
    navigateLog().error("Unable to serialize activity: %{public}@", std::string("timed out"));
    // Clearing the timer is what marks the wait as over: data that arrives later is refused and
    // the button stays disabled.
    self->activityTimeout_.reset();
  });
  activity.createUserActivityDataWithOptionsCompletionHandler({}, [weak, weakItem](std::optional<PFData> data, PFErrorRef error) {
    // Hops to the main run loop before touching any member, since the completion may come on
    // another thread.
    PFRunLoop::main().performBlock([weak, weakItem, data = std::move(data), error] {
      auto self = weak.lock();
      // A late answer, or one for a destination no longer chosen, is dropped.
      if (!self || !self->activityTimeout_ || self->selectedItem_ != weakItem.lock()) return;
      // Cleared before the error is looked at, so a failed answer ends the wait just as a good one
      // does.
      self->activityTimeout_.reset();
      if (error || !data) {
        navigateLog().error("Unable to serialize activity: %{public}@",
                            error ? error->localizedDescription() : std::string("no data"));
        return;
      }
      self->activityData_ = data;
      self->setFinishButtonEnabled(true);
    });
  });
}

std::shared_ptr<KXTTaskRequest> LVMConcreteNavigateActionViewModel::requestForSelectedItem() const {
  if (!selectedItem_) return nullptr;
  // A URL takes precedence over a path when an item has both. Each call builds a new request,
  // which operation() relies on when it changes the lock for single members.
  if (auto url = selectedItem_->url()) {
    auto request = std::make_shared<LSKOpenURLRequest>();
    request->setHandlesNotifications(true);
    request->setURLDisplayName(selectedItem_->title());
    request->setURL(*url);
    request->setLockInApp(lockInApp_);
    request->setHandlingBundleIdentifiers(
        MXKHandlingBundleIdentifiersForURLSourceBundleIdentifier(*url, selectedItem_->sourceBundleIdentifier()));
    return request;
  }
  auto path = selectedItem_->gradekitPath();
  PF_ASSERT(path && !path->empty(), "a navigation item needs a URL or a progress-context path");
  // No data means that serialisation is still running, has failed or has timed out; callers get
  // null in all three cases.
  if (!activityData_) return nullptr;
  auto request = std::make_shared<LSKOpenAppRequest>();
  request->setHandlesNotifications(true);
  request->setBundleIdentifier(selectedItem_->sourceBundleIdentifier());
  request->setActivityType(selectedItem_->sourceBundleIdentifier());
  request->setLockInApp(lockInApp_);
  request->setActivityData(activityData_);
  return request;
}

std::shared_ptr<KXTOperation> LVMConcreteNavigateActionViewModel::operation() {
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
  for (const auto& member : classMembers()) {
    auto request = requestForSelectedItem();
    // The selection does not change during the loop, so a missing request fails the whole
    // operation at the first member and no partial batch results. With no members the loop is
    // skipped and the batch is empty, whatever is selected.
    if (!request) return nullptr;
    // The request is one of two types, so one of the casts gives null and is skipped. With the
    // lock on, a member that has the capability keeps it, and the next one without it gets the
    // same destination with the lock off.
    if (!(member->deviceCapabilities() & MXKClientCapabilityLockInApp)) {
      if (auto open = std::dynamic_pointer_cast<LSKOpenURLRequest>(request)) open->setLockInApp(false);
      if (auto open = std::dynamic_pointer_cast<LSKOpenAppRequest>(request)) open->setLockInApp(false);
    }
    operations.push_back(requestPerformer_->operationToPerformRequestOnClassMember(request, *member));
  }
  return std::make_shared<KXTBatchRemoteTaskOperation>(std::move(operations));
}

std::shared_ptr<LVMActionViewModel> LVMConcreteNavigateActionViewModel::copyWithClassMembers(
    std::vector<MXKClassMemberRef> members) const {
  // Goes through make() so that the copy observes the shared provider itself.
  return make(course(), std::move(members), provider_, requestPerformer_);
}
