/*
 * Gathers the controllers of one course behind a single object and announces their changes again
 * under its own keys. Members, groups and the active state are read from those controllers on each
 * call, so nothing here can go stale. The operation methods build a request and return its
 * operation without enqueuing it; the caller does that, for instance through enqueueOperation.
 * Requests about the course go to the daemon as a single operation, while requests meant for
 * members are wrapped with each member's pair and collected in a batch.
 */
#include "MentorixKit/client/MXKClassSessionController.h"

#include <algorithm>
#include <iterator>

#include "MentorixKit/apps_sharing/MXKApplicationCacheWarmer.h"
#include "MentorixKit/apps_sharing/MXKBatchShareTaskOperation.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/values/LSKShareTarget.h"
#include "MentorixKit/apps_sharing/MXKApplicationClassMember.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/requests/LSKLeaveControlGroupRequest.h"
#include "platform/lessonarykit/requests/LSKSetRequestingUnenrollmentFromControlGroupRequest.h"

namespace {
// The class members controller as the application cache warmer reads it.
// The warmer holds its provider weakly and nothing else holds this one: the
// observation the warmer keeps holds it, so the warmer hears every change of
// the members rather than only the empty list of the start.
class MXKClassSessionWarmerMembers : public MXKApplicationClassMemberProviding,
                                     public std::enable_shared_from_this<MXKClassSessionWarmerMembers> {
 public:
  explicit MXKClassSessionWarmerMembers(std::shared_ptr<MXKClassMembersController> controller)
      : controller_(std::move(controller)) {}
  // Copied one by one, because a vector of class members does not convert to a vector of
  // application class members even though each element does.
  std::vector<MXKApplicationClassMemberRef> classMembers() const override {
    std::vector<MXKApplicationClassMemberRef> members;
    for (const auto& member : controller_->classMembers()) members.push_back(member);
    return members;
  }
  PFCancelableRef addClassMembersObserver(std::function<void()> handler) override {
    // shared_from_this() works only on an object held by a shared_ptr, which make_shared in
    // start() provides. The change itself is dropped; the handler is only told that there was one.
    return controller_->addObserver("classMembers", 0,
                                    [self = shared_from_this(), handler = std::move(handler)](const PFKeyValueChange&) {
                                      handler();
                                    });
  }

 private:
  std::shared_ptr<MXKClassMembersController> controller_;
};
}  // namespace

std::shared_ptr<MXKClassSessionController> MXKClassSessionController::initWithCourseController(
    std::shared_ptr<MXKCourseController> courseController) {
  PF_ASSERT(courseController != nullptr, "Invalid parameter not satisfying: %@", "courseController");
  auto controller = std::make_shared<MXKClassSessionController>(std::move(courseController));
  // Runs after make_shared because forward() takes a weak reference to the controller, which needs
  // an owner by then.
  controller->start();
  return controller;
}

std::shared_ptr<MXKClassSessionController> MXKClassSessionController::initWithDaemonProxyCourseIdentifier(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier) {
  PF_ASSERT(daemonProxy != nullptr, "Invalid parameter not satisfying: %@", "daemonProxy");
  PF_ASSERT(courseIdentifier != nullptr, "Invalid parameter not satisfying: %@", "courseIdentifier");
  return initWithCourseController(
      MXKCourseController::initWithDaemonProxyCourseIdentifier(std::move(daemonProxy), std::move(courseIdentifier)));
}

// The base class is initialised before the members, so courseController is still intact when its
// proxy is read and is moved away only afterwards. It is dereferenced here, so it must not be
// null; initWithCourseController asserts that beforehand.
MXKClassSessionController::MXKClassSessionController(std::shared_ptr<MXKCourseController> courseController)
    : MXKRemoteObjectController(courseController->daemonProxy()), courseController_(std::move(courseController)) {}

