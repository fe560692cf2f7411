/*
 * Keeps a list of device-group rows in step with two controllers and turns the chosen row into an
 * assign operation. make() builds the action and then starts it: a browse is queued, both
 * controllers are created, and their observers drive the two reload methods. Each reload works out
 * the assignable devices afresh and passes them to the rows, which report selection changes back
 * to this object as their delegate. The choice lives here as a group identifier, and the finish
 * button follows it. operation() reads the chosen row and gives up the browse, which the
 * destructor would otherwise cancel.
 */
#include "LessonaryViewModelKit/session/actions/LVMConcreteAssignDevicesActionViewModel.h"

#include <algorithm>
#include <set>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/client/MXKConnectedDevicesController.h"
#include "MentorixKit/client/MXKCourseController.h"
#include "MentorixKit/client/MXKDeviceGroupsController.h"
#include "MentorixKit/client/MXKDeviceUserAssignmentController.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Assign Slatexes", "Assign Slatexes"}, {"Assign", "Assign"}});

namespace {
constexpr const char* kDeviceGroupsKey = "deviceGroups";
}  // namespace

std::shared_ptr<LVMConcreteAssignDevicesActionViewModel> LVMConcreteAssignDevicesActionViewModel::make(
    std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  auto action = std::make_shared<LVMConcreteAssignDevicesActionViewModel>(std::move(course), std::move(members),
                                                                         std::move(daemonProxy));
  // Kept out of the constructor because start() needs a weak pointer to the action, and that
  // exists only once a shared pointer owns it. An action built without make() has no browse, no
  // controllers and no rows.
  action->start();
  return action;
}

LVMConcreteAssignDevicesActionViewModel::LVMConcreteAssignDevicesActionViewModel(
    std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy)
    : LVMConcreteActionViewModel(std::move(course), std::move(members), shouldAllowOfflineClassMembers()),
      daemonProxy_(std::move(daemonProxy)) {
  PF_PARAMETER_ASSERT(daemonProxy_ != nullptr);
}

LVMConcreteAssignDevicesActionViewModel::~LVMConcreteAssignDevicesActionViewModel() {
  // Null when start() never ran or when operation() has already handed the browse over; in both
  // cases there is nothing to cancel.
  if (browseOperation_) browseOperation_->cancel();
}

void LVMConcreteAssignDevicesActionViewModel::start() {
  PF_ASSERT_MAIN_THREAD();
  // Kept in a field as well as queued, because operation() passes this same browse on and the
  // destructor may have to cancel it.
  browseOperation_ = daemonProxy_->operationForRequest(std::make_shared<MXKBrowseForNearbyDevicesRequest>());
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(browseOperation_);
  groupsController_ =
      MXKDeviceGroupsController::initWithCourseController(MXKCourseController::initWithDaemonProxyCourse(daemonProxy_, course()));
  // Both controllers must be in place before the first observer is added: the initial call reaches
  // reloadDeviceGroups(), which reads the groups from one and the devices from the other.
  devicesController_ = MXKConnectedDevicesController::initWithDaemonProxy(daemonProxy_);
  // The action stores the observations, so a strong capture in their callbacks would form a cycle
  // and the destructor, with its cancel, would not run.
  auto weak = weakAs<LVMConcreteAssignDevicesActionViewModel>();
  groupsObservation_ =
      groupsController_->addObserver("deviceGroups", PFKeyValueObservingOptionInitial, [weak](const PFKeyValueChange&) {
        if (auto self = weak.lock()) self->reloadDeviceGroups();
      });
  // Groups are observed first, so when this initial call comes the rows for the groups known by
  // then already exist and only need their devices refreshed.
  devicesObservation_ = devicesController_->addObserver(
      "connectedDevices", PFKeyValueObservingOptionInitial, [weak](const PFKeyValueChange&) {
        if (auto self = weak.lock()) self->reloadConnectedDevices();
      });
}

std::string LVMConcreteAssignDevicesActionViewModel::title() const {
  return LVMLocalizedString("Assign Slatexes", "Assign Device action title");
}

std::string LVMConcreteAssignDevicesActionViewModel::finishButtonTitle() const {
  return LVMLocalizedString("Assign", "Assign Devices proceed button title");
}

