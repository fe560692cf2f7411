/*
 * Holds the state of one simulated device in memory and carries out a teacher's requests against
 * it. performRequest picks a handler by the request's type; the handler checks its input, writes
 * device properties through set() and records log events. What changed gathers in pendingChanges_
 * and pendingEvents_ until flush() hands it to the callbacks, so one request gives at most one
 * report of each kind. Logging in and out finishes later, in a timer step that flushes by itself.
 * The user identifier and the trusted fingerprints are derived from the enrolments and worked out
 * again when those change.
 */
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/values/LSKApplicationInfo.h"
#include "platform/lessonarykit/requests/LSKAssignUserRequest.h"
#include "platform/lessonarykit/LSKDataAdditions.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/requests/LSKEmptyRequest.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/values/LSKEventLog.h"
#include "platform/lessonarykit/values/LSKFeaturePermission.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchCoursePermissionsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchCoursePermissionsResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchLastLoginDateRequest.h"
#include "platform/lessonarykit/requests/LSKFetchLastLoginDateResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchLogEventsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchLogEventsResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchResourceRequest.h"
#include "platform/lessonarykit/requests/LSKFetchResourceResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotRequest.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchStagedAdHocIdentityCertificateRequest.h"
#include "platform/lessonarykit/requests/LSKFetchStagedAdHocIdentityCertificateResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchUserImageRequest.h"
#include "platform/lessonarykit/requests/LSKFetchUserImageResultObject.h"
#include "platform/lessonarykit/requests/LSKHideAppsRequest.h"
#include "platform/lessonarykit/requests/LSKLeaveControlGroupRequest.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"
#include "platform/lessonarykit/requests/LSKRefuseStudentShareRequest.h"
#include "platform/lessonarykit/configuration/LSKRestrictions.h"
#include "platform/lessonarykit/requests/LSKSetBeamcastRouteRequest.h"
#include "platform/lessonarykit/requests/LSKSetCourseMascotAndColorRequest.h"
#include "platform/lessonarykit/requests/LSKSetCoursePropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKSetLessonaryBadgeCountRequest.h"
#include "platform/lessonarykit/requests/LSKSetRequestingUnenrollmentFromControlGroupRequest.h"
#include "platform/lessonarykit/requests/LSKSetUserImageRequest.h"
#include "platform/lessonarykit/requests/LSKSetUserImageResultObject.h"
#include "platform/lessonarykit/requests/LSKSetUserPropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"
#include "platform/lessonarykit/requests/LSKStartAppLockRequest.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"
#include "platform/lessonarykit/requests/LSKUpdatePickableBeamcastRoutesRequest.h"
#include "platform/lessonarykit/student/LSKSimulatedScreenshot.h"

