/*
 * Joins the course's students, the student-device pairs fetched from the daemon and the connected
 * devices into one list of members. A change of the students or of the set of pairs runs the full
 * rebuildMembers, while changes of devices or shared links only update members that are already
 * there. A rebuild fills local maps and a local list, retires the members left over, swaps the new
 * state in as one announced change and then refreshes name clashes and links.
 */
#include "MentorixKit/client/MXKClassMembersController.h"

#include <algorithm>

#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKControllerFetching.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"

namespace {
std::string pairKey(const MXKStudentDevicePairIdentifier& pair) { return pair.stringValue(); }

// Compares string forms and ignores order and repeats: [A, B] equals [B, A, A], so a reordered
// reply from the daemon does not count as a change.
bool samePairSets(const std::vector<MXKStudentDevicePairIdentifierRef>& a,
                  const std::vector<MXKStudentDevicePairIdentifierRef>& b) {
  std::set<std::string> left, right;
  for (const auto& pair : a) left.insert(pairKey(*pair));
  for (const auto& pair : b) right.insert(pairKey(*pair));
  return left == right;
}
}  // namespace

std::shared_ptr<MXKClassMembersController> MXKClassMembersController::initWithDaemonProxyCourseIdentifier(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier) {
  auto controller = std::make_shared<MXKClassMembersController>(std::move(daemonProxy), std::move(courseIdentifier));
  // start() takes a weak reference to the controller, so it has to wait until make_shared has
  // given the object an owner; the constructor would be too early.
  controller->start();
  return controller;
}

MXKClassMembersController::MXKClassMembersController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy,
                                                     FWFControlGroupIdentifierRef courseIdentifier)
    : MXKRemoteObjectController(std::move(daemonProxy)), courseIdentifier_(std::move(courseIdentifier)) {
  PF_ASSERT(courseIdentifier_, "Invalid parameter not satisfying: %@", "courseIdentifier");
}

void MXKClassMembersController::start() {
  auto weakSelf = weakAs<MXKClassMembersController>();
  // Makes an observer that calls one of the controller's methods after a change and skips the call
  // that comes before it. It holds the controller weakly, because the controller owns the
  // observations and a strong capture would keep it alive.
  auto onChange = [weakSelf](void (MXKClassMembersController::*action)()) {
    return [weakSelf, action](const PFKeyValueChange& change) {
      if (change.isPrior) return;
      if (auto self = weakSelf.lock()) (self.get()->*action)();
    };
  };
  studentsController_ = MXKStudentsController::initWithDaemonProxyCourseIdentifierStudentIdentifiers(
      daemonProxy(), courseIdentifier_, std::nullopt);
  observations_.push_back(
      studentsController_->addObserver("students", 0, onChange(&MXKClassMembersController::rebuildMembers)));
  connectedDevicesController_ = MXKConnectedDevicesController::initWithDaemonProxy(daemonProxy());
  observations_.push_back(connectedDevicesController_->addObserver(
      "connectedDevices", 0, onChange(&MXKClassMembersController::devicesDidChange)));
  sharedLinksController_ = MXKSharedLinksController::initWithDaemonProxyCourseIdentifier(daemonProxy(), courseIdentifier_);
  observations_.push_back(
      sharedLinksController_->addObserver("links", 0, onChange(&MXKClassMembersController::updateSharedLinks)));
  observations_.push_back(PFNotificationCenter::defaultCenter().addObserverForName(
      MXKActiveStudentDevicePairsDidChangeNotificationName, daemonProxy(), nullptr, [weakSelf](const PFNotification&) {
        if (auto self = weakSelf.lock()) self->fetchPairs();
      }));
  // A rebuild reads the students, the devices and the links, so the first fetch comes after all
  // three controllers are set.
  fetchPairs();
}

MXKClassMemberRef MXKClassMembersController::classMemberForStudentDevicePairIdentifier(
    const MXKStudentDevicePairIdentifier& pair) const {
  auto it = membersByPair_.find(pairKey(pair));
  return it == membersByPair_.end() ? nullptr : it->second;
}

MXKClassMemberRef MXKClassMembersController::classMemberForDeviceIdentifier(const std::string& deviceIdentifier) const {
  auto it = membersByDevice_.find(deviceIdentifier);
  return it == membersByDevice_.end() ? nullptr : it->second;
}

// Entries whose member has died stay in the pool until the next dequeue, so the size of the pool
// could be too high.
std::size_t MXKClassMembersController::reusePoolCount() const {
  return static_cast<std::size_t>(std::count_if(reusePool_.begin(), reusePool_.end(),
                                                [](const auto& entry) { return !entry.second.expired(); }));
}