void MXKClassSessionController::start() {
  const auto& proxy = daemonProxy();
  // Comes before the smart groups and the cache warmer, since both are built on the members it
  // provides.
  classMembersController_ =
      MXKClassMembersController::initWithDaemonProxyCourseIdentifier(proxy, courseController_->courseIdentifier());
  groupsController_ = MXKGroupsController::initWithDaemonProxyCourseIdentifier(proxy, courseController_->courseIdentifier());
  smartGroupsController_ = MXKSmartGroupsController::controllerWithCourseIdentifierClassMemberProvider(
      classMembersController_->courseIdentifier(), classMembersController_);
  activeCourseIdentifierController_ = MXKActiveCourseIdentifierController::initWithDaemonProxy(proxy);
  applicationCacheWarmer_ = MXKApplicationCacheWarmer::warmerWithDaemonProxyClassMembersProvider(
      proxy, std::make_shared<MXKClassSessionWarmerMembers>(classMembersController_));

  // Own keys may have several sources: groups follows the fetched groups as well as the status and
  // app groups, and active follows both identifiers that isActive compares. A new source for a
  // value needs its line here, or observers miss its changes.
  forward(*courseController_, "course", "course");
  forward(*courseController_, "courseIdentifier", "courseIdentifier");
  forward(*courseController_, "courseIdentifier", "active");
  forward(*classMembersController_, "classMembers", "classMembers");
  forward(*groupsController_, "groupsByIdentifier", "groups");
  forward(*smartGroupsController_, "statusGroups", "groups");
  forward(*smartGroupsController_, "appGroups", "groups");
  forward(*activeCourseIdentifierController_, "activeCourseIdentifier", "active");
}

// Passes on both halves of a change. The prior option makes the source call the observer before
// the change too; that call becomes willChangeValueForKey and the later one didChangeValueForKey,
// so the two stay paired. The controller is captured weakly because it holds the sources and the
// observations itself.
void MXKClassSessionController::forward(PFObservable& source, const std::string& key, const std::string& ownKey) {
  auto weakSelf = weakAs<MXKClassSessionController>();
  forwardings_.push_back(
      source.addObserver(key, PFKeyValueObservingOptionPrior, [weakSelf, ownKey](const PFKeyValueChange& change) {
        auto self = weakSelf.lock();
        if (!self) return;
        if (change.isPrior)
          self->willChangeValueForKey(ownKey);
        else
          self->didChangeValueForKey(ownKey);
      }));
}

// Status groups come first, then app groups, then those of groupsController_: with 3, 1 and 2 of
// them, the last two sit at indexes 4 and 5.
std::vector<std::shared_ptr<MXKStudentGroup>> MXKClassSessionController::groups() const {
  std::vector<std::shared_ptr<MXKStudentGroup>> groups;
  for (const auto& group : smartGroupsController_->statusGroups()) groups.push_back(group);
  for (const auto& group : smartGroupsController_->appGroups()) groups.push_back(group);
  for (const auto& group : groupsController_->groups()) groups.push_back(group);
  return groups;
}

// Two missing identifiers do not count as a match: without a course or an active course the answer
// is false. The values are compared, not the pointers, as they come from different controllers.
bool MXKClassSessionController::isActive() const {
  const auto& identifier = courseIdentifier();
  const auto& active = activeCourseIdentifierController_->activeCourseIdentifier();
  return identifier && active && identifier->isEqual(*active);
}

// The fetched groups are asked first, so they win if a smart group has the same identifier,
// although groups() lists them last.
std::shared_ptr<MXKStudentGroup> MXKClassSessionController::groupWithIdentifier(const std::string& identifier) const {
  if (auto group = groupsController_->groupWithIdentifier(identifier)) return group;
  return smartGroupsController_->groupWithIdentifier(identifier);
}

// Returns a list because a student has one member for each paired device; a student not in the
// class gives an empty one.
std::vector<MXKClassMemberRef> MXKClassSessionController::classMembersForStudent(const MXKStudent& student) const {
  std::vector<MXKClassMemberRef> members;
  for (const auto& member : classMembers())
    if (member && member->studentIdentifier() == student.studentIdentifier()) members.push_back(member);
  return members;
}