namespace {
using Outcome = LSKSimulatedDeviceState::Outcome;

// Longest text a request may bring for a name or label; longer is refused.
constexpr std::size_t kMaximumStateTextBytes = 1024;
// Most items a list in a request may hold.
constexpr std::size_t kMaximumListCount = 1024;

Outcome invalid(const std::string& parameter) { return Outcome::failure(LSKInvalidParameterError(parameter)); }

// Callers dereference the optional once this has passed, so an absent text has to fail here along
// with an empty one. The limit counts bytes, so a name in a script with several bytes to a
// character reaches it sooner.
bool usableText(const std::optional<std::string>& text) {
  return text && !text->empty() && text->size() <= kMaximumStateTextBytes;
}

// "17.4.1" against "12.2": whether the dotted version is at least the other.
bool versionIsAtLeast(const std::string& version, std::initializer_list<int> minimum) {
  std::vector<long> parts;
  std::size_t at = 0;
  // The bound is inclusive so that a trailing dot still gives a last, empty component, which
  // counts as 0: "12." is read as 12 and 0. Components past the eighth are ignored.
  while (at <= version.size() && parts.size() < 8) {
    const std::size_t dot = version.find('.', at);
    const std::string part = version.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    long value = 0;
    for (char c : part) {
      // One character that is not a digit fails the whole version, so "12.2b1" does not pass for
      // 12.2. The size test runs before the multiplication and keeps the value at or below
      // 1000009, which fits even a 32-bit long.
      if (c < '0' || c > '9' || value > 100000) return false;
      value = value * 10 + (c - '0');
    }
    parts.push_back(value);
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  std::size_t index = 0;
  for (int wanted : minimum) {
    // Components the version lacks count as 0, and the first difference decides. "12" against 12.2
    // is equal at 12, then 0 is below 2, so the answer is false; "10.15" against 10.14.4 is
    // settled as true at 15 over 14. When all wanted components are equal the loop runs out and
    // the version passes.
    const long have = index < parts.size() ? parts[index] : 0;
    if (have != wanted) return have > wanted;
    ++index;
  }
  return true;
}

// The same certificates in the same order, by their bytes.
bool sameCertificates(const std::vector<LSKCertificateRef>& kept, const std::vector<LSKCertificateRef>& sent) {
  // Given both ends of both ranges, std::equal also returns false for lists of different length. A
  // null entry matches only another null, so no null pointer is dereferenced.
  return std::equal(kept.begin(), kept.end(), sent.begin(), sent.end(), [](const auto& a, const auto& b) {
    return a && b ? a->dataRepresentation() == b->dataRepresentation() : a == b;
  });
}

PFValue::Array routeDictionaries(const std::vector<LSKSimulatedBeamcastRoute>& routes) {
  PFValue::Array array;
  for (const auto& route : routes) {
    // The dictionary says whether a route wants a PIN but does not carry the PIN, as it is
    // reported to teachers. setBeamcastRoute compares the PIN on the device.
    array.push_back(PFValue::dictionary({{"RouteUID", PFValue(route.UID)},
                                         {"RouteName", PFValue(route.name)},
                                         {"RouteRequiresBeamcastPIN", PFValue(!route.PIN.empty())}}));
  }
  return array;
}
}  // namespace

// The name and clock parameters are moved from, so later initialisers read the members instead.
// Members are initialised in the order they are declared, so identifier_ has to be declared before
// device_, and clock_ before sessionStart_. The token is new for each object, which lets
// fetchLogEvents recognise a cursor that belongs to an earlier run of the device.
LSKSimulatedDeviceState::LSKSimulatedDeviceState(std::string identifier, LSKSimulatedDeviceProfile profile,
                                                 std::shared_ptr<LSKTimerPrimitives> timers, Clock clock)
    : identifier_(std::move(identifier)),
      profile_(std::move(profile)),
      timers_(std::move(timers)),
      clock_(clock ? std::move(clock) : Clock([] { return PFDate::now(); })),
      device_(std::make_shared<LSKDevice>(identifier_)),
      sessionToken_(PFUUID::UUID().UUIDString()),
      sessionStart_(clock_()) {
  // scheduleLoginStep uses the timers without a check of its own.
  PF_PARAMETER_ASSERT(timers_ != nullptr);
  auto& d = *device_;
  d.setName(profile_.name);
  d.setPlatform(profile_.platform);
  d.setSystemVersion(profile_.systemVersion);
  d.setCurrentLocaleIdentifier(profile_.localeIdentifier);
  d.setEphemeralMultiUser(profile_.ephemeralMultiUser);
  d.setLockState(LSKSimulatedLockStateUnlocked);
  d.setScreenState(LSKSimulatedScreenOn);
  d.setChargingState(1);
  d.setBatteryLevel(profile_.batteryLevel);
  d.setPasscodeEnabled(true);
  d.setAppLocked(false);
  d.setMuted(false);
  d.setRequestingUnenroll(false);
  d.setDeviceOrientation(3);
  d.setInterfaceOrientation(3);
  d.setDisplays(PFValue::Array{PFValue::dictionary({{"Orientation", PFValue(3)},
                                                    {"Width", PFValue(static_cast<double>(profile_.screenWidth))},
                                                    {"Height", PFValue(static_cast<double>(profile_.screenHeight))},
                                                    {"Primary", PFValue(true)}})});
  // Built by the same helper as later route reports, so set() can compare the two and see that
  // nothing changed.
  d.setAvailableBeamcastRoutes(routeDictionaries(profile_.beamcastRoutes));
  PFValue::Array infos;
  std::vector<std::string> bundleIdentifiers;
  for (const auto& app : profile_.installedApplications) {
    infos.push_back(PFValue(
        LSKApplicationInfo(app.bundleIdentifier, app.shortVersionString, app.bundleVersion, app.displayName)
            .dictionaryRepresentation()));
    bundleIdentifiers.push_back(app.bundleIdentifier);
  }
  d.setInstalledApplicationInfo(std::move(infos));
  d.setInstalledApplications(std::move(bundleIdentifiers));
  d.setAllOpenApplications(std::vector<std::string>{});
  d.setTrustedAnchorCertificateFingerprints(std::vector<std::string>{});
  // Uses the same path as a later login, but at once and without the timer. An empty base
  // identifier in the profile means nobody is logged in, and the login state set next follows the
  // same test.
  logInUser(profile_.userBaseIdentifier, profile_.userDisplayName, profile_.userGivenName, profile_.userFamilyName,
            profile_.userVorelID);
  d.setLoginState(profile_.userBaseIdentifier.empty() ? LSKSimulatedLoginStateLoginWindow
                                                      : LSKSimulatedLoginStateLoggedIn);
  // logInUser goes through set() and so leaves entries behind. The starting state is not a change,
  // and without this the first request would report it as one.
  pendingChanges_.clear();
}

LSKSimulatedDeviceState::~LSKSimulatedDeviceState() {
  *alive_ = false;
  // The waiting step holds a plain pointer to this object, so it has to be cancelled before the
  // members go away.
  if (loginStep_) loginStep_->cancel();
}

// ---------------------------------------------------------------------------
// Dispatch

std::optional<Outcome> LSKSimulatedDeviceState::performRequest(const KXTTaskRequest& request) {
  // Stays empty when no branch below matches, which lets the caller tell a request the device does
  // not know from one it refused. The first matching cast wins, so a request class derived from
  // another one handled here has to be tested before its base.
  std::optional<Outcome> outcome;
  if (auto* r = dynamic_cast<const LSKLockRequest*>(&request)) {
    outcome = lock(*r);
  } else if (dynamic_cast<const LSKUnlockRequest*>(&request)) {
    outcome = unlock();
  } else if (auto* r = dynamic_cast<const LSKOpenAppRequest*>(&request)) {
    outcome = openApp(*r);
  } else if (auto* r = dynamic_cast<const LSKStartAppLockRequest*>(&request)) {
    outcome = startAppLock(r->bundleIdentifier());
  } else if (auto* r = dynamic_cast<const LSKOpenURLRequest*>(&request)) {
    outcome = openURL(*r);
  } else if (auto* r = dynamic_cast<const LSKRefuseStudentShareRequest*>(&request)) {
    // Both texts may be absent; only their length can refuse the request. An absent reason is kept
    // as an empty string, while an absent item name stays absent.
    if ((r->sharedItemName() && r->sharedItemName()->size() > kMaximumStateTextBytes) ||
        (r->localizedReason() && r->localizedReason()->size() > kMaximumStateTextBytes))
      outcome = invalid("localizedReason");
    else {
      refusedShares_.push_back({r->sharedItemName(), r->errorCode(), r->localizedReason().value_or("")});
      outcome = Outcome::success();
    }
  } else if (auto* r = dynamic_cast<const LSKHideAppsRequest*>(&request)) {
    outcome = hideApps(r->bundleIdentifiers());
  } else if (auto* r = dynamic_cast<const LSKSetVolumeRequest*>(&request)) {
    outcome = setVolume(r->volume());
  } else if (dynamic_cast<const LSKLogOutUserRequest*>(&request)) {
    outcome = logOut();
  } else if (auto* r = dynamic_cast<const LSKAssignUserRequest*>(&request)) {
    outcome = assignUser(*r);
  } else if (auto* r = dynamic_cast<const LSKSetBeamcastRouteRequest*>(&request)) {
    outcome = setBeamcastRoute(*r);
  } else if (dynamic_cast<const LSKUpdatePickableBeamcastRoutesRequest*>(&request)) {
    // A fresh look finds the same routes; the list is reported again all the same.
    PFValue routes(routeDictionaries(profile_.beamcastRoutes));
    set(LSKDeviceAvailableBeamcastRoutesKey, routes);
    // set() drops a value equal to the current one, so the entry is written here directly to make
    // flush() report it. If set() did record a change, this puts the same value in its place.
    pendingChanges_[LSKDeviceAvailableBeamcastRoutesKey] = std::move(routes);
    outcome = Outcome::success();
  } else if (auto* r = dynamic_cast<const LSKFetchScreenshotRequest*>(&request)) {
    auto png = LSKSimulatedScreenshot::PNGForState(*this, r->maxWidth(), r->maxHeight());
    if (!png) {
      outcome = Outcome::failure(png.error());
    } else {
      auto result = std::make_shared<LSKFetchScreenshotResultObject>();
      // An empty picture counts as success with no data in the result. Only an error from the
      // drawing itself fails the request.
      if (!png->empty()) result->setScreenshotData(*png);
      outcome = Outcome::success(result);
    }
  } else if (auto* r = dynamic_cast<const LSKFetchDevicePropertiesRequest*>(&request)) {
    outcome = fetchProperties(r->propertyKeys());
  } else if (auto* r = dynamic_cast<const LSKFetchApplicationsRequest*>(&request)) {
    outcome = fetchApplications(*r);
  } else if (auto* r = dynamic_cast<const LSKFetchLogEventsRequest*>(&request)) {
    outcome = fetchLogEvents(*r);
  } else if (auto* r = dynamic_cast<const LSKFetchResourceRequest*>(&request)) {
    // Only what the student shared is published; the device never reads
    // its files for a URL a peer names.
    auto published = r->resourceURL() ? publishedResources_.find(r->resourceURL()->absoluteString())
                                      : publishedResources_.end();
    // The URL has to match a published one exactly as a string. A request without a URL also
    // arrives here as end(), and the last branch tells the two apart: no URL is an invalid
    // parameter, an unknown one is an item not found.
    if (published != publishedResources_.end()) {
      auto result = std::make_shared<LSKFetchResourceResultObject>();
      result->setResourceData(published->second);
      outcome = Outcome::success(result);
    } else
    outcome = r->resourceURL() ? Outcome::failure(LSKErrorWithCodeAndUserInfo(
                                     LSKErrorItemNotFound, {{kLSKItemNameErrorKey, PFValue(r->resourceURL()->absoluteString())}}))
                               : invalid("resourceURL");
  } else if (auto* r = dynamic_cast<const LSKFetchUserImageRequest*>(&request)) {
    outcome = fetchUserImage(*r);
  } else if (auto* r = dynamic_cast<const LSKSetUserImageRequest*>(&request)) {
    outcome = setUserImage(*r);
  } else if (auto* r = dynamic_cast<const LSKSetUserPropertiesRequest*>(&request)) {
    outcome = setUserProperties(*r);
  } else if (auto* r = dynamic_cast<const LSKSetCoursePropertiesRequest*>(&request)) {
    outcome = setCourseProperties(*r);
  } else if (auto* r = dynamic_cast<const LSKSetCourseMascotAndColorRequest*>(&request)) {
    outcome = setMascotAndColor(*r);
  } else if (auto* r = dynamic_cast<const LSKLeaveControlGroupRequest*>(&request)) {
    outcome = leaveGroup(*r);
  } else if (auto* r = dynamic_cast<const LSKSetRequestingUnenrollmentFromControlGroupRequest*>(&request)) {
    outcome = setRequestingUnenroll(*r);
  } else if (dynamic_cast<const LSKFetchStagedAdHocIdentityCertificateRequest*>(&request)) {
    outcome = fetchStagedCertificate();
  } else if (auto* r = dynamic_cast<const LSKFetchLastLoginDateRequest*>(&request)) {
    outcome = fetchLastLoginDates(*r);
  } else if (auto* r = dynamic_cast<const LSKSetLessonaryBadgeCountRequest*>(&request)) {
    // Zero is a valid count. A negative one is refused and leaves the kept count as it was.
    if (r->badgeCount() < 0) {
      outcome = invalid("badgeCount");
    } else {
      badgeCount_ = r->badgeCount();
      outcome = Outcome::success();
    }
  } else if (dynamic_cast<const LSKFetchCoursePermissionsRequest*>(&request)) {
    // Screen observation is the one feature answered for, and it is allowed whatever course asks.
    auto permission = std::make_shared<LSKFeaturePermission>();
    permission->setPermission(true);
    auto result = std::make_shared<LSKFetchCoursePermissionsResultObject>();
    result->setPermissionsByFeature(std::map<std::string, std::shared_ptr<LSKFeaturePermission>>{
        {LSKRestrictions::lessonaryScreenObservationAllowed, permission}});
    outcome = Outcome::success(result);
  } else if (dynamic_cast<const LSKEmptyRequest*>(&request)) {
    outcome = Outcome::success();
  }
  // Runs for refused requests too, and before the outcome is returned, so the callbacks hear of a
  // change before the caller can send its reply. Handlers that have already flushed, such as
  // leaveGroup through leaveCourse, leave nothing here to report twice.
  flush();
  return outcome;
}

// ---------------------------------------------------------------------------
// Lock and apps

Outcome LSKSimulatedDeviceState::lock(const LSKLockRequest& request) {
  // Checked before anything is written, so a refused lock leaves the old label and lock state in
  // place.
  if (request.lockedByLabel() && request.lockedByLabel()->size() > kMaximumStateTextBytes) return invalid("lockedByLabel");
  const bool wasLocked = device_->lockState() == LSKSimulatedLockStateLockedByTeacher;
  // The labels are compared as optionals, so going from a label to none counts as a change.
  const bool labelChanged = lockedByLabel_ != request.lockedByLabel();
  lockedByLabel_ = request.lockedByLabel();
  set(LSKDeviceLockStateKey, PFValue(static_cast<std::int64_t>(LSKSimulatedLockStateLockedByTeacher)));
  // Locking again with the same label adds nothing to the log. With another label it does, though
  // the lock state property stays equal and is not reported. The label is stored before this call
  // because recordLockState reads it from the member.
  if (!wasLocked || labelChanged) recordLockState();
  return Outcome::success();
}

// Ends the teacher's lock and the app lock together; the app that was locked stays open and in
// front. The label is cleared first, so the event recorded below carries none. On a device with
// neither lock no event is recorded.
Outcome LSKSimulatedDeviceState::unlock() {
  const bool wasLocked = device_->lockState() == LSKSimulatedLockStateLockedByTeacher;
  const bool wasAppLocked = device_->isAppLocked();
  lockedByLabel_.reset();
  set(LSKDeviceLockStateKey, PFValue(static_cast<std::int64_t>(LSKSimulatedLockStateUnlocked)));
  set(LSKDeviceAppLockedKey, PFValue(false));
  if (wasLocked || wasAppLocked) recordLockState();
  return Outcome::success();
}

// The records of the installed apps asked for; an app that is not installed
// or that the device cannot describe is left out.
Outcome LSKSimulatedDeviceState::fetchApplications(const LSKFetchApplicationsRequest& request) const {
  // An absent list is refused, while an empty one succeeds with no records.
  if (!request.bundleIdentifiers()) return invalid("bundleIdentifiers");
  LSKFetchApplicationsResultObject::ApplicationsByIdentifier records;
  for (const std::string& bundleIdentifier : *request.bundleIdentifiers()) {
    const LSKSimulatedApplication* app = installedApp(bundleIdentifier);
    if (!app || profile_.undescribableApplications.contains(bundleIdentifier)) continue;
    auto record = std::make_shared<LSKApplication>();
    record->setBundleIdentifier(app->bundleIdentifier);
    record->setName(app->displayName);
    if (!app->shortVersionString.empty()) record->setShortVersionString(app->shortVersionString);
    // The app's initials on a colour of its own, like a user's picture.
    record->setIconData(LSKSimulatedScreenshot::userPicturePNG(app->displayName, app->bundleIdentifier));
    // Keyed by identifier, so an app asked for twice gives one record.
    records[app->bundleIdentifier] = std::move(record);
  }
  auto result = std::make_shared<LSKFetchApplicationsResultObject>();
  result->setApplicationsByIdentifier(std::move(records));
  return Outcome::success(result);
}

// The pointer leads into the profile's own list and holds only as long as that list is not
// changed. Identifiers have to match exactly.
const LSKSimulatedApplication* LSKSimulatedDeviceState::installedApp(const std::string& bundleIdentifier) const {
  for (const auto& app : profile_.installedApplications) {
    if (app.bundleIdentifier == bundleIdentifier) return &app;
  }
  return nullptr;
}

// The open list runs from the back to the front, with the front app last. Bringing a to the front
// of {a, b, c} gives {b, c, a}. Whether the app is installed, and whether an app lock permits it,
// is for the callers to check beforehand.
void LSKSimulatedDeviceState::bringAppToFront(const std::string& bundleIdentifier) {
  auto open = device_->allOpenApplications().value_or(std::vector<std::string>{});
  // Has to be read before the list is rearranged, since afterwards the app is last in every case.
  // It keeps a repeated open of the front app out of the log.
  const bool alreadyFront = !open.empty() && open.back() == bundleIdentifier;
  // Taking the app out before adding it keeps it in the list once.
  open.erase(std::remove(open.begin(), open.end(), bundleIdentifier), open.end());
  open.push_back(bundleIdentifier);
  set(LSKDeviceAllOpenApplicationsKey, PFValue(PFValue::Array(open.begin(), open.end())));
  set(LSKDevicePrimaryOpenApplicationKey, PFValue(bundleIdentifier));
  if (!alreadyFront) recordOpenApps();
}

Outcome LSKSimulatedDeviceState::openApp(const LSKOpenAppRequest& request) {
  const auto& bundleIdentifier = request.bundleIdentifier();
  if (!usableText(bundleIdentifier)) return invalid("bundleIdentifier");
  if (request.activityType() && request.activityType()->size() > kMaximumStateTextBytes) return invalid("activityType");
  // The tests run from here to the app lock before anything is written, so a refusal leaves the
  // front app, the URL and the locks as they were. An app that is not installed is reported as
  // such even when a lock was asked for on a device that cannot do it.
  if (!installedApp(*bundleIdentifier)) {
    return Outcome::failure(
        LSKErrorWithCodeAndUserInfo(LSKErrorAppNotInstalled, {{kLSKItemNameErrorKey, PFValue(*bundleIdentifier)}}));
  }
  // Only a tablet can be kept inside one app.
  if (request.lockInApp() && profile_.platform != LSKDevicePlatformTabrix) {
    return Outcome::failure(LSKErrorWithCodeAndUserInfo(LSKErrorUnableToLockInApp));
  }
  // Locked into another app: nothing else opens until the teacher unlocks.
  if (device_->isAppLocked() && device_->primaryOpenApplication() != bundleIdentifier) {
    return Outcome::failure(
        LSKErrorWithCodeAndUserInfo(LSKErrorUnableToOpenApp, {{kLSKItemNameErrorKey, PFValue(*bundleIdentifier)}}));
  }
  // An app opened by itself shows no web page, so the last URL no longer describes the screen.
  lastOpenedURL_.reset();
  bringAppToFront(*bundleIdentifier);
  // The app is in front by now, which matters because the app lock has no app of its own: it holds
  // whichever app is primary. A request without lockInApp does not lift an existing lock.
  if (request.lockInApp() && !device_->isAppLocked()) {
    set(LSKDeviceAppLockedKey, PFValue(true));
    recordLockState();
  }
  return Outcome::success();
}

// Unlike openApp, this does not refuse when the device is locked into another app; the lock moves
// to the new one. The platform is tested before the app, so a device that is not a tablet gets the
// lock error even for an app it lacks.
Outcome LSKSimulatedDeviceState::startAppLock(const std::optional<std::string>& bundleIdentifier) {
  if (!usableText(bundleIdentifier)) return invalid("bundleIdentifier");
  if (profile_.platform != LSKDevicePlatformTabrix) return Outcome::failure(LSKErrorWithCodeAndUserInfo(LSKErrorUnableToLockInApp));
  if (!installedApp(*bundleIdentifier)) {
    return Outcome::failure(
        LSKErrorWithCodeAndUserInfo(LSKErrorAppNotInstalled, {{kLSKItemNameErrorKey, PFValue(*bundleIdentifier)}}));
  }
  lastOpenedURL_.reset();
  bringAppToFront(*bundleIdentifier);
  // When the lock moves from one app to another the property is already true, so the log shows the
  // change of open apps but no new lock event.
  if (!device_->isAppLocked()) {
    set(LSKDeviceAppLockedKey, PFValue(true));
    recordLockState();
  }
  return Outcome::success();
}

Outcome LSKSimulatedDeviceState::openURL(const LSKOpenURLRequest& request) {
  // A URL has its own limit of 8192 bytes, longer than the one for names and labels. One without a
  // scheme is refused below, as the scheme helps choose the app.
  if (!request.URL() || request.URL()->absoluteString().size() > 8192) return invalid("URL");
  const std::string scheme = request.URL()->scheme();
  if (scheme.empty()) return invalid("URL");
  if (request.URLDisplayName() && request.URLDisplayName()->size() > kMaximumStateTextBytes) return invalid("URLDisplayName");
  if (request.handlingBundleIdentifiers() && request.handlingBundleIdentifiers()->size() > kMaximumListCount) {
    return invalid("handlingBundleIdentifiers");
  }
  std::optional<std::string> handler;
  if (request.handlingBundleIdentifiers() && !request.handlingBundleIdentifiers()->empty()) {
    // The teacher's order is the order of preference, and the first installed app wins. When the
    // list names apps but none is installed there is no fallback to the browser, and the request
    // fails as a URL that cannot be opened.
    for (const auto& candidate : *request.handlingBundleIdentifiers()) {
      if (installedApp(candidate)) {
        handler = candidate;
        break;
      }
    }
  } else if (scheme == "http" || scheme == "https") {
    // The browser is the default for web links alone. Any other scheme needs a list of handling
    // apps, or else no handler is found.
    handler = profile_.browserBundleIdentifier;
  }
  if (!handler) {
    return Outcome::failure(LSKErrorWithCodeAndUserInfo(
        LSKErrorUnableToOpenURL, {{kLSKItemNameErrorKey, PFValue(request.URL()->absoluteString())}}));
  }
  if (request.lockInApp() && profile_.platform != LSKDevicePlatformTabrix) {
    return Outcome::failure(LSKErrorWithCodeAndUserInfo(LSKErrorUnableToLockInApp));
  }
  if (device_->isAppLocked() && device_->primaryOpenApplication() != handler) {
    // This error names the app that the lock kept out. When no app could be chosen, above, the
    // error names the URL instead.
    return Outcome::failure(
        LSKErrorWithCodeAndUserInfo(LSKErrorUnableToOpenURL, {{kLSKItemNameErrorKey, PFValue(*handler)}}));
  }
  bringAppToFront(*handler);
  // Set last, once the checks have passed, so a refused request does not change the URL shown as
  // open.
  lastOpenedURL_ = request.URL()->absoluteString();
  // The history stops growing at 1024 entries and keeps the earliest ones. lastOpenedURL_ goes on
  // following later requests.
  if (openedURLs_.size() < kMaximumListCount) openedURLs_.push_back(*lastOpenedURL_);
  if (request.lockInApp() && !device_->isAppLocked()) {
    set(LSKDeviceAppLockedKey, PFValue(true));
    recordLockState();
  }
  return Outcome::success();
}

Outcome LSKSimulatedDeviceState::hideApps(const std::optional<std::vector<std::string>>& bundleIdentifiers) {
  if (bundleIdentifiers && bundleIdentifiers->size() > kMaximumListCount) return invalid("bundleIdentifiers");
  auto open = device_->allOpenApplications().value_or(std::vector<std::string>{});
  const auto primary = device_->primaryOpenApplication();
  // An absent list means all open apps, while an empty list hides none. With a, b and c open,
  // absent leaves nothing and {} leaves all three, apart from the app lock, which keeps its app in
  // either case.
  const std::set<std::string> hidden = bundleIdentifiers ? std::set<std::string>(bundleIdentifiers->begin(), bundleIdentifiers->end())
                                                         : std::set<std::string>(open.begin(), open.end());
  std::vector<std::string> kept;
  for (const auto& app : open) {
    // The app a device is locked into stays.
    if (!hidden.contains(app) || (device_->isAppLocked() && primary == app)) kept.push_back(app);
  }
  // Naming only apps that are not open, or only the locked one, succeeds without a report or a log
  // event.
  if (kept == open) return Outcome::success();
  set(LSKDeviceAllOpenApplicationsKey, PFValue(PFValue::Array(kept.begin(), kept.end())));
  // When the front app is hidden no other app takes its place, so the device shows none even if
  // others stay open. userClosesApp differs here and moves the next app forward.
  if (primary && std::find(kept.begin(), kept.end(), *primary) == kept.end()) {
    set(LSKDevicePrimaryOpenApplicationKey, PFValue(nullptr));
    lastOpenedURL_.reset();
  }
  recordOpenApps();
  return Outcome::success();
}

Outcome LSKSimulatedDeviceState::setVolume(double volume) {
  // isfinite has to come with the range test, because a NaN compares false with everything and
  // would otherwise slip past both comparisons into volume_.
  if (!std::isfinite(volume) || volume > 1.0) return invalid("volume");
  if (volume <= 0.0) {
    set(LSKDeviceMutedKey, PFValue(true));
  } else {
    // Muting leaves the level alone: after 0.5 and then 0 the device is muted with volume_ still
    // 0.5. Negative values mute as well.
    volume_ = volume;
    set(LSKDeviceMutedKey, PFValue(false));
  }
  return Outcome::success();
}

Outcome LSKSimulatedDeviceState::setBeamcastRoute(const LSKSetBeamcastRouteRequest& request) {
  // No route, or an empty identifier, ends the current one and succeeds even when none was active.
  if (!request.routeUID() || request.routeUID()->empty()) {
    set(LSKDeviceActiveBeamcastRouteKey, PFValue(nullptr));
    return Outcome::success();
  }
  const auto route = std::find_if(profile_.beamcastRoutes.begin(), profile_.beamcastRoutes.end(),
                                  [&](const auto& r) { return r.UID == *request.routeUID(); });
  if (route == profile_.beamcastRoutes.end()) {
    return Outcome::failure(
        LSKErrorWithCodeAndUserInfo(LSKErrorItemNotFound, {{kLSKItemNameErrorKey, PFValue(*request.routeUID())}}));
  }
  if (!route->PIN.empty()) {
    // An absent PIN and a wrong one give different errors, so the teacher can tell a first
    // question from a failed try. Either way the active route stays. For a route without a PIN a
    // password that was sent is not looked at.
    if (!request.password() || request.password()->empty()) {
      return Outcome::failure(LSKErrorWithCodeAndUserInfo(LSKErrorBeamcastPasswordRequired));
    }
    if (*request.password() != route->PIN) {
      return Outcome::failure(LSKErrorWithCodeAndUserInfo(LSKErrorIncorrectBeamcastPassword));
    }
  }
  set(LSKDeviceActiveBeamcastRouteKey, routeDictionaries({*route}).front());
  return Outcome::success();
}

// ---------------------------------------------------------------------------
// Users

void LSKSimulatedDeviceState::logInUser(std::string baseIdentifier, std::string displayName, std::string givenName,
                                        std::string familyName, std::optional<std::string> vorelID) {
  // Stored first because the picture, its identifier and updateUserIdentifier below all read it.
  // An empty identifier means no user, which is how logOut clears the device. The login state is
  // left to the callers, and so is the flush.
  userBaseIdentifier_ = std::move(baseIdentifier);
  userVorelID_ = std::move(vorelID);
  // Kept after the user logs out, so fetchLastLoginDates can still answer for an earlier user. A
  // login without this identifier leaves no date.
  if (userVorelID_) lastLoginDateByVorelID_[*userVorelID_] = clock_();
  set(LSKDeviceUserDisplayNameKey, displayName.empty() ? PFValue() : PFValue(displayName));
  set(LSKDeviceUserGivenNameKey, givenName.empty() ? PFValue() : PFValue(givenName));
  set(LSKDeviceUserFamilyNameKey, familyName.empty() ? PFValue() : PFValue(familyName));
  userImageData_ = userBaseIdentifier_.empty() ? PFData() : LSKSimulatedScreenshot::userPicturePNG(displayName, userBaseIdentifier_);
  // The count belongs to the user, so the next one starts again at the plain picture identifier.
  userPictureChanges_ = 0;
  set(LSKDeviceStudentImageIdentifierKey, userImageData_.empty() ? PFValue() : PFValue(userImageIdentifier()));
  updateUserIdentifier();
}

std::string LSKSimulatedDeviceState::userImageIdentifier() const {
  if (userBaseIdentifier_.empty() || userImageData_.empty()) return std::string();
  // For the user "s1" the first picture is "picture-s1", and after one change it is
  // "picture-s1-1". A teacher holding the older identifier can tell from this that its copy is out
  // of date. The identifier is empty when there is no user or no picture.
  std::string identifier = "picture-" + userBaseIdentifier_;
  return userPictureChanges_ == 0 ? identifier : identifier + "-" + std::to_string(userPictureChanges_);
}

void LSKSimulatedDeviceState::setUserPicture(PFData data) {
  // Without a user there is nobody to own the picture, so the call is ignored.
  if (userBaseIdentifier_.empty()) return;
  userImageData_ = std::move(data);
  // Goes up even when the new bytes equal the old, so any picture set here gets a new identifier.
  // Empty data takes the picture away and the property becomes null.
  ++userPictureChanges_;
  set(LSKDeviceStudentImageIdentifierKey, userImageData_.empty() ? PFValue() : PFValue(userImageIdentifier()));
  flush();
}

void LSKSimulatedDeviceState::scheduleLoginStep(std::function<void()> step) {
  // One step can wait at a time. A user assigned while a log out is still waiting replaces it, and
  // the log out step does not run.
  if (loginStep_) loginStep_->cancel();
  std::weak_ptr<bool> alive = alive_;
  // Until the timer fires the device reports only the logging in or logging out state; the user's
  // other properties keep their old values.
  loginStep_ = timers_->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "LSKSimulatedDeviceLogin", loginTransitionDuration_, [this, alive, step = std::move(step)] {
        // The weak pointer is looked at before any member is touched, as it lives in the closure
        // and not in this object.
        if (alive.expired()) return;
        // Cleared before the step runs, so that a step which schedules another one would not have
        // its new timer dropped here.
        loginStep_.reset();
        step();
        // The timer fires outside performRequest, so nothing else would report what the step
        // changed.
        flush();
      });
}

