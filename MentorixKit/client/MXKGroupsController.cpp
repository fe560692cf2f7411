/*
 * Keeps the groups of one class in a map by identifier and merges each successful answer into it.
 * fetch() hands the answer to applyFetchedGroups(), which reuses held objects where it can, builds
 * a new map and announces it only if the contents differ. That difference is judged on deep
 * snapshots taken before and after the merge, because reused objects are altered in place and
 * their pointers tell nothing. The class is fixed at construction, so an answer needs no check
 * that it is still wanted.
 */
#include "MentorixKit/client/MXKGroupsController.h"

#include <set>

#include "MentorixKit/catalog/MXKDeeplyComparableStudentGroup.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKControllerFetching.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"

namespace {
// Deep snapshots: equal when the same groups hold the same names, members
// and ranks.
std::vector<std::shared_ptr<MXKDeeplyComparableStudentGroup>> deepSnapshotOfGroups(
    const std::map<std::string, std::shared_ptr<MXKTeacherCreatedGroup>>& groups) {
  std::vector<std::shared_ptr<MXKDeeplyComparableStudentGroup>> snapshot;
  for (const auto& [identifier, group] : groups)
    if (group) snapshot.push_back(std::make_shared<MXKDeeplyComparableStudentGroup>(group));
  return snapshot;
}

bool sameGroupCourse(const MXKStudentGroup& a, const MXKStudentGroup& b) {
  // Two missing identifiers count as the same class, one missing as different; otherwise the
  // identifiers are compared by value, as separate objects may name the same class.
  const auto& first = a.courseIdentifier();
  const auto& second = b.courseIdentifier();
  return first == second || (first && second && first->isEqual(*second));
}

bool deepSnapshotsAreEqual(const std::vector<std::shared_ptr<MXKDeeplyComparableStudentGroup>>& a,
                           const std::vector<std::shared_ptr<MXKDeeplyComparableStudentGroup>>& b) {
  // Order does not matter. With equal sizes, looking in one direction is enough as long as the
  // entries of a are distinct: A, B against B, A is equal, while A, B against A, C fails at B.
  if (a.size() != b.size()) return false;
  for (const auto& entry : a) {
    bool found = false;
    for (const auto& other : b)
      if (entry->isEqual(*other)) found = true;
    if (!found) return false;
  }
  return true;
}
}  // namespace

std::shared_ptr<MXKGroupsController> MXKGroupsController::initWithDaemonProxyCourseIdentifier(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier) {
  auto controller = std::make_shared<MXKGroupsController>(std::move(daemonProxy), std::move(courseIdentifier));
  controller->start();
  return controller;
}

MXKGroupsController::MXKGroupsController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy,
                                         FWFControlGroupIdentifierRef courseIdentifier)
    : MXKRemoteObjectController(std::move(daemonProxy)), courseIdentifier_(std::move(courseIdentifier)) {}

void MXKGroupsController::start() {
  auto weakSelf = weakAs<MXKGroupsController>();
  // Weak for the same reason as any stored observation: the block must not own the controller that
  // holds it.
  observation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      MXKGroupsDidChangeNotificationName, daemonProxy(), nullptr, [weakSelf](const PFNotification&) {
        if (auto self = weakSelf.lock()) self->fetch();
      });
  fetch();
}

std::vector<std::shared_ptr<MXKTeacherCreatedGroup>> MXKGroupsController::groups() const {
  std::vector<std::shared_ptr<MXKTeacherCreatedGroup>> groups;
  // The order is that of the identifier strings in the map, not the display rank.
  for (const auto& [identifier, group] : groupsByIdentifier_) groups.push_back(group);
  return groups;
}

std::shared_ptr<MXKTeacherCreatedGroup> MXKGroupsController::groupWithIdentifier(const std::string& identifier) const {
  auto it = groupsByIdentifier_.find(identifier);
  return it == groupsByIdentifier_.end() ? nullptr : it->second;
}

void MXKGroupsController::fetch() {
  PF_ASSERT_MAIN_THREAD();
  auto request = std::make_shared<MXKFetchStudentGroupsRequest>();
  request->setCourseIdentifier(courseIdentifier_);
  mxk_sendControllerRequest<MXKGroupsController>(
      *this, request, [](MXKGroupsController& self, const std::shared_ptr<KXTOperation>& operation) {
        // On failure the held groups stay; only a successful answer may remove any.
        if (auto error = operation->error()) {
          mxk_lessonaryGeneral().info("%{public}@: Failed to fetch groups: %{public}@", self.description(),
                                      error->verboseDescription());
          return;
        }
        auto result = std::dynamic_pointer_cast<MXKFetchStudentGroupsResultObject>(operation->resultObject());
        // A successful answer without groups is taken as an empty class and clears the list.
        self.applyFetchedGroups(result && result->groupsByIdentifier()
                                    ? *result->groupsByIdentifier()
                                    : std::map<std::string, std::shared_ptr<MXKTeacherCreatedGroup>>{});
      });
}

void MXKGroupsController::applyFetchedGroups(const std::map<std::string, std::shared_ptr<MXKTeacherCreatedGroup>>& fetched) {
  // Must come before the loop, which writes into held objects; taken later, it would already show
  // the new names, members and ranks.
  auto before = deepSnapshotOfGroups(groupsByIdentifier_);
  // Built from the answer alone, so held groups missing from it drop out: with A and B held and B
  // and C fetched, the result is the held B, updated, and the new C.
  std::map<std::string, std::shared_ptr<MXKTeacherCreatedGroup>> groups;
  for (const auto& [identifier, group] : fetched) {
    if (!group) continue;
    auto existing = groupWithIdentifier(identifier);
    // The same group: the identifier it is filed under and its class. (The
    // group type's own equality is identity, which a decoded answer never has.)
    if (existing && existing->groupIdentifier() == group->groupIdentifier() && sameGroupCourse(*existing, *group)) {
      // Keeping the held object means that whoever already has a pointer to this group sees the
      // new values without looking it up again.
      existing->setStudentIdentifiers(group->studentIdentifiers());
      existing->setGroupName(group->groupName());
      existing->setDisplayRank(group->displayRank());
      groups[identifier] = existing;
    } else {
      // Reached for a new identifier, or when the held group differs in class or identifier; the
      // fetched object then takes its place.
      groups[identifier] = group;
    }
  }
  // Comparing the maps themselves would miss a renamed group, since both hold the same pointer to
  // it.
  if (deepSnapshotsAreEqual(before, deepSnapshotOfGroups(groups))) return;
  setValueAnnouncing("groupsByIdentifier", groupsByIdentifier_, std::move(groups));
}

PFValue MXKGroupsController::valueForKey(std::string_view key) const {
  // The value is just the count, so a rename is announced with equal old and new values; observers
  // read groups() for the contents.
  if (key == "groupsByIdentifier" || key == "groups") return PFValue(static_cast<std::int64_t>(groupsByIdentifier_.size()));
  return PFObservable::valueForKey(key);
}

std::set<std::string> MXKGroupsController::keyPathsForValuesAffectingKey(std::string_view key) const {
  // The announcement is made for "groupsByIdentifier"; this dependency is what carries it to
  // observers of "groups".
  if (key == "groups") return {"groupsByIdentifier"};
  return {};
}
