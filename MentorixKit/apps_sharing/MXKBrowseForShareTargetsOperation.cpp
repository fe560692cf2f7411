/*
 * Keeps a client supplied with the share targets of the active class until it is cancelled. Three
 * observations, of the active course, the catalog's groups and the student-device pairs, feed into
 * updateGroups() and postTargetsDidChangeNotification(), which sends the full list anew each time.
 * deepGroups_ remembers the last set of reachable groups, so that a group change that makes no
 * difference is not posted. Finishing and cancelling both take the observations and the connection
 * assertion down on the main run loop.
 */
#include "MentorixKit/apps_sharing/MXKBrowseForShareTargetsOperation.h"

#include <unistd.h>

#include <algorithm>

#include "MentorixKit/apps_sharing/LSKShareTargetAdditions.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKDeeplyComparableStudentGroup.h"
#include "MentorixKit/catalog/MXKFileBackedGroupImageCache.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/classsession/MXKConnectWithoutBeaconAssertion.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/kestrix/KXTTaskSession.h"
#include "platform/lessonarykit/requests/LSKBrowseForShareTargetsRequest.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/values/LSKShareTarget.h"

bool MXKBrowseForShareTargetsOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                        PFErrorRef* error) {
  return validateRequestOfClass<LSKBrowseForShareTargetsRequest>(request, error);
}

void MXKBrowseForShareTargetsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  // A manager set beforehand through setLessonaryManager is kept; otherwise the daemon's own is
  // used.
  if (!manager_) manager_ = mxk_daemonLessonaryManager();
  catalog_ = manager_->catalogController();
  // The operation holds its observations, so the callbacks capture it weakly and do nothing once
  // it is gone.
  auto weak = weakAs<MXKBrowseForShareTargetsOperation>();
  observations_.push_back(manager_->addObserver(MXKActiveCourseIdentifierKey, PFKeyValueObservingOptionNew,
                                                [weak](const PFKeyValueChange&) {
                                                  if (auto self = weak.lock()) self->activeCourseDidChange();
                                                }));
  observations_.push_back(PFNotificationCenter::defaultCenter().addObserverForName(
      MXKGroupsDidChangeInProcessNotificationName, manager_, nullptr, [weak](const PFNotification&) {
        auto self = weak.lock();
        // Catalog changes may concern groups nobody nearby belongs to, so this posts only when the
        // set of reachable groups differs.
        if (self && self->isExecuting() && self->updateGroups()) self->postTargetsDidChangeNotification();
      }));
  observations_.push_back(PFNotificationCenter::defaultCenter().addObserverForName(
      MXKActiveStudentDevicePairsDidChangeNotification, nullptr, nullptr, [weak](const PFNotification&) {
        auto self = weak.lock();
        if (!self || !self->isExecuting()) return;
        // The result is ignored because a change of pairs is posted in any case; the call still
        // refreshes deepGroups_, against which the next group change is compared.
        self->updateGroups();
        self->postTargetsDidChangeNotification();
      }));
  observing_ = true;
  // As the initial observation would: the first list goes out at once.
  activeCourseDidChange();
}

void MXKBrowseForShareTargetsOperation::activeCourseDidChange() {
  // cancelIfNeeded() releases the manager, so a late callback may find none.
  if (!isExecuting() || !manager_) return;
  // The old assertion is given up before a new one is made, so at most one is held, and none while
  // no course is active.
  if (assertion_) assertion_->deactivate();
  assertion_.reset();
  if (const auto& active = manager_->activeCourseIdentifier())
    assertion_ = std::make_shared<MXKConnectWithoutBeaconAssertion>(active, manager_);
  if (assertion_) assertion_->activate();
  updateGroups();
  postTargetsDidChangeNotification();
}

std::set<std::string> MXKBrowseForShareTargetsOperation::locallyConnectedStudentIdentifiers() const {
  std::set<std::string> students;
  if (!manager_ || !manager_->activeCourseIdentifier()) return students;
  for (const auto& pair : manager_->studentDevicePairsForCourseWithIdentifier(*manager_->activeCourseIdentifier())) {
    // A pair may name a device the manager does not know; such a pair is skipped.
    auto device = manager_->deviceWithIdentifier(pair->deviceIdentifier());
    // The set counts a student with two local devices once.
    if (device && device->transportType() == MXKDeviceTransportTypeLocalNetwork) students.insert(pair->studentIdentifier());
  }
  return students;
}