Outcome LSKSimulatedDeviceState::logOut() {
  const auto state = device_->loginState();
  // Somebody has to be logged in and past the login window. The window counts on its own because
  // showLoginWindowForCurrentUser shows it while the user is kept.
  if (userBaseIdentifier_.empty() || state == LSKSimulatedLoginStateLoginWindow) {
    return Outcome::failure(LSKErrorWithCodeAndUserInfo(LSKErrorNotLoggedIn));
  }
  // A tablet with a single user has no log out. A shared tablet has one, and so has a device of
  // any other platform.
  if (!profile_.ephemeralMultiUser && profile_.platform == LSKDevicePlatformTabrix) {
    return Outcome::failure(LSKErrorWithCodeAndUserInfo(LSKErrorUnsupported));
  }
  set(LSKDeviceLoginStateKey, PFValue(static_cast<std::int64_t>(LSKSimulatedLoginStateLoggingOut)));
  // The step clears what belonged to the user: the locks, the open apps, the URL and the Beamcast
  // route. All of it goes out in one report, so no teacher sees the login window together with the
  // former user's apps.
  scheduleLoginStep([this] {
    logInUser("", "", "", "", std::nullopt);
    lockedByLabel_.reset();
    lastOpenedURL_.reset();
    set(LSKDeviceLockStateKey, PFValue(static_cast<std::int64_t>(LSKSimulatedLockStateUnlocked)));
    set(LSKDeviceAppLockedKey, PFValue(false));
    set(LSKDeviceAllOpenApplicationsKey, PFValue(PFValue::Array{}));
    set(LSKDevicePrimaryOpenApplicationKey, PFValue(nullptr));
    set(LSKDeviceActiveBeamcastRouteKey, PFValue(nullptr));
    set(LSKDeviceLoginStateKey, PFValue(static_cast<std::int64_t>(LSKSimulatedLoginStateLoginWindow)));
  });
  return Outcome::success();
}