void MXKClassSessionController::enqueueOperation(const std::shared_ptr<KXTOperation>& operation) {
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

std::shared_ptr<KXTRemoteTaskOperation> MXKClassSessionController::operationForRequest(
    const std::shared_ptr<KXTTaskRequest>& request) {
  return daemonProxy()->operationForRequest(request);
}

// Puts the member's pair around the request, so the daemon receives a pair request with the actual
// one inside.
std::shared_ptr<KXTRemoteTaskOperation> MXKClassSessionController::operationToPerformRequestOnClassMember(
    const std::shared_ptr<KXTTaskRequest>& request, const MXKClassMember& member) {
  auto wrapped = std::make_shared<MXKStudentDevicePairRequest>();
  wrapped->setStudentDevicePairIdentifier(member.studentDevicePairIdentifier());
  wrapped->setRemoteRequest(request);
  return operationForRequest(wrapped);
}

// Makes one operation for each non-null member, and an empty batch for an empty list. Every
// wrapper is given the same request object, so nothing that differs between members may be set on
// it.
std::shared_ptr<KXTBatchRemoteTaskOperation> MXKClassSessionController::operationToPerformRequestOnClassMembers(
    const std::shared_ptr<KXTTaskRequest>& request, const std::vector<MXKClassMemberRef>& members) {
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
  for (const auto& member : members)
    if (member) operations.push_back(operationToPerformRequestOnClassMember(request, *member));
  return std::make_shared<KXTBatchRemoteTaskOperation>(std::move(operations));
}

// Makes new operations from the requests of the old ones. Requests to members already carry their
// pair and are not wrapped a second time. Of three operations with one marked, two end up in the
// batch.
std::shared_ptr<KXTBatchRemoteTaskOperation> MXKClassSessionController::operationToRetryTaskOperations(
    const std::vector<std::shared_ptr<KXTRemoteTaskOperation>>& operations) {
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> retries;
  // A request marked as not to be sent again (a member out of reach) stays
  // out, whether the mark is on its pair request or on the request it wraps.
  for (const auto& operation : operations)
    if (operation && operation->request() && mxk_isRetryable(*operation->request()))
      retries.push_back(operationForRequest(operation->request()));
  return std::make_shared<KXTBatchRemoteTaskOperation>(std::move(retries));
}

namespace {
// Null members are dropped, so the result can be shorter than the input and its indexes need not
// match.
std::vector<MXKStudentDevicePairIdentifierRef> pairsOfClassSessionMembers(const std::vector<MXKClassMemberRef>& members) {
  std::vector<MXKStudentDevicePairIdentifierRef> pairs;
  for (const auto& member : members)
    if (member) pairs.push_back(member->studentDevicePairIdentifier());
  return pairs;
}
}  // namespace

// One request names all the pairs, so the caller follows a single operation with one outcome for
// all members, not a batch.
std::shared_ptr<KXTRemoteTaskOperation> MXKClassSessionController::operationToAddTemporaryClassMembers(
    const std::vector<MXKClassMemberRef>& members) {
  auto request = std::make_shared<MXKAddTemporaryClassMembersRequest>();
  request->setCourseIdentifier(courseIdentifier());
  request->setStudentDevicePairIdentifiers(pairsOfClassSessionMembers(members));
  return operationForRequest(request);
}

std::shared_ptr<KXTRemoteTaskOperation> MXKClassSessionController::operationToRemoveTemporaryClassMembers(
    const std::vector<MXKClassMemberRef>& members) {
  auto request = std::make_shared<MXKRemoveTemporaryClassMembersRequest>();
  request->setCourseIdentifier(courseIdentifier());
  request->setStudentDevicePairIdentifiers(pairsOfClassSessionMembers(members));
  return operationForRequest(request);
}

// The request names students rather than pairs, so it cannot single out one device of a student.
// Two members of the same student put that identifier in the list twice.
std::shared_ptr<KXTRemoteTaskOperation> MXKClassSessionController::operationToDeleteClassMembers(
    const std::vector<MXKClassMemberRef>& members) {
  auto request = std::make_shared<MXKDeleteStudentsRequest>();
  // From the fetched record: before it has come there is no course to name.
  request->setCourseIdentifier(course() ? course()->courseIdentifier() : nullptr);
  std::vector<std::string> students;
  for (const auto& member : members)
    if (member) students.push_back(member->studentIdentifier());
  request->setStudentIdentifiers(std::move(students));
  return operationForRequest(request);
}

std::shared_ptr<KXTBatchRemoteTaskOperation> MXKClassSessionController::operationToLeaveControlGroupForClassMembers(
    const std::vector<MXKClassMemberRef>& members) {
  auto request = std::make_shared<LSKLeaveControlGroupRequest>();
  // Group and leaders both come from the fetched course record and stay unset until it has
  // arrived.
  if (course()) {
    request->setGroupIdentifier(course()->courseIdentifier());
    request->setLeaderIdentifiers(course()->mentorixIdentifiers());
  }
  return operationToPerformRequestOnClassMembers(request, members);
}

std::shared_ptr<KXTBatchRemoteTaskOperation> MXKClassSessionController::operationToDenyUnenrollRequestForClassMembers(
    const std::vector<MXKClassMemberRef>& members) {
  auto request = std::make_shared<LSKSetRequestingUnenrollmentFromControlGroupRequest>();
  if (course()) request->setGroupIdentifier(course()->courseIdentifier());
  // Denying has no request of its own: it sets the member's wish to leave back to false.
  request->setRequestingUnenroll(false);
  return operationToPerformRequestOnClassMembers(request, members);
}

// Builds one share request for all the members and a tracker for each one online. Take a file
// shared with A, online and near, B, online but remote, and C, offline: the share names all three,
// A gets a working tracker, B one that has already failed with the proximity error, and C none.
std::shared_ptr<KXTBatchRemoteTaskOperation>
MXKClassSessionController::operationToShareURLsExtendingSandboxToClassMembersWithCourseIdentifier(
    const std::vector<PFURL>& urls, bool extendingSandbox, const std::vector<MXKClassMemberRef>& members,
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  // One file is enough: web links alone can go to remote members, but a list that mixes in a file
  // makes their trackers fail.
  const bool sharesFiles = std::any_of(urls.begin(), urls.end(), [](const PFURL& URL) { return URL.isFileURL(); });
  // Made anew on each call and given to the share and to its trackers, which is how they are
  // matched; two shares of the same URLs stay apart.
  const PFUUID observingUUID = PFUUID::UUID();
  auto share = std::make_shared<MXKShareRequest>();
  share->setCourseIdentifier(courseIdentifier);
  share->setTargetType(std::string("students"));
  // The target is one string, so all the pairs are packed into a single base64 value.
  share->setTargetIdentifier(
      MXKStudentDevicePairIdentifier::base64StringForStudentPairIdentifiers(pairsOfClassSessionMembers(members)));
  share->setUrls(urls);
  share->setObservingUUID(observingUUID);
  // The batch starts the trackers on the share's started notification, which
  // is only delivered to a request that handles notifications.
  share->setHandlesNotifications(true);
  // Only files need an extension to be read from outside the sandbox, so web links are filtered
  // out first.
  if (extendingSandbox) {
    std::vector<PFURL> fileURLs;
    std::copy_if(urls.begin(), urls.end(), std::back_inserter(fileURLs), [](const PFURL& URL) { return URL.isFileURL(); });
    share->setSandboxExtensions(LSKShareTarget::sandboxExtensionsForFileURLs(fileURLs));
  }
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> trackers;
  for (const auto& member : members) {
    if (!member || !member->isOnline()) continue;
    auto track = std::make_shared<MXKTrackShareRequest>(member->studentDevicePairIdentifier(), observingUUID);
    track->setHandlesNotifications(true);
    if (sharesFiles && member->isRemote()) {
      // A remote member fails right here without a request being sent. Its tracker still joins the
      // batch, so the failure shows up beside the other members' results.
      auto proximity = MXKErrorWithCodeAndUserInfo(
          MXKErrorCodeRequiresProximity,
          {{PFLocalizedDescriptionKey, PFValue(PFLocalizedString("Sharing files requires proximity"))}});
      // The error goes on the request as well as into the operation, so it can be found from
      // either.
      setMxk_customError(*track, proximity);
      trackers.push_back(KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(track, proximity));
      continue;
    }
    trackers.push_back(operationForRequest(track));
  }
  // With every member offline the list of trackers is empty, and the share is still passed on.
  return MXKBatchShareTaskOperation::make(std::move(trackers), operationForRequest(share));
}

// Each key that start() forwards has a branch here, so a newly forwarded key needs one too. Lists
// are given as their size, so a changed list of equal length shows the same value; observers that
// need the content call classMembers() or groups().
PFValue MXKClassSessionController::valueForKey(std::string_view key) const {
  if (key == "active") return PFValue(isActive());
  if (key == "classMembers") return PFValue(static_cast<std::int64_t>(classMembers().size()));
  if (key == "groups") return PFValue(static_cast<std::int64_t>(groups().size()));
  if (key == "course" || key == "courseIdentifier") return courseController_->valueForKey(key);
  return PFObservable::valueForKey(key);
}
