/*
 * Collects the student groups of a set of courses into one bundle and publishes it. refreshWith()
 * and the daemon's change notification both lead to fetchCustomGroups(), which queues one request
 * per course and an empty operation that waits for them all. That operation's completion gathers
 * the results, unless generation_ has moved on since the fetch began. The bundle itself builds its
 * two dictionaries only when they are first asked for.
 */
#include "LessonaryViewModelKit/agenda_actions/groups/LVMAgendaGroupsProvider.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {
using GroupMap = std::map<std::string, LVMAgendaCustomGroups::Group>;

template <class Key>
GroupMap groupsBy(const LVMAgendaCustomGroups::Groups& groups, Key key) {
  GroupMap map;
  for (const auto& group : groups)
    if (group) map.insert_or_assign(key(*group), group);
  return map;
}
}  // namespace

// Groups without a name share one key here, so only the last of them can be looked up; groups()
// still lists them all. The mutable cache is filled without a lock, which relies on main-thread
// readers.
const GroupMap& LVMAgendaCustomGroups::groupsByName() const {
  if (!groupsByName_)
    groupsByName_ = groupsBy(groups_, [](const MXKTeacherCreatedGroup& group) { return group.groupName().value_or(""); });
  return *groupsByName_;
}

const GroupMap& LVMAgendaCustomGroups::groupsByIdentifier() const {
  if (!groupsByIdentifier_)
    groupsByIdentifier_ = groupsBy(groups_, [](const MXKTeacherCreatedGroup& group) { return group.groupIdentifier(); });
  return *groupsByIdentifier_;
}

LVMAgendaGroupsProvider::~LVMAgendaGroupsProvider() {
  if (groupsObservation_) groupsObservation_->cancel();
}

void LVMAgendaGroupsProvider::refreshWith(const std::vector<std::shared_ptr<MXKCourse>>& courses,
                                          const std::shared_ptr<MXKMentorixDaemonProxy>& daemonProxy) {
  PF_ASSERT_MAIN_THREAD();
  std::map<std::string, FWFControlGroupIdentifierRef> identifiers;
  // A course identifier met twice keeps the first course's reference.
  for (const auto& course : courses)
    if (course && course->courseIdentifier())
      identifiers.emplace(course->courseIdentifier()->stringValue(), course->courseIdentifier());
  if (daemonProxy != daemonProxy_) followGroupChanges(daemonProxy);
  daemonProxy_ = daemonProxy;
  // Both maps are sorted by key, so walking them in step compares the sets; the size check comes
  // first and keeps b from running past its end. An empty first call equals the initial empty map
  // and fetches nothing.
  bool same = identifiers.size() == courseIDs_.size();
  for (auto a = identifiers.begin(), b = courseIDs_.begin(); same && a != identifiers.end(); ++a, ++b)
    same = a->first == b->first;
  if (same) return;
  courseIDs_ = std::move(identifiers);
  fetchCustomGroups();
}

void LVMAgendaGroupsProvider::followGroupChanges(const std::shared_ptr<MXKMentorixDaemonProxy>& daemonProxy) {
  // Cancelled before the null check, so losing the proxy also ends the old observation.
  if (groupsObservation_) groupsObservation_->cancel();
  groupsObservation_ = nullptr;
  if (!daemonProxy) return;
  auto weak = weakAs<LVMAgendaGroupsProvider>();
  groupsObservation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      MXKGroupsDidChangeNotificationName, daemonProxy, nullptr, [weak](const PFNotification&) {
        auto self = weak.lock();
        if (self && !self->courseIDs_.empty()) self->fetchCustomGroups();
      });
}

void LVMAgendaGroupsProvider::fetchCustomGroups() {
  // Raised before the proxy check, so a call without a proxy still makes a running fetch stale.
  const std::uint64_t generation = ++generation_;
  if (!daemonProxy_) return;
  // Does no work itself: its dependencies make it finish last. With no courses it has none, and an
  // empty bundle is published.
  auto completion = std::make_shared<PFBlockOperation>([] {});
  std::vector<std::shared_ptr<KXTOperation>> operations;
  std::vector<std::shared_ptr<PFOperation>> queued;
  for (const auto& [key, identifier] : courseIDs_) {
    auto request = std::make_shared<MXKFetchStudentGroupsRequest>();
    request->setCourseIdentifier(identifier);
    auto operation = daemonProxy_->operationForRequest(request);
    if (!operation) continue;
    completion->addDependency(operation);
    operations.push_back(operation);
    queued.push_back(operation);
  }
  auto weak = weakAs<LVMAgendaGroupsProvider>();
  // The completion block runs on the main thread once every fetch has ended.
  completion->setCompletionBlock([weak, generation, operations] {
    if (auto self = weak.lock()) self->fetchAllGroupsOperationDidFinish(generation, operations);
  });
  queued.push_back(completion);
  KXTOperationQueue::lsk_backgroundQueue()->addOperations(queued, false);
}

void LVMAgendaGroupsProvider::fetchAllGroupsOperationDidFinish(
    std::uint64_t generation, const std::vector<std::shared_ptr<KXTOperation>>& operations) {
  if (generation != generation_) return;
  LVMAgendaCustomGroups::Groups groups;
  for (const auto& operation : operations) {
    // A failed request only leaves its own course out; the groups of the others are still
    // published.
    if (auto error = operation->error()) {
      lvm_lessonaryGeneral().error("%{public}s- Fetch groups operation failed with error: %{public}@",
                                   "LVMAgendaGroupsProvider", error->localizedDescription());
      continue;
    }
    auto result = std::dynamic_pointer_cast<MXKFetchStudentGroupsResultObject>(operation->resultObject());
    if (!result || !result->groupsByIdentifier()) continue;
    for (const auto& [identifier, group] : *result->groupsByIdentifier())
      if (group) groups.push_back(group);
  }
  customGroupsSubject_.send(std::make_shared<const LVMAgendaCustomGroups>(std::move(groups)));
}