Outcome LSKSimulatedDeviceState::assignUser(const LSKAssignUserRequest& request) {
  if (!usableText(request.userIdentifier())) return invalid("userIdentifier");
  for (const auto* text : {&request.displayName(), &request.givenName(), &request.familyName(), &request.vorelID()}) {
    if (*text && (*text)->size() > kMaximumStateTextBytes) return invalid("displayName");
  }
  // Only a device shared by several users can have one assigned. The check comes before the
  // password is kept and before the login state changes.
  if (!profile_.ephemeralMultiUser) return Outcome::failure(LSKErrorWithCodeAndUserInfo(LSKErrorUnsupported));
  if (request.enrolledCourseIdentifiers() && request.enrolledCourseIdentifiers()->size() > kMaximumListCount) {
    return invalid("enrolledCourseIdentifiers");
  }
  // A request without a password leaves the one kept earlier.
  if (request.password()) temporaryPassword_ = request.password();
  set(LSKDeviceLoginStateKey, PFValue(static_cast<std::int64_t>(LSKSimulatedLoginStateLoggingIn)));
  // Copied out because the step runs after the request has been answered, when the request may no
  // longer exist.
  const std::string identifier = *request.userIdentifier();
  // Without a display name the identifier is shown as the name, and the generated picture is drawn
  // from it too.
  const std::string display = request.displayName().value_or(identifier);
  const std::string given = request.givenName().value_or("");
  const std::string family = request.familyName().value_or("");
  const auto vorelID = request.vorelID();
  scheduleLoginStep([this, identifier, display, given, family, vorelID] {
    logInUser(identifier, display, given, family, vorelID);
    set(LSKDeviceLoginStateKey, PFValue(static_cast<std::int64_t>(LSKSimulatedLoginStateLoggedIn)));
  });
  return Outcome::success();
}