// MARK: - Pairs

void MXKClassMembersController::fetchPairs() {
  PF_ASSERT_MAIN_THREAD();
  auto request = std::make_shared<MXKFetchStudentDevicePairsRequest>();
  request->setCourseIdentifier(courseIdentifier_);
  mxk_sendControllerRequest<MXKClassMembersController>(
      *this, request, [](MXKClassMembersController& self, const std::shared_ptr<KXTOperation>& operation) {
        self.fetchPairsDidFinish(operation);
      });
}

void MXKClassMembersController::fetchPairsDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // A failed fetch leaves the last known pairs and members in place instead of emptying the class.
  if (auto error = operation->error()) {
    mxk_lessonaryGeneral().info("Fetch student device pairs failed with error %{public}@", error->verboseDescription());
    return;
  }
  // A result of another type, or one without identifiers, counts as an empty list, unlike an
  // error: students who had devices then fall back to device-less members.
  auto result = std::dynamic_pointer_cast<MXKFetchStudentDevicePairsResultObject>(operation->resultObject());
  std::vector<MXKStudentDevicePairIdentifierRef> pairs;
  if (result && result->studentDeviceIdentifiers())
    for (const auto& pair : *result->studentDeviceIdentifiers())
      if (pair) pairs.push_back(pair);
  // An empty first reply equals the initial empty pairs_ and stops here; the members then come
  // from the observer of the students.
  if (samePairSets(pairs, pairs_)) return;
  pairs_ = std::move(pairs);
  rebuildMembers();
}

// MARK: - Members

MXKClassMemberRef MXKClassMembersController::dequeueMemberForPair(const MXKStudentDevicePairIdentifierRef& pair) {
  // Dead entries go first, because take() uses the result of lock() without a null check.
  std::erase_if(reusePool_, [](const auto& entry) { return entry.second.expired(); });
  auto take = [this](auto it) {
    auto member = it->second.lock();
    reusePool_.erase(it);
    member->prepareForReuse();
    return member;
  };
  // The exact pair comes first, so a returning device gets its former member back. Otherwise the
  // student's earliest pooled member serves, even for another device: with (S1, D1) and (S1, D2)
  // pooled, asking for (S1, D2) takes the second entry and asking for (S1, D3) the first.
  auto exact = std::find_if(reusePool_.begin(), reusePool_.end(),
                            [&](const auto& entry) { return entry.first->isEqual(*pair); });
  if (exact != reusePool_.end()) return take(exact);
  auto sameStudent = std::find_if(reusePool_.begin(), reusePool_.end(), [&](const auto& entry) {
    return entry.first->studentIdentifier() == pair->studentIdentifier();
  });
  if (sameStudent != reusePool_.end()) return take(sameStudent);
  return MXKClassMember::initWithDaemonProxyStudentDevicePairIdentifier(daemonProxy(), pair);
}

