/*
 * Turns the hub's callbacks into notifications for observers in the process, for the apps behind
 * the task server and for the teacher's screen. Changes of course, permissions, lists and shared
 * links are posted at once. Changes of pairs and devices are gathered in opposing sets of
 * identifiers; the first one starts a timer, and its firing posts what is left and empties the
 * sets. Shared links and unenrolment requests can also raise a user notification carrying a badge,
 * and withdrawing a request sends the new badge count through the student daemon. The sets and the
 * timer belong to the main thread.
 */
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"

#include <utility>
#include <vector>

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/setup/MXKLocalizedStrings.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "MentorixKit/protocol/MXKTaskServerAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFUserNotificationCenter.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/requests/LSKSetLessonaryBadgeCountRequest.h"

namespace {
// Both texts serve as lookup key and as default value in the table below, so rewording one also
// changes the key its translations are found by.
constexpr const char* kStudentDidShareText = "A student has shared with you via Sendlet.";
constexpr const char* kStudentRequestsUnenrollFormat = "%@ has requested to be removed from this class.";

PF_LOCALIZED_TABLE("Localizable", {
                                      {kStudentDidShareText, kStudentDidShareText},
                                      {kStudentRequestsUnenrollFormat, kStudentRequestsUnenrollFormat},
                                  });

PFValue notifierStringArray(const std::set<std::string>& strings) {
  PFValue::Array array;
  // The set iterates in sorted order, so the array is sorted and free of duplicates, whatever
  // order the changes came in.
  for (const auto& string : strings) array.emplace_back(string);
  return PFValue(std::move(array));
}

// The identifier of one shared item: an object answering "identifier", or a
// dictionary holding it.
PFValue notifierLinkIdentifier(const PFValue& link) {
  if (link.isDictionary()) return link["identifier"];
  // Anything that is neither a dictionary nor an observable object yields null, which the caller
  // drops.
  if (auto observable = link.objectAs<PFObservable>()) return observable->valueForKey("identifier");
  return PFValue();
}

// The identifiers of a collection of shared items, in a collection of the
// same kind: a list stays a list, a set a set.
PFValue notifierLinkIdentifiers(const PFValue& links) {
  std::vector<PFValue> identifiers;
  auto collect = [&](const std::vector<PFValue>& members) {
    // Items without an identifier are skipped, so the result can be shorter than the collection
    // passed in.
    for (const auto& link : members) {
      auto identifier = notifierLinkIdentifier(link);
      if (!identifier.isNull()) identifiers.push_back(std::move(identifier));
    }
  };
  if (const auto* set = links.setValue()) {
    collect(set->members);
    return PFValue::makeSet(std::move(identifiers));
  }
  // A value that is neither a set nor an array ends up as an empty array, so the user info key is
  // still present for the receiver.
  if (const auto* array = links.arrayValue()) collect(*array);
  return PFValue(PFValue::Array(std::move(identifiers)));
}
}  // namespace

std::string MXKUnenrollRequestUserNotificationIdentifierForStudentIdentifier(const std::string& studentIdentifier) {
  // Built from the student alone, so a later change of the same request finds the notification
  // posted earlier. A student "S1" gives "S1_" followed by the suffix.
  return PFFormat("%@_%@", studentIdentifier, MXKUserNotificationActionUnenrollRequestIdentifierSuffix);
}

MXKLessonaryManagerNotifierDelegate::MXKLessonaryManagerNotifierDelegate(std::shared_ptr<KXTTaskServer> taskServer,
                                                                         StudentDaemonConnector connector)
    : taskServer_(std::move(taskServer)), studentDaemonConnector_(std::move(connector)) {
  // An empty connector is replaced by the real daemon proxy; a caller that passes its own decides
  // where badge requests go.
  if (!studentDaemonConnector_)
    studentDaemonConnector_ = []() -> std::shared_ptr<LSKRequestPerformingProtocol> {
      return MXKStudentDaemonProxy::proxyWithTransportProvider();
    };
}