void LSKSimulatedDeviceState::changeUser(std::string baseIdentifier, std::string displayName, std::string givenName,
                                         std::string familyName) {
  set(LSKDeviceLoginStateKey, PFValue(static_cast<std::int64_t>(LSKSimulatedLoginStateLoggingIn)));
  // A user changed this way has no account identifier, so no last login date is recorded. No check
  // of the profile is made here, unlike assignUser.
  scheduleLoginStep([this, baseIdentifier = std::move(baseIdentifier), displayName = std::move(displayName),
                     givenName = std::move(givenName), familyName = std::move(familyName)] {
    logInUser(baseIdentifier, displayName, givenName, familyName, std::nullopt);
    set(LSKDeviceLoginStateKey, PFValue(static_cast<std::int64_t>(LSKSimulatedLoginStateLoggedIn)));
  });
  // Not called through performRequest, so the logging in state has to be reported here. The step
  // flushes again when the user has changed.
  flush();
}

Outcome LSKSimulatedDeviceState::fetchLastLoginDates(const LSKFetchLastLoginDateRequest& request) const {
  if (!request.vorelIDs() || request.vorelIDs()->size() > kMaximumListCount) return invalid("vorelIDs");
  PFValue::Dictionary dates;
  for (const auto& account : *request.vorelIDs()) {
    // An account that has not logged in on this device is left out of the answer, so the result
    // may hold fewer entries than were asked for, or none.
    auto found = lastLoginDateByVorelID_.find(account);
    if (found != lastLoginDateByVorelID_.end()) dates[account] = PFValue(found->second);
  }
  auto result = std::make_shared<LSKFetchLastLoginDateResultObject>();
  result->setLastLoginDatesByVorelID(std::move(dates));
  return Outcome::success(result);
}