// Recomputes the groups that have at least one locally connected student and tells whether they
// differ from the last ones. Without an active course the new list is empty, so losing the course
// counts as a change if there were groups before.
bool MXKBrowseForShareTargetsOperation::updateGroups() {
  std::vector<std::shared_ptr<MXKDeeplyComparableStudentGroup>> groups;
  const auto& active = manager_ ? manager_->activeCourseIdentifier() : nullptr;
  if (active && catalog_) {
    const auto local = locallyConnectedStudentIdentifiers();
    for (const auto& group : catalog_->groupsInCourseWithIdentifier(*active)) {
      const auto members = group->studentIdentifiers();
      if (std::any_of(members.begin(), members.end(), [&](const auto& s) { return local.contains(s); }))
        groups.push_back(std::make_shared<MXKDeeplyComparableStudentGroup>(group));
    }
  }
  // The order of groups does not matter: G1, G2 against G2, G1 is the same, while a different
  // count or one group without an equal is a change.
  auto sameAs = [](const auto& a, const auto& b) {
    if (a.size() != b.size()) return false;
    for (const auto& group : a)
      if (std::none_of(b.begin(), b.end(), [&](const auto& other) { return other->isEqual(*group); })) return false;
    return true;
  };
  // Must be compared before the move below replaces the remembered groups.
  const bool changed = !sameAs(groups, deepGroups_);
  deepGroups_ = std::move(groups);
  return changed;
}

bool MXKBrowseForShareTargetsOperation::clientIsOwnUser() const {
  auto session = this->session();
  auto transport = session ? std::dynamic_pointer_cast<KXTRemoteTransport>(session->transport()) : nullptr;
  // An in-process client is this process; a socket client must show its user.
  if (!transport) return true;
  // A peer whose user is unknown counts as someone else, and so gets no pictures.
  return transport->peerUserID() && *transport->peerUserID() == ::geteuid();
}

std::vector<std::shared_ptr<LSKShareTarget>> MXKBrowseForShareTargetsOperation::fetchAvailableShareTargets() const {
  std::vector<std::shared_ptr<LSKShareTarget>> targets;
  const auto local = locallyConnectedStudentIdentifiers();
  auto course = manager_ && manager_->activeCourseIdentifier() && catalog_
                    ? catalog_->courseWithIdentifier(*manager_->activeCourseIdentifier())
                    : nullptr;
  // Without a local student even the whole-class target is held back, though the course is active.
  if (!course || local.empty()) {
    mxk_lessonaryOperation().info(
        "%{public}@: No active course or no locally connected students. Returning empty share target array.",
        description());
    return targets;
  }
  // Pictures of students only for this computer's own user.
  MXKFileBackedGroupImageCache* cache = clientIsOwnUser() ? &MXKFileBackedGroupImageCache::sharedCache() : nullptr;
  for (const auto& group : catalog_->groupsInCourseWithIdentifier(*course->courseIdentifier())) {
    const auto members = group->studentIdentifiers();
    if (std::any_of(members.begin(), members.end(), [&](const auto& s) { return local.contains(s); }))
      targets.push_back(mxk_teacherCreatedGroupShareTargetFromGroup(*group, *course, *catalog_, cache, *manager_));
  }
  // The course goes last and needs no matching group. With only S1 connected, group A of S1 and
  // S2, and group B of S3, the list is A and then the course.
  targets.push_back(mxk_courseShareTargetFromCourse(*course, *catalog_, cache, *manager_));
  return targets;
}

void MXKBrowseForShareTargetsOperation::postTargetsDidChangeNotification() {
  auto targets = fetchAvailableShareTargets();
  // The operation may have ended by now, and nothing may be posted after that.
  if (!isExecuting()) return;
  PFValue::Array dictionaries;
  for (const auto& target : targets) dictionaries.push_back(PFValue(target->dictionaryRepresentation()));
  postNotificationWithName(LSKShareTargetsDidChangeNotificationName,
                           {{LSKShareTargetsUserInfoKey, PFValue(std::move(dictionaries))}});
}

void MXKBrowseForShareTargetsOperation::didCancel() {
  // Cancel may come from any thread, while the state it takes down belongs to the main one.
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKBrowseForShareTargetsOperation>()] { self->cancelIfNeeded(); });
}

void MXKBrowseForShareTargetsOperation::cancelIfNeeded() {
  // If the operation has already ended, a late cancel must not end it a second time.
  if (!isExecuting()) return;
  if (observing_) {
    // The observations go before the manager they were registered with.
    observations_.clear();
    manager_.reset();
    catalog_.reset();
    observing_ = false;
  }
  if (assertion_) assertion_->deactivate();
  assertion_.reset();
  endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
}

void MXKBrowseForShareTargetsOperation::operationWillFinish() {
  auto self = sharedAs<MXKBrowseForShareTargetsOperation>();
  // This runs for every way of ending. After cancelIfNeeded() the observations and assertion are
  // already gone, so only the notification is left to do.
  kxt_performBlockOnMainRunLoop([self] {
    self->observations_.clear();
    if (self->assertion_) self->assertion_->deactivate();
    self->assertion_.reset();
    // Posted last, so that whoever hears it finds the connection assertion already released.
    PFNotificationCenter::defaultCenter().postNotificationName(MXKBrowseForShareTargetsOperationWillFinishNotificationName,
                                                              self);
  });
}