MXKLessonaryManagerNotifierDelegate::~MXKLessonaryManagerNotifierDelegate() { cancelMemberUpdateNotificationTimer(); }

void MXKLessonaryManagerNotifierDelegate::postNotificationWithNameUserInfo(const std::string& name,
                                                                            const PFValue::Dictionary& userInfo) {
  PF_ASSERT_MAIN_THREAD();
  // Observers in the process get the bare name here, without sender or user info; the details
  // travel only with the post through the task server.
  PFNotificationCenter::defaultCenter().postNotificationName(name);
  mxk_postNotificationRespectingSuppressionPreferenceWithNameUserInfo(taskServer_, name, userInfo);
}

// --- At once ------------------------------------------------------------------

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerActiveCourseIdentifierDidChange(MXKLessonaryManager& manager) {
  PFValue::Dictionary userInfo;
  // With no active course, or an empty identifier, the key is left out altogether, so a receiver
  // has to read its absence as no course.
  if (const auto& active = manager.activeCourseIdentifier(); active && !active->stringValue().empty())
    userInfo.emplace(MXKActiveCourseIdentifierStringUserInfoKey, PFValue(active->stringValue()));
  postNotificationWithNameUserInfo(MXKActiveCourseIdentifierDidChangeNotificationName, userInfo);
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerPermissionsDidChangeForStudentWithIdentifier(
    MXKLessonaryManager&, const std::shared_ptr<MXKStudentDevicePairIdentifier>& studentDevicePairIdentifier) {
  PF_PARAMETER_ASSERT(studentDevicePairIdentifier);
  postNotificationWithNameUserInfo(MXKStudentPermissionsDidChangeNotificationName,
                                   {{MXKStudentPermissionsStudentDevicePairIdentifierUserInfoKey,
                                     PFValue(studentDevicePairIdentifier->stringValue())}});
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidUpdateCourses(MXKLessonaryManager&) {
  postNotificationWithNameUserInfo(MXKCoursesDidChangeNotificationName);
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidUpdateGroups(MXKLessonaryManager&) {
  postNotificationWithNameUserInfo(MXKGroupsDidChangeNotificationName);
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidUpdateStudents(MXKLessonaryManager&) {
  postNotificationWithNameUserInfo(MXKStudentsDidChangeNotificationName);
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidUpdateAuxiliaryInfo(MXKLessonaryManager&) {
  postNotificationWithNameUserInfo(MXKCourseAuxiliaryInfoDidChangeNotificationName);
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerWantsToBeamcastClassInfoForInvitationSessionWithRouteUID(
    MXKLessonaryManager&, const std::string& routeUID) {
  PFValue::Dictionary userInfo;
  // An empty route is expressed by a missing key, not by an empty string; the screen identifier
  // below is handled the same way.
  if (!routeUID.empty()) userInfo.emplace(MXKBeamcastClassInfoForInvitationSessionRouteUIDKey, PFValue(routeUID));
  postNotificationWithNameUserInfo(MXKBeamcastClassInfoForInvitationSessionNotificationName, userInfo);
}

void MXKLessonaryManagerNotifierDelegate::
    lessonaryManagerWantsToExternalDisplayClassInfoForInvitationSessionToScreenWithIdentifier(
        MXKLessonaryManager&, const std::string& screenIdentifier) {
  PFValue::Dictionary userInfo;
  if (!screenIdentifier.empty())
    userInfo.emplace(MXKExternalDisplayClassInfoForInvitationSessionScreenIdentifierKey, PFValue(screenIdentifier));
  postNotificationWithNameUserInfo(MXKExternalDisplayClassInfoForInvitationSessionNotificationName, userInfo);
}

// --- Coalesced ----------------------------------------------------------------

void MXKLessonaryManagerNotifierDelegate::recordPairChange(
    const std::shared_ptr<MXKStudentDevicePairIdentifier>& studentDevicePairIdentifier, std::set<std::string>& into,
    std::set<std::string>& outOf) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(studentDevicePairIdentifier);
  // Example: a pair added and then removed within one interval is erased from the added set and
  // not entered in the removed one, so nothing is posted about it. Adding it once more enters it
  // again. A pair is therefore in at most one of the two sets, and what remains is the net change.
  const auto string = studentDevicePairIdentifier->stringValue();
  // A change that undoes one still pending cancels it out.
  if (!outOf.erase(string)) into.insert(string);
  scheduleChangeNotificationTimerIfNeeded();
}

void MXKLessonaryManagerNotifierDelegate::recordDeviceChange(const std::string& identifier, std::set<std::string>& into,
                                                             std::set<std::string>& outOf) {
  PF_ASSERT_MAIN_THREAD();
  // The last report of a burst wins.
  outOf.erase(identifier);
  // Unlike pairs, opposite reports do not cancel out: an update may concern a device the apps
  // already know, so its removal must still be told. Updated and then removed, a device is
  // reported as removed only; repeated updates collapse into one entry.
  into.insert(identifier);
  scheduleChangeNotificationTimerIfNeeded();
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidAddActiveStudentDevicePair(
    MXKLessonaryManager&, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) {
  recordPairChange(pair, addedActiveMemberIdentifierStrings_, removedActiveMemberIdentifierStrings_);
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidRemoveActiveStudentDevicePair(
    MXKLessonaryManager&, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) {
  // The same sets as for an addition, in swapped roles: the removal goes into the first unless it
  // undoes a pending addition in the second.
  recordPairChange(pair, removedActiveMemberIdentifierStrings_, addedActiveMemberIdentifierStrings_);
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidAddNearbyStudentDevicePair(
    MXKLessonaryManager&, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) {
  recordPairChange(pair, addedNearbyMemberIdentifierStrings_, removedNearbyMemberIdentifierStrings_);
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidRemoveNearbyStudentDevicePair(
    MXKLessonaryManager&, const std::shared_ptr<MXKStudentDevicePairIdentifier>& pair) {
  recordPairChange(pair, removedNearbyMemberIdentifierStrings_, addedNearbyMemberIdentifierStrings_);
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidUpdateDeviceWithIdentifier(MXKLessonaryManager&,
                                                                                      const std::string& identifier) {
  recordDeviceChange(identifier, updatedDeviceIdentifierStrings_, removedDeviceIdentifierStrings_);
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidRemoveDeviceWithIdentifier(MXKLessonaryManager&,
                                                                                      const std::string& identifier) {
  // Swapped against the update above, so that a removal displaces a pending update of the same
  // device.
  recordDeviceChange(identifier, removedDeviceIdentifierStrings_, updatedDeviceIdentifierStrings_);
}

void MXKLessonaryManagerNotifierDelegate::scheduleChangeNotificationTimerIfNeeded() {
  // The interval runs from the first change of a burst.
  if (memberUpdateNotificationTimer_) return;
  auto weak = weakAs<MXKLessonaryManagerNotifierDelegate>();
  // Later changes do not push the firing back, so a steady stream cannot hold notifications up for
  // ever. With an interval of 2 s, changes at 0, 1 and 1.9 s go out together at 2 s, and one at
  // 2.5 s goes out at 4.5 s.
  memberUpdateNotificationTimer_ = PFRunLoop::main().scheduleTimer(minimumNotificationInterval_, [weak] {
    if (auto notifier = weak.lock()) notifier->memberUpdateNotificationTimerFired();
  });
}

void MXKLessonaryManagerNotifierDelegate::cancelMemberUpdateNotificationTimer() {
  // The member is emptied before the cancel, which makes a second call harmless. An empty member
  // is also what allows scheduleChangeNotificationTimerIfNeeded to start the next interval.
  if (auto timer = std::exchange(memberUpdateNotificationTimer_, nullptr)) timer->cancel();
}

void MXKLessonaryManagerNotifierDelegate::memberUpdateNotificationTimerFired() {
  // This step comes first and drops the fired timer even when no active pair has changed. The
  // device step does not drop it itself and relies on that; with the timer left in place, no later
  // change would be scheduled.
  postActiveClassMemberChangeNotificationIfNeeded();
  postNearbyClassMemberChangeNotificationIfNeeded();
  postDeviceChangeNotificationIfNeeded();
}

void MXKLessonaryManagerNotifierDelegate::postActiveClassMemberChangeNotificationIfNeeded() {
  PFValue::Dictionary userInfo;
  // A key is present only when its list has entries; if both changes cancelled out, the user info
  // stays empty and nothing is posted.
  if (!addedActiveMemberIdentifierStrings_.empty())
    userInfo.emplace(MXKAddedStudentDevicePairIdentifierStringsUserInfoKey,
                     notifierStringArray(addedActiveMemberIdentifierStrings_));
  if (!removedActiveMemberIdentifierStrings_.empty())
    userInfo.emplace(MXKRemovedStudentDevicePairIdentifierStringsUserInfoKey,
                     notifierStringArray(removedActiveMemberIdentifierStrings_));
  if (!userInfo.empty()) {
    postNotificationWithNameUserInfo(MXKActiveStudentDevicePairsDidChangeNotificationName, userInfo);
    // The helper's local post carries neither sender nor user info, so observers in the process
    // that need the changed pairs get them from this one.
    PFNotificationCenter::defaultCenter().postNotificationName(MXKActiveStudentDevicePairsDidChangeNotificationName,
                                                               shared_from_this(), userInfo);
  }
  cancelMemberUpdateNotificationTimer();
  addedActiveMemberIdentifierStrings_.clear();
  removedActiveMemberIdentifierStrings_.clear();
}

void MXKLessonaryManagerNotifierDelegate::postNearbyClassMemberChangeNotificationIfNeeded() {
  PFValue::Dictionary userInfo;
  if (!addedNearbyMemberIdentifierStrings_.empty())
    userInfo.emplace(MXKAddedStudentDevicePairIdentifierStringsUserInfoKey,
                     notifierStringArray(addedNearbyMemberIdentifierStrings_));
  if (!removedNearbyMemberIdentifierStrings_.empty())
    userInfo.emplace(MXKRemovedStudentDevicePairIdentifierStringsUserInfoKey,
                     notifierStringArray(removedNearbyMemberIdentifierStrings_));
  if (!userInfo.empty()) postNotificationWithNameUserInfo(MXKNearbyStudentDevicePairsDidChangeNotificationName, userInfo);
  cancelMemberUpdateNotificationTimer();
  // The strings have been copied into the user info by now. Left in the sets, they would be
  // reported again with the next burst and would cancel out opposite changes that are real.
  addedNearbyMemberIdentifierStrings_.clear();
  removedNearbyMemberIdentifierStrings_.clear();
}

void MXKLessonaryManagerNotifierDelegate::postDeviceChangeNotificationIfNeeded() {
  if (updatedDeviceIdentifierStrings_.empty() && removedDeviceIdentifierStrings_.empty()) return;
  // Both keys are sent even if one list is empty, unlike the pair notifications, which leave an
  // empty list out.
  postNotificationWithNameUserInfo(MXKConnectedDevicesDidChangeNotificationName,
                                   {{MXKUpdatedDeviceIdentifiersUserInfoKey, notifierStringArray(updatedDeviceIdentifierStrings_)},
                                    {MXKRemovedDeviceIdentifiersUserInfoKey, notifierStringArray(removedDeviceIdentifierStrings_)}});
  updatedDeviceIdentifierStrings_.clear();
  removedDeviceIdentifierStrings_.clear();
}

// --- Shared items, unenrolment and the badge ----------------------------------

std::int64_t MXKLessonaryManagerNotifierDelegate::totalBadgeCountWithLessonaryManager(const MXKLessonaryManager& manager) {
  // Example: 3 links received in the background and 2 students asking to leave give a badge of 5.
  // The first part returns to 0 when an app takes the first activity assertion.
  return manager.countOfReceivedSharedLinksInBackground() +
         static_cast<std::int64_t>(manager.countOfStudentsRequestingUnenrollment());
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidAddLinks(MXKLessonaryManager& manager, const PFValue& links) {
  // The banner is for a teacher who is not in the app. The notification to the apps below goes out
  // in either case.
  if (!manager.adminApplicationIsActive()) {
    PFUserNotificationRequest request;
    // A fresh identifier makes each arrival a request of its own, while unenrolment requests use
    // one fixed identifier per student. A batch of several links still gets a single banner.
    request.identifier = PFUUID::UUID().UUIDString();
    request.content.body = MXKBridgedLocalizedString(kStudentDidShareText);
    request.content.sound = "default";
    request.content.categoryIdentifier = MXKUserNotificationStudentDidShareLinkCategoryIdentifier;
    request.content.badge = totalBadgeCountWithLessonaryManager(manager);
    PFUserNotificationCenter::current().addNotificationRequest(request, [](PFErrorRef error) {
      if (error)
        mxk_lessonaryGeneral().error("Unable to post student sharing notification with error: %{public}@",
                                     PFVerboseDescription(error));
    });
  }
  postNotificationWithNameUserInfo(MXKDidAddSharedLinksNotificationName,
                                   {{MXKSharedLinkIdentifiersUserInfoKey, notifierLinkIdentifiers(links)}});
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidDeleteLinks(MXKLessonaryManager&, const PFValue& links) {
  postNotificationWithNameUserInfo(MXKDidDeleteSharedLinksNotificationName,
                                   {{MXKSharedLinkIdentifiersUserInfoKey, notifierLinkIdentifiers(links)}});
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidUpdateLinks(MXKLessonaryManager&, const PFValue& links) {
  postNotificationWithNameUserInfo(MXKDidUpdateSharedLinksNotificationName,
                                   {{MXKSharedLinkIdentifiersUserInfoKey, notifierLinkIdentifiers(links)}});
}

void MXKLessonaryManagerNotifierDelegate::lessonaryManagerDidUpdateStudentUnenrollRequestState(
    MXKLessonaryManager& manager, const std::shared_ptr<MXKStudent>& student) {
  PF_ASSERT_MAIN_THREAD();
  if (!student) return;
  // Computed before the query, so the answering thread only compares strings and need not read the
  // student.
  const auto identifier = MXKUnenrollRequestUserNotificationIdentifierForStudentIdentifier(student->studentIdentifier());
  // Hub and notifier are held weakly while the answer is pending; if either has gone by then, the
  // answer is dropped. The student is held strongly, so it is still there to be examined.
  auto weakManager = manager.weakAs<MXKLessonaryManager>();
  auto weakSelf = weakAs<MXKLessonaryManagerNotifierDelegate>();
  // The centre answers on a thread of its own; what follows reads and
  // changes the hub's main-thread state, so it goes back there first.
  PFUserNotificationCenter::current().getDeliveredNotifications(
      [weakManager, weakSelf, student, identifier](std::vector<PFUserNotificationRequest> delivered) {
        bool found = false;
        for (const auto& request : delivered) found = found || request.identifier == identifier;
        PFRunLoop::main().performBlock([weakManager, weakSelf, student, found] {
          auto self = weakSelf.lock();
          auto manager = weakManager.lock();
          if (self && manager) self->unenrollRequestStateDidChange(manager, student, found);
        });
      });
}

void MXKLessonaryManagerNotifierDelegate::unenrollRequestStateDidChange(const std::shared_ptr<MXKLessonaryManager>& manager,
                                                                        const std::shared_ptr<MXKStudent>& student,
                                                                        bool delivered) {
  PF_ASSERT_MAIN_THREAD();
  const auto identifier = MXKUnenrollRequestUserNotificationIdentifierForStudentIdentifier(student->studentIdentifier());
  // The request state is read now, not when the query was sent, so a request withdrawn in the
  // meantime takes this branch.
  if (!student->isRequestingUnenroll()) {
    // No notification of this student is on display, so there is nothing to take back.
    if (!delivered) return;
    PFUserNotificationCenter::current().removeDeliveredNotificationsWithIdentifiers({identifier});
    // No new notification follows that could carry the lower number, so the badge is set by a
    // request of its own. With 3 links, and one of 2 requests withdrawn, it goes from 5 to 4.
    setLessonaryBadgeCount(totalBadgeCountWithLessonaryManager(*manager));
    return;
  }
  // Still on screen, or the teacher is looking at the app.
  if (delivered || manager->adminApplicationIsActive()) return;
  PFUserNotificationRequest request;
  request.identifier = identifier;
  // A student without a full name leaves the placeholder's place empty rather than stopping the
  // notification.
  request.content.body =
      PFFormat(MXKBridgedLocalizedString(kStudentRequestsUnenrollFormat), student->fullName().value_or(""));
  request.content.sound = "default";
  request.content.categoryIdentifier = MXKUserNotificationStudentUnenrollRequestCategoryIdentifier;
  // Carries the student's identifier as a value of its own, so whoever handles the notification
  // need not take the request identifier apart.
  request.content.userInfo =
      PFValue::dictionary({{MXKUserNotificationStudentIdentifierKey, PFValue(student->studentIdentifier())}});
  request.content.badge = totalBadgeCountWithLessonaryManager(*manager);
  PFUserNotificationCenter::current().addNotificationRequest(request, [](PFErrorRef error) {
    if (error)
      mxk_lessonaryGeneral().error("Unable to post student unenroll request notification with error: %{public}@",
                                   PFVerboseDescription(error));
  });
}

void MXKLessonaryManagerNotifierDelegate::setLessonaryBadgeCount(std::int64_t count) {
  auto request = std::make_shared<LSKSetLessonaryBadgeCountRequest>();
  request->setBadgeCount(count);
  auto proxy = studentDaemonConnector_ ? studentDaemonConnector_() : nullptr;
  // Without a proxy or an operation the attempt ends silently and no badge request is sent.
  if (!proxy) return;
  auto operation = proxy->operationForRequest(request);
  if (!operation) return;
  // The proxy lives until the operation has ended.
  auto holder = std::make_shared<std::shared_ptr<LSKRequestPerformingProtocol>>(std::move(proxy));
  auto weakSelf = weakAs<MXKLessonaryManagerNotifierDelegate>();
  // The handler shares ownership of the proxy through the holder and empties it once the operation
  // has finished, even if the notifier is already gone. Otherwise the proxy would live as long as
  // the operation keeps its handler.
  operation->addTargetSelectorForOperationEvents(
      nullptr,
      [weakSelf, holder](const std::shared_ptr<KXTOperation>& op) {
        if (auto self = weakSelf.lock()) self->setLessonaryBadgeCountOperationDidFinish(op);
        holder->reset();
      },
      KXTOperationEventFinished);
  // Queued only after the handler is attached, so that even a quick finish is reported and the
  // proxy is released.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void MXKLessonaryManagerNotifierDelegate::setLessonaryBadgeCountOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  // A failure is only logged and not retried; the next badge is computed afresh from the hub's
  // counts, so no state has to be put right here.
  if (auto error = operation->error())
    mxk_lessonaryGeneral().error("Unable to set Lessonary's badge count: %{public}@", PFVerboseDescription(error));
}