// Changes the login state alone. The user, the picture and the open apps stay, which is the
// difference from logOut; a log out asked for now is refused as not logged in.
void LSKSimulatedDeviceState::showLoginWindowForCurrentUser() {
  set(LSKDeviceLoginStateKey, PFValue(static_cast<std::int64_t>(LSKSimulatedLoginStateLoginWindow)));
  flush();
}

// ---------------------------------------------------------------------------
// Properties and events

Outcome LSKSimulatedDeviceState::fetchProperties(const std::optional<std::vector<std::string>>& keys) {
  // A list that is too long is refused whole and not cut short, so a teacher does not take part of
  // the answer for all of it.
  if (!keys || keys->size() > kMaximumListCount) return invalid("propertyKeys");
  auto result = std::make_shared<LSKFetchDevicePropertiesResultObject>();
  for (const auto& key : *keys) {
    // A key this device does not know (a newer teacher's) is left out.
    if (!LSKDevice::kindOfPropertyKey(key)) continue;
    // The device's own value of a known key has the key's kind: never refused.
    (void)result->setValueForPropertyKey(device_->valueForPropertyKey(key), key);
  }
  return Outcome::success(result);
}

Outcome LSKSimulatedDeviceState::fetchLogEvents(const LSKFetchLogEventsRequest& request) {
  if (request.sessionToken() && request.sessionToken()->size() > kMaximumStateTextBytes) return invalid("sessionToken");
  // A cursor of another session (or none) means everything of this one.
  const bool sameSession = request.sessionToken() == sessionToken_;
  // Works out where the answer begins. With a session started at 100 and events at 100, 105 and
  // 110, a teacher without a cursor gets all three, and one with this session's token and cursor
  // 105 gets just 110.
  PFDate start = sessionStart_;
  // The cursor can only move the start later. One from before the session leaves the session's own
  // start in place.
  if (sameSession && request.cursorDate() && *request.cursorDate() > start) start = *request.cursorDate();
  std::vector<std::shared_ptr<LSKLogEvent>> events;
  for (const auto& event : events_) {
    // Later than the start, not equal to it, so an event at the cursor's own time is not sent a
    // second time. The branch below lets in events at the very start of the session for a teacher
    // who has no usable cursor.
    if (event->date() && *event->date() > start) events.push_back(event);
    else if (event->date() && !(sameSession && request.cursorDate()) && *event->date() == start) events.push_back(event);
  }
  const PFDate now = clock_();
  auto result = std::make_shared<LSKFetchLogEventsResultObject>();
  // A cursor ahead of the device's clock would give a log that ends before it begins. With the
  // cursor at 120 and the clock at 110 the log covers 120 to 120.
  result->setEventLog(std::make_shared<LSKEventLog>(start, std::max(now, start), std::move(events)));
  result->setSessionToken(sessionToken_);
  result->setCurrentDate(now);
  return Outcome::success(result);
}

void LSKSimulatedDeviceState::recordEvent(std::string name, PFValue::Dictionary userInfo) {
  events_.push_back(std::make_shared<LSKLogEvent>(std::move(name), clock_(), std::move(userInfo)));
  // Drops the oldest event, so a teacher who asks after a long pause may find that the earliest
  // ones are gone.
  if (events_.size() > kMaximumLogEvents) events_.erase(events_.begin());
  // A flag and not a count: opening an app with a lock records two events, yet flush() calls the
  // handler once.
  pendingEvents_ = true;
}

// Reads the open apps back from the device, so callers have to set the properties first. The event
// carries the full list and not the difference, and the primary key is left out when no app is in
// front.
void LSKSimulatedDeviceState::recordOpenApps() {
  auto open = device_->allOpenApplications().value_or(std::vector<std::string>{});
  PFValue::Dictionary info{{LSKOpenAppsDidChangeEventBundleIdentifiersUserInfoKey, PFValue(PFValue::Array(open.begin(), open.end()))},
                           {LSKOpenAppsDidChangeEventPlatformUserInfoKey, PFValue(profile_.platform)}};
  if (auto primary = device_->primaryOpenApplication()) {
    info[LSKOpenAppsDidChangeEventPrimaryBundleIdentifierUserInfoKey] = PFValue(*primary);
  }
  recordEvent(LSKOpenAppsDidChangeEventName, std::move(info));
}

// One event kind serves both locks, so each event carries the state of both, read from the device
// after the change. The label is added only while there is one.
void LSKSimulatedDeviceState::recordLockState() {
  PFValue::Dictionary info{{LSKLockStateDidChangeEventLockStateUserInfoKey, PFValue(device_->lockState())},
                           {"AppLocked", PFValue(device_->isAppLocked())}};
  if (lockedByLabel_) info[LSKLockStateDidChangeEventLockedByLabelUserInfoKey] = PFValue(*lockedByLabel_);
  recordEvent(LSKLockStateDidChangeEventName, std::move(info));
}

// The student's own action, so a refusal is a plain false and not an error for a teacher. The same
// rules hold as in openApp: the app must be installed, and an app lock lets only its own app
// through.
bool LSKSimulatedDeviceState::userOpensApp(const std::string& bundleIdentifier) {
  if (!installedApp(bundleIdentifier)) return false;
  if (device_->isAppLocked() && device_->primaryOpenApplication() != bundleIdentifier) return false;
  lastOpenedURL_.reset();
  bringAppToFront(bundleIdentifier);
  flush();
  return true;
}

bool LSKSimulatedDeviceState::userClosesApp(const std::string& bundleIdentifier) {
  auto open = device_->allOpenApplications().value_or(std::vector<std::string>{});
  auto found = std::find(open.begin(), open.end(), bundleIdentifier);
  if (found == open.end()) return false;
  // The app a device is locked into stays.
  if (device_->isAppLocked() && device_->primaryOpenApplication() == bundleIdentifier) return false;
  open.erase(found);
  set(LSKDeviceAllOpenApplicationsKey, PFValue(PFValue::Array(open.begin(), open.end())));
  // When the front app closes, the one used before it moves up: closing c in {a, b, c} makes b
  // primary. Closing an app further back leaves the primary app and the open URL alone.
  if (device_->primaryOpenApplication() == bundleIdentifier) {
    set(LSKDevicePrimaryOpenApplicationKey, open.empty() ? PFValue(nullptr) : PFValue(open.back()));
    lastOpenedURL_.reset();
  }
  recordOpenApps();
  flush();
  return true;
}