std::vector<MXKDeviceRef> LVMConcreteAssignDevicesActionViewModel::assignableDevices() const {
  // The groups controller's record is the newest the app has of the course.
  const auto& fresh = groupsController_ ? groupsController_->courseController()->course() : nullptr;
  // Falls back to the course given at construction while the controller has no record. With
  // neither a record nor a student list the set below stays empty, and no device is ruled out
  // because of its user.
  const auto& record = fresh ? fresh : course();
  std::set<std::string> courseStudents;
  if (record && record->studentIdentifiers())
    courseStudents.insert(record->studentIdentifiers()->begin(), record->studentIdentifiers()->end());
  std::vector<MXKDeviceRef> devices;
  if (devicesController_)
    for (const auto& device : devicesController_->connectedDevices()) {
      // Only shared devices waiting at the login window pass. Of those, one with no user is kept,
      // one whose user is in courseStudents is skipped, and one whose user is not in that set is
      // kept.
      if (!device->isEphemeralMultiUser() || device->loginState() != static_cast<std::int64_t>(LVMLoginWindowLoginState)) continue;
      // A device still held by a student of another course counts as free.
      if (auto user = device->userIdentifier(); user && courseStudents.contains(*user)) continue;
      devices.push_back(device);
    }
  lvm_lessonaryGeneral().info("%ld assignable devices", static_cast<long>(devices.size()));
  return devices;
}

std::optional<std::size_t> LVMConcreteAssignDevicesActionViewModel::indexOfRow(const std::string& identifier) const {
  auto found = std::find_if(rows_.begin(), rows_.end(), [&](const auto& row) { return row->identifier() == identifier; });
  if (found == rows_.end()) return std::nullopt;
  return static_cast<std::size_t>(found - rows_.begin());
}

std::int64_t LVMConcreteAssignDevicesActionViewModel::selectedDeviceGroupIndex() const {
  // The index is looked up on each call and not stored, because rows move: with B chosen, rows A,
  // B give 1, and after a reorder to B, A they give 0.
  auto index = selectedIdentifier_ ? indexOfRow(*selectedIdentifier_) : std::nullopt;
  return index ? static_cast<std::int64_t>(*index) : kNotFound;
}

// Brings the rows to the groups' order in three steps: remove, reorder, insert. With rows A, B, C
// and groups C, A, D, B is removed, the rest is replaced by C, A, and D is inserted at 2. Rows
// that stay are the same objects, so their selection and delegate survive.
void LVMConcreteAssignDevicesActionViewModel::reloadDeviceGroups() {
  PF_ASSERT_MAIN_THREAD();
  // Taken once, so that all rows are counted against the same set of devices.
  const auto devices = assignableDevices();
  const auto groups = groupsController_->deviceGroups();
  std::set<std::string> listed;
  for (const auto& group : groups) listed.insert(group->identifier());

  // Rows whose group is gone, from the end so the indexes hold.
  for (std::size_t index = rows_.size(); index-- > 0;) {
    if (listed.contains(rows_[index]->identifier())) continue;
    // The will and did calls must enclose the erase and name the same index, so observers can
    // apply the change to their own copy of the list.
    willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Removal, PFIndexSet(index), kDeviceGroupsKey);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Removal, PFIndexSet(index), kDeviceGroupsKey);
  }
  // The groups still there, updated and in the groups' order.
  std::vector<LVMConcreteDeviceGroupViewModelRef> kept;
  for (const auto& group : groups)
    if (auto index = indexOfRow(group->identifier())) {
      // May deselect the row, which calls back into viewModelDidChangeSelectionState(). That
      // changes the choice and the finish flag but not rows_, so the loop is not disturbed.
      rows_[*index]->updateWithGroup(*group, devices);
      kept.push_back(rows_[*index]);
    }
  // Compares row pointers, so an update that only changed titles or counts does not announce the
  // whole list as replaced.
  if (kept != rows_) setValueAnnouncing(kDeviceGroupsKey, rows_, kept);
  // New groups, each at its place.
  std::shared_ptr<LVMConcreteDeviceGroupViewModelDelegate> delegate = sharedAs<LVMConcreteAssignDevicesActionViewModel>();
  for (std::size_t index = 0; index < groups.size(); ++index) {
    // Before each pass the rows ahead of index already match the groups, so a mismatch here means
    // the group at index is new and belongs exactly at this place.
    if (index < rows_.size() && rows_[index]->identifier() == groups[index]->identifier()) continue;
    auto row = LVMConcreteDeviceGroupViewModel::viewModelForDeviceGroup(*groups[index], devices);
    // A new row starts unselected, so no selection change can be missed before the delegate is
    // set.
    row->setDelegate(delegate);
    willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Insertion, PFIndexSet(index), kDeviceGroupsKey);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), std::move(row));
    didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Insertion, PFIndexSet(index), kDeviceGroupsKey);
  }
  // A chosen group that went away leaves nothing chosen.
  if (selectedIdentifier_ && !indexOfRow(*selectedIdentifier_)) {
    // The row has already left rows_, so the choice is cleared here and does not wait for a
    // callback from it.
    selectedIdentifier_.reset();
    setFinishButtonEnabled(false);
  }
}