// Walks the students in their order, so a pair whose student is not listed yields no member.
// Students S1 and S2 with the pairs (S1, D1) and (S1, D2) give three members: S1 with D1, S1 with
// D2, and S2 without a device.
void MXKClassMembersController::rebuildMembers() {
  PF_ASSERT_MAIN_THREAD();
  std::map<std::string, std::vector<MXKStudentDevicePairIdentifierRef>> pairsByStudent;
  for (const auto& pair : pairs_) pairsByStudent[pair->studentIdentifier()].push_back(pair);
  std::map<std::string, std::vector<MXKClassMemberRef>> existingByStudent;
  for (const auto& member : members_) existingByStudent[member->studentIdentifier()].push_back(member);

  // The new state grows beside the old one: membersByPair_ and members_ must stay untouched until
  // the swap, since they tell which members to keep and which to retire.
  std::map<std::string, MXKClassMemberRef> byPair;
  std::map<std::string, MXKClassMemberRef> byDevice;
  std::vector<MXKClassMemberRef> members;
  auto students = studentsController_->students();
  for (const auto& student : students) {
    const std::string& identifier = student->studentIdentifier();
    auto& existing = existingByStudent[identifier];
    auto pairsOfStudent = pairsByStudent.find(identifier);
    if (pairsOfStudent != pairsByStudent.end()) {
      for (const auto& pair : pairsOfStudent->second) {
        MXKClassMemberRef member;
        if (auto it = membersByPair_.find(pairKey(*pair)); it != membersByPair_.end()) {
          member = it->second;
        } else if (existing.size() == 1 && !existing.front()->deviceIdentifier()) {
          // The device-less member of a student takes the student's first device.
          member = existing.front();
          // Cleared so that the student's next device cannot take the same member: if D1 and D2
          // both appear, D1 gets the device-less member and D2 one from the pool or a new one.
          existing.clear();
        } else {
          member = dequeueMemberForPair(pair);
        }
        // A pair listed twice still yields one member; the first stands.
        if (byPair.contains(pairKey(*pair))) continue;
        member->setStudentDevicePairIdentifier(pair);
        member->updateWithStudent(*student);
        // A device that is not connected yet reaches the member later, through devicesDidChange
        // and membersByDevice_.
        if (auto device = connectedDevicesController_->deviceWithIdentifier(*pair->deviceIdentifier()))
          member->updateWithDevice(device);
        byPair[pairKey(*pair)] = member;
        byDevice[*pair->deviceIdentifier()] = member;
        members.push_back(member);
      }
    } else {
      // A student who lost every device keeps one earlier member under a pair without a device. If
      // D1 and D2 both go, the first of the two members stays and the other is retired below. It
      // gets no entry in byDevice, having no device to be found by.
      auto pair = std::make_shared<MXKStudentDevicePairIdentifier>(identifier);
      MXKClassMemberRef member;
      // A member already handed out above (for a pair) cannot also be the device-less one.
      for (const auto& candidate : existing)
        if (std::find(members.begin(), members.end(), candidate) == members.end()) {
          member = candidate;
          break;
        }
      if (!member) member = dequeueMemberForPair(pair);
      member->setStudentDevicePairIdentifier(pair);
      member->updateWithStudent(*student);
      byPair[pairKey(*pair)] = member;
      members.push_back(member);
    }
  }

  for (const auto& old : members_) {
    if (std::find(members.begin(), members.end(), old) != members.end()) continue;
    // The pool needs a copy of the old pair for its exact match, and it is taken before the next
    // line strips the device from the member. As the entry is weak, a member that nobody else
    // holds does not outlive the rebuild.
    reusePool_.emplace_back(old->studentDevicePairIdentifier()->copy(), old);
    old->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>(old->studentIdentifier()));
  }

  // List and maps change together between the two calls, so an observer never finds them out of
  // step. Names and links follow because both walk the new members_.
  willChangeValueForKey("classMembersByPairIdentifier");
  membersByPair_ = std::move(byPair);
  membersByDevice_ = std::move(byDevice);
  members_ = std::move(members);
  didChangeValueForKey("classMembersByPairIdentifier");
  updateNameDisambiguation();
  updateSharedLinks();
}

// Goes by the devices now connected, so a member whose device has left the list is not touched
// here.
void MXKClassMembersController::devicesDidChange() {
  for (const auto& device : connectedDevicesController_->connectedDevices()) {
    auto it = membersByDevice_.find(*device->identifier());
    if (it != membersByDevice_.end()) it->second->updateWithDevice(device);
  }
}

// Counts all names before marking, since a clash shows only once every member has been seen: Anna,
// Ben, Anna marks both Annas and clears Ben. Counting is by member, so a student with two devices
// counts twice. Members without a given name are never marked.
void MXKClassMembersController::updateNameDisambiguation() {
  std::map<std::string, int> counts;
  for (const auto& member : members_)
    if (member->givenName()) ++counts[*member->givenName()];
  for (const auto& member : members_)
    member->setNameNeedsDisambiguation(member->givenName() && counts[*member->givenName()] > 1);
}

// Members without links get an empty set, which removes links that are gone. All members of one
// student receive the same links, and a link without a student is left out.
void MXKClassMembersController::updateSharedLinks() {
  std::map<std::string, std::vector<MXKSharedLinkRef>> linksByStudent;
  for (const auto& link : sharedLinksController_->links())
    if (link->studentIdentifier()) linksByStudent[*link->studentIdentifier()].push_back(link);
  for (const auto& member : members_) {
    auto it = linksByStudent.find(member->studentIdentifier());
    member->setSharedLinks(it == linksByStudent.end() ? MXKSharedLinkSet() : MXKSharedLinkSet(it->second));
  }
}

// Both keys give the number of members, which stays the same when one member replaces another;
// classMembers() has the actual content.
PFValue MXKClassMembersController::valueForKey(std::string_view key) const {
  if (key == "classMembers" || key == "classMembersByPairIdentifier")
    return PFValue(static_cast<std::int64_t>(members_.size()));
  return PFObservable::valueForKey(key);
}

// Ties classMembers to the key that rebuildMembers announces, so its observers hear of the swap
// without a second pair of calls.
std::set<std::string> MXKClassMembersController::keyPathsForValuesAffectingKey(std::string_view key) const {
  if (key == "classMembers") return {"classMembersByPairIdentifier"};
  return {};
}