void LSKSimulatedDeviceState::setScreenOn(bool on) {
  set(LSKDeviceScreenStateKey, PFValue(static_cast<std::int64_t>(on ? LSKSimulatedScreenOn : LSKSimulatedScreenOff)));
  // Waking shows the device's own lock screen until the user unlocks it;
  // the teacher's lock stays as it is.
  if (!on && device_->lockState() == LSKSimulatedLockStateUnlocked) {
    set(LSKDeviceLockStateKey, PFValue(static_cast<std::int64_t>(LSKSimulatedLockStateDeviceLockScreen)));
  } else if (on && device_->lockState() == LSKSimulatedLockStateDeviceLockScreen) {
    set(LSKDeviceLockStateKey, PFValue(static_cast<std::int64_t>(LSKSimulatedLockStateUnlocked)));
  }
  // Turning the screen on lifts the device's own lock screen in the same call. These changes are
  // reported as properties only; recordLockState is not called, so the log does not show them.
  flush();
}

// ---------------------------------------------------------------------------
// Courses, pictures and trust

Outcome LSKSimulatedDeviceState::fetchUserImage(const LSKFetchUserImageRequest& request) {
  // Counts refused requests as well, since it comes before the checks.
  ++userImageFetchCount_;
  if (!request.courseIdentifier()) return invalid("courseIdentifier");
  if (!request.userIdentifier()) return invalid("userIdentifier");
  // Compared with the identifier the device reports now, which in a course of the user is the
  // course's own. A user with base "b7" enrolled as "s7" is found as "s7" while that course is
  // active, and "b7" is then not found.
  const auto current = device_->userIdentifier();
  if (userBaseIdentifier_.empty() || current != request.userIdentifier()) {
    return Outcome::failure(
        LSKErrorWithCodeAndUserInfo(LSKErrorItemNotFound, {{kLSKItemNameErrorKey, PFValue(*request.userIdentifier())}}));
  }
  auto result = std::make_shared<LSKFetchUserImageResultObject>();
  // A user without a picture is a success with an empty result, which tells the teacher something
  // different from an unknown user.
  if (!userImageData_.empty()) {
    result->setUserImageData(userImageData_);
    result->setImageIdentifier(userImageIdentifier());
  }
  return Outcome::success(result);
}

Outcome LSKSimulatedDeviceState::setUserImage(const LSKSetUserImageRequest& request) {
  if (!request.courseIdentifier()) return invalid("courseIdentifier");
  if (!usableText(request.userIdentifier())) return invalid("userIdentifier");
  if (request.userImageData() && request.userImageData()->size() > kMaximumImageBytes) return invalid("userImageData");
  // Creates the entry the first time a course is named. The course need not be one the device is
  // enrolled in.
  auto& info = courseInfo_[request.courseIdentifier()->stringValue()];
  info.mentorixIdentifier = request.userIdentifier();
  info.mentorixImageData = request.userImageData();
  // Taken from the picture's bytes, the first 32 characters of its SHA-256 in hex, so the same
  // picture gets the same identifier whenever it is sent. A request without a picture clears both
  // the picture and the identifier.
  info.mentorixImageIdentifier =
      request.userImageData() ? std::optional<std::string>(lsk_hexString(PFSHA256(*request.userImageData())).substr(0, 32))
                              : std::nullopt;
  set(LSKDeviceMentorixImageIdentifierKey,
      info.mentorixImageIdentifier ? PFValue(*info.mentorixImageIdentifier) : PFValue(nullptr));
  auto result = std::make_shared<LSKSetUserImageResultObject>();
  result->setImageIdentifier(info.mentorixImageIdentifier);
  return Outcome::success(result);
}

Outcome LSKSimulatedDeviceState::setUserProperties(const LSKSetUserPropertiesRequest& request) {
  if (!request.courseIdentifier()) return invalid("courseIdentifier");
  if (!usableText(request.userIdentifier())) return invalid("userIdentifier");
  if (request.displayName() && request.displayName()->size() > kMaximumStateTextBytes) return invalid("displayName");
  if (request.imageData() && request.imageData()->size() > kMaximumImageBytes) return invalid("imageData");
  // Looked up after the checks, so a refused request does not leave an empty entry behind. The
  // name and picture are both replaced, and one that the request lacks is cleared.
  auto& info = courseInfo_[request.courseIdentifier()->stringValue()];
  info.mentorixIdentifier = request.userIdentifier();
  info.mentorixDisplayName = request.displayName();
  info.mentorixImageData = request.imageData();
  return Outcome::success();
}

Outcome LSKSimulatedDeviceState::setCourseProperties(const LSKSetCoursePropertiesRequest& request) {
  if (!request.courseIdentifier()) return invalid("courseIdentifier");
  if (request.courseName() && request.courseName()->size() > kMaximumStateTextBytes) return invalid("courseName");
  std::vector<LSKCertificateRef> anchors;
  if (request.anchorCertificates()) {
    // At most 16 anchors are taken, and the count is checked before any of them is parsed.
    if (request.anchorCertificates()->size() > 16) return invalid("anchorCertificates");
    for (const auto& data : *request.anchorCertificates()) {
      PFErrorRef error;
      auto certificate = LSKCertificate::certificateWithData(data, &error);
      // One certificate that cannot be read refuses the whole request. Parsing all of them before
      // anything is stored leaves the course's name and its old anchors untouched.
      if (!certificate) return Outcome::failure(error);
      anchors.push_back(std::move(certificate));
    }
  }
  // The name is kept here even without an enrolment; the part below applies only to a course the
  // device has joined.
  courseInfo_[request.courseIdentifier()->stringValue()].name = request.courseName();
  auto found = std::find_if(enrolments_.begin(), enrolments_.end(), [&](const auto& e) {
    return e.courseIdentifier->isEqual(*request.courseIdentifier());
  });
  if (found != enrolments_.end()) {
    // The teacher sends the course's properties on every connection; the
    // enrolment is kept again (a write the device waits for) only when they
    // change it.
    bool changed = found->courseName != request.courseName();
    found->courseName = request.courseName();
    // An absent list leaves the anchors alone, while an empty list removes the ones that were
    // kept.
    if (request.anchorCertificates() && !sameCertificates(found->anchorCertificates, anchors)) {
      found->anchorCertificates = std::move(anchors);
      // The reported fingerprints are derived from the enrolments, so they have to be worked out
      // again once the anchors are replaced.
      updateTrustedFingerprints();
      changed = true;
    }
    if (changed && onEnrolments_) onEnrolments_();
  }
  return Outcome::success();
}

Outcome LSKSimulatedDeviceState::setMascotAndColor(const LSKSetCourseMascotAndColorRequest& request) {
  if (!request.courseIdentifier()) return invalid("courseIdentifier");
  // A tablet needs 12.2 and any other platform 10.14.4. A tablet on 12.1.4 is refused, since 12 is
  // equal and 1 is below 2.
  const bool supported = profile_.platform == LSKDevicePlatformTabrix ? versionIsAtLeast(profile_.systemVersion, {12, 2})
                                                                      : versionIsAtLeast(profile_.systemVersion, {10, 14, 4});
  if (!supported) return Outcome::failure(LSKErrorWithCodeAndUserInfo(LSKErrorUnsupported));
  auto& info = courseInfo_[request.courseIdentifier()->stringValue()];
  info.mascotType = request.mascotType();
  info.colorType = request.colorType();
  return Outcome::success();
}