void LVMConcreteAssignDevicesActionViewModel::reloadConnectedDevices() {
  PF_ASSERT_MAIN_THREAD();
  const auto devices = assignableDevices();
  // A copy: a row that deselects itself calls back into the choice.
  for (const auto& row : std::vector(rows_)) row->updateWithAssignableDevices(devices);
}

void LVMConcreteAssignDevicesActionViewModel::viewModelDidChangeSelectionState(LVMConcreteDeviceGroupViewModel& row,
                                                                               bool selected) {
  PF_ASSERT_MAIN_THREAD();
  if (!selected) {
    // A row that lets go clears the choice only if it is the chosen one. This matters when the
    // call comes from the deselection further down, where the choice already names the new row.
    if (selectedIdentifier_ == row.identifier()) selectedIdentifier_.reset();
    setFinishButtonEnabled(selectedIdentifier_.has_value());
    return;
  }
  const bool listed = indexOfRow(row.identifier()).has_value();
  // One chosen row at a time: the one chosen before lets go.
  auto previous = selectedIdentifier_;
  // Must be set before the previous row is deselected, since that calls back into this method.
  // Going from A to B, the choice is already B when A reports its change, so it stays and the
  // finish button remains enabled. The other order would clear the choice and disable the button
  // for a moment.
  selectedIdentifier_ = listed ? std::optional<std::string>(row.identifier()) : std::nullopt;
  if (previous && previous != selectedIdentifier_)
    if (auto index = indexOfRow(*previous)) rows_[*index]->setSelected(false);
  // A row that is no longer listed cannot become the choice; the previous one is still let go, and
  // the finish button is disabled.
  setFinishButtonEnabled(listed);
}

std::shared_ptr<KXTOperation> LVMConcreteAssignDevicesActionViewModel::operation() {
  PF_ASSERT_MAIN_THREAD();
  auto index = selectedIdentifier_ ? indexOfRow(*selectedIdentifier_) : std::nullopt;
  PF_ASSERT(index.has_value(), "operation should be disabled with no device group selected");
  const auto& row = rows_[*index];
  lvm_lessonaryGeneral().info("Starting to assign users to %{public}@", row->title());
  std::vector<MXKDeviceUserAssignmentController::Tablet> tablets;
  // The row keeps only devices that have an identifier, so the fallback is there just to unwrap
  // the optional.
  for (const auto& device : row->assignableDevices()) tablets.push_back({device->identifier().value_or(""), device->name()});
  auto operation =
      MXKDeviceUserAssignmentController::operationForAssigningDevicesToClassMembersCourseIdentifierBrowseOperationDaemonProxyLocalQueue(
          tablets, classMembers(), groupsController_->courseController()->courseIdentifier(), browseOperation_,
          daemonProxy_, PFOperationQueue::mainQueue());
  // The assign operation ends the browse now; closing the sheet must not.
  browseOperation_.reset();
  // From here on the action holds no browse, so it can supply one for a single operation only,
  // which agrees with canRetry() being false.
  return operation;
}

const LVMObservableKeyTable& LVMConcreteAssignDevicesActionViewModel::observableKeys() {
  using Sheet = LVMConcreteAssignDevicesActionViewModel;
  // cancelButtonEnabled is left out; valueForKey() finds it through the base class.
  static const LVMObservableKeyTable table = LVMObservableKeyList<Sheet>()
                                                 .key(kDeviceGroupsKey, &Sheet::deviceGroups)
                                                 .key("finishButtonEnabled", &Sheet::isFinishButtonEnabled)
                                                 .done("LVMConcreteAssignDevicesActionViewModel");
  return table;
}

PFValue LVMConcreteAssignDevicesActionViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return LVMConcreteActionViewModel::valueForKey(key);
}

std::shared_ptr<LVMActionViewModel> LVMConcreteAssignDevicesActionViewModel::copyWithClassMembers(
    std::vector<MXKClassMemberRef> members) const {
  // Going through make() gives the copy its own browse, controllers and rows. The chosen group is
  // not carried over.
  return make(course(), std::move(members), daemonProxy_);
}