Outcome LSKSimulatedDeviceState::leaveGroup(const LSKLeaveControlGroupRequest& request) {
  if (!request.groupIdentifier()) return invalid("groupIdentifier");
  // The result is ignored on purpose of the reply: leaving a course the device is not in succeeds
  // too, so a repeated request does no harm.
  leaveCourse(*request.groupIdentifier());
  return Outcome::success();
}

Outcome LSKSimulatedDeviceState::setRequestingUnenroll(const LSKSetRequestingUnenrollmentFromControlGroupRequest& request) {
  if (!request.groupIdentifier()) return invalid("groupIdentifier");
  // The device must be enrolled in the course named, but the property set below is a single one
  // for the whole device and does not say which course it concerns.
  if (!enrolmentForCourse(*request.groupIdentifier())) {
    return Outcome::failure(LSKErrorWithCodeAndUserInfo(
        LSKErrorItemNotFound, {{kLSKItemNameErrorKey, PFValue(request.groupIdentifier()->stringValue())}}));
  }
  set(LSKDeviceRequestingUnenrollKey, PFValue(request.requestingUnenroll()));
  return Outcome::success();
}

Outcome LSKSimulatedDeviceState::fetchStagedCertificate() const {
  auto result = std::make_shared<LSKFetchStagedAdHocIdentityCertificateResultObject>();
  // Having no staged certificate is not an error; the result is then returned without one.
  if (stagedCertificate_) result->setStagedAdHocIdentityCertificate(stagedCertificate_->dataRepresentation());
  return Outcome::success(result);
}

// The pointer leads into enrolments_, so it must not be kept across enrol or leaveCourse, which
// can move or remove the entries. It is null when the course is not found.
const LSKSimulatedEnrolment* LSKSimulatedDeviceState::enrolmentForCourse(const FWFControlGroupIdentifier& course) const {
  for (const auto& enrolment : enrolments_) {
    if (enrolment.courseIdentifier->isEqual(course)) return &enrolment;
  }
  return nullptr;
}

void LSKSimulatedDeviceState::enrol(LSKSimulatedEnrolment enrolment) {
  PF_PARAMETER_ASSERT(enrolment.courseIdentifier != nullptr);
  auto found = std::find_if(enrolments_.begin(), enrolments_.end(), [&](const auto& e) {
    return e.courseIdentifier->isEqual(*enrolment.courseIdentifier);
  });
  // Enrolling again in the same course replaces the old entry in its place, so a course appears
  // once and the order of the others holds.
  if (found != enrolments_.end()) {
    *found = std::move(enrolment);
  } else {
    enrolments_.push_back(std::move(enrolment));
  }
  updateTrustedFingerprints();
  updateUserIdentifier();
  // The enrolment handler runs before flush(), so it hears of the enrolment before the property
  // handler hears of the new identifier and fingerprints. leaveCourse keeps the same order.
  if (onEnrolments_) onEnrolments_();
  flush();
}

bool LSKSimulatedDeviceState::leaveCourse(const FWFControlGroupIdentifier& course) {
  auto found = std::find_if(enrolments_.begin(), enrolments_.end(),
                            [&](const auto& e) { return e.courseIdentifier->isEqual(course); });
  if (found == enrolments_.end()) return false;
  // The course is still read after this line, so the caller has to keep it alive by something
  // other than the enrolment being erased.
  enrolments_.erase(found);
  courseInfo_.erase(course.stringValue());
  // The wish to unenrol is settled once the active course is left. Leaving another course does not
  // touch it.
  if (activeCourse_ && activeCourse_->isEqual(course)) set(LSKDeviceRequestingUnenrollKey, PFValue(false));
  updateTrustedFingerprints();
  // activeCourse_ is not cleared here. The lookup now finds no enrolment for it, so the device
  // goes back to reporting the user's base identifier.
  updateUserIdentifier();
  if (onEnrolments_) onEnrolments_();
  flush();
  return true;
}

void LSKSimulatedDeviceState::setActiveCourse(const FWFControlGroupIdentifierRef& course) {
  // Every request of a class names its course: only a change is news.
  if (course == activeCourse_ || (course && activeCourse_ && course->isEqual(*activeCourse_))) return;
  // Stored before the update, which reads it. A null course is allowed and makes the device report
  // the base identifier.
  activeCourse_ = course;
  updateUserIdentifier();
  flush();
}

void LSKSimulatedDeviceState::setStagedCertificate(LSKCertificateRef certificate) {
  // Passing null takes the staged certificate away. The property carries just the fingerprint; a
  // teacher gets the certificate itself through fetchStagedCertificate.
  stagedCertificate_ = std::move(certificate);
  set(LSKDeviceStagedAdHocIdentityCertificateFingerprintKey,
      stagedCertificate_ ? PFValue(stagedCertificate_->fingerprint()) : PFValue(nullptr));
  flush();
}

void LSKSimulatedDeviceState::updateTrustedFingerprints() {
  std::vector<PFValue> fingerprints;
  std::set<std::string> seen;
  for (const auto& enrolment : enrolments_) {
    for (const auto& certificate : enrolment.anchorCertificates) {
      // An anchor shared by two courses is listed once, at its first place: courses with A, B and
      // B, C give A, B, C. The list is built afresh each time, so leaving the first course drops A
      // but keeps B.
      if (seen.insert(certificate->fingerprint()).second) fingerprints.emplace_back(certificate->fingerprint());
    }
  }
  set(LSKDeviceTrustedAnchorCertificateFingerprintsKey, PFValue(PFValue::Array(fingerprints.begin(), fingerprints.end())));
}

void LSKSimulatedDeviceState::updateUserIdentifier() {
  if (userBaseIdentifier_.empty()) {
    set(LSKDeviceUserIdentifierKey, PFValue(nullptr));
    return;
  }
  // In a course of the user the device reports the user's identifier there;
  // anywhere else the user as they are.
  const LSKSimulatedEnrolment* enrolment = activeCourse_ ? enrolmentForCourse(*activeCourse_) : nullptr;
  // The enrolment must also belong to the user now logged in. On a shared device another student's
  // enrolment in the active course does not lend its identifier to this user, who is reported by
  // the base identifier.
  if (enrolment && enrolment->baseStudentIdentifier == userBaseIdentifier_) {
    set(LSKDeviceUserIdentifierKey, PFValue(enrolment->studentIdentifier));
  } else {
    set(LSKDeviceUserIdentifierKey, PFValue(userBaseIdentifier_));
  }
}

// ---------------------------------------------------------------------------
// Changes

void LSKSimulatedDeviceState::set(const char* key, PFValue value) {
  // An equal value is neither stored nor reported, which is what keeps repeated requests quiet.
  if (device_->valueForPropertyKey(key) == value) return;
  PFErrorRef error;
  const bool stored = device_->setValueForPropertyKey(value, key, &error);
  // The keys and kinds come from this class and not from a peer, so a refusal here is a
  // programming error and not a bad request.
  PF_ASSERT(stored, "Simulated device property %@ refused: %@", key, error);
  // Kept by key, so several writes before a flush give one entry with the last value. A property
  // that changes and then changes back is still reported, with the value it ended on.
  pendingChanges_[key] = std::move(value);
}

void LSKSimulatedDeviceState::flush() {
  if (!pendingChanges_.empty()) {
    PFValue::Dictionary changes;
    // Emptied before the handler is called, so a handler that calls back into this object starts
    // with a clean set and a nested flush() does not report these changes again. The event flag is
    // lowered first for the same reason. Without a handler the changes are dropped, not saved up.
    changes.swap(pendingChanges_);
    if (onProperties_) onProperties_(changes);
  }
  if (pendingEvents_) {
    pendingEvents_ = false;
    if (onLogEvents_) onLogEvents_();
  }
}
