#pragma once
// The state of one simulated student device and what each request of the
// teacher does to it, as a managed tablet or desktop would: the device
// record (LSKDevice) the teacher fetches and subscribes to, and what the
// record does not carry (the lock screen's label, the volume, the pictures,
// names and trust the teacher gave per course, the event log).
//
// performRequest answers the requests that end at once; the device
// (LSKSimulatedDevice) serves those that run for a while (subscriptions,
// invitations, assertions, remote-connection questions) and decides who may
// ask. Every field of a request comes from a peer: a value the device cannot
// use is refused with an error and changes nothing.
//
// Changes of the record are reported once per request (or per step of a
// timed transition) with the changed keys and their new values (null for a
// cleared one). Main thread.
//
// What the device answers:
// - Codes: lockState 1 unlocked, 2 the device's own lock screen (screen
//   went off), 3 locked by a teacher; screenState 0 off, 1 on; loginState 0
//   logged in, 1 logging in, 2 logging out, 3 login window; platform 1
//   tablet, 2 desktop.
// - Answers: a request the device carries out reports one unit of progress
//   (total 1, done when it succeeds) before its answer; lock keeps the
//   label; unlock also ends an app lock; open app needs an installed app
//   (LSK 122) and none locked in front (123), and its lock into the app
//   ("lockInApp") locks the device like an app lock; a fetch of apps
//   answers the installed ones it can describe (one of the profile's
//   undescribableApplications is listed but never described), each icon
//   the app's initials; app lock, open-app and URL lock-in only on tablets
//   (127); hide apps keeps the locked app; volume in 0...1, 0 mutes;
//   casting routes by UID (3), their code (128 missing, 129 wrong); log out
//   only with a user (106), through 2 then 3 after the transition (2 s);
//   assign user through 1 then 0; screenshot sides 1...4096 points (LSK 2
//   naming the side), proportions of the screen, empty while the screen is
//   off; resources: only the files the student shared (LSK 3 for any other
//   URL; no file is ever read for a URL); anchor certificates must all be
//   DER (11, nothing changed); mascot needs tablet 12.2 / desktop 10.14.4
//   (112); leaving a course ends its connections 0.5 s after the answer;
//   unknown request classes 501.
// - Log: events of the device's session; a fetch with this session's token
//   starts after its cursor, any other token from the session's start; the
//   result carries the token and the device's clock. New events are
//   announced with LSKLogEventsDidChangeNotificationName on connections
//   in class. Events: LSKOpenAppsDidChangeEventName,
//   LSKLockStateDidChangeEventName; at most 10 000 kept. The student
//   opens and closes apps with userOpensApp/userClosesApp (an app not
//   installed, not open, or locked out changes nothing); the faults
//   switch-apps=S (the next installed app to the front every S seconds,
//   closing the one before) and clock-behind=S/clock-ahead=S (the log's
//   clock off by S seconds) let a crowd show a class summary and a device
//   whose clock is wrong.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/values/LSKLogEvent.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceProfile.h"

// Lock, screen and login codes of the device record.
enum LSKSimulatedLockState : std::int64_t {
  LSKSimulatedLockStateUnlocked = 1,
  LSKSimulatedLockStateDeviceLockScreen = 2,
  LSKSimulatedLockStateLockedByTeacher = 3,
};
enum LSKSimulatedScreenState : std::int64_t { LSKSimulatedScreenOff = 0, LSKSimulatedScreenOn = 1 };
enum LSKSimulatedLoginState : std::int64_t {
  LSKSimulatedLoginStateLoggedIn = 0,
  LSKSimulatedLoginStateLoggingIn = 1,
  LSKSimulatedLoginStateLoggingOut = 2,
  LSKSimulatedLoginStateLoginWindow = 3,
};

// A course the device belongs to, with the certificates it trusts for it.
struct LSKSimulatedEnrolment {
  FWFControlGroupIdentifierRef courseIdentifier;
  // The user's identifier in the course.
  std::string studentIdentifier;
  // The user (base identifier) the enrolment belongs to.
  std::string baseStudentIdentifier;
  std::optional<std::string> courseName;
  std::vector<LSKCertificateRef> anchorCertificates;
};

// What the teacher told the device about a course.
struct LSKSimulatedCourseInfo {
  std::optional<std::string> name;
  std::int64_t mascotType = 0;
  std::int64_t colorType = 0;
  std::optional<std::string> mentorixIdentifier;
  std::optional<std::string> mentorixDisplayName;
  std::optional<PFData> mentorixImageData;
  std::optional<std::string> mentorixImageIdentifier;
};

class LSKSimulatedDeviceState {
 public:
  using Clock = std::function<PFDate()>;
  using PropertiesHandler = std::function<void(const PFValue::Dictionary& changes)>;

  // The end of a request: a result object (possibly none) or an error.
  // A file the student shared: a fetch of exactly this URL answers its
  // bytes. Nothing else is ever read for a URL a peer names.
  void publishResource(const std::string& URL, PFData contents) { publishedResources_[URL] = std::move(contents); }

  struct Outcome {
    std::shared_ptr<PFObject> resultObject;
    PFErrorRef error;
    static Outcome success(std::shared_ptr<PFObject> resultObject = nullptr) { return {std::move(resultObject), nullptr}; }
    static Outcome failure(PFErrorRef error) { return {nullptr, std::move(error)}; }
  };

  // The longest a login or logout takes; the teacher sees the middle state
  // (logging in, logging out) for this long.
  static constexpr double kDefaultLoginTransitionDuration = 2.0;
  // Events kept; older ones are dropped first.
  static constexpr std::size_t kMaximumLogEvents = 10000;
  // The largest picture a teacher may give the device.
  static constexpr std::size_t kMaximumImageBytes = 4u << 20;

  LSKSimulatedDeviceState(std::string identifier, LSKSimulatedDeviceProfile profile,
                          std::shared_ptr<LSKTimerPrimitives> timers, Clock clock = {});
  ~LSKSimulatedDeviceState();
  LSKSimulatedDeviceState(const LSKSimulatedDeviceState&) = delete;
  LSKSimulatedDeviceState& operator=(const LSKSimulatedDeviceState&) = delete;

  void setPropertiesDidChangeHandler(PropertiesHandler handler) { onProperties_ = std::move(handler); }
  void setLogEventsDidChangeHandler(std::function<void()> handler) { onLogEvents_ = std::move(handler); }
  void setEnrolmentsDidChangeHandler(std::function<void()> handler) { onEnrolments_ = std::move(handler); }
  void setLoginTransitionDuration(double seconds) { loginTransitionDuration_ = seconds; }

  const LSKDevice& device() const { return *device_; }
  const LSKSimulatedDeviceProfile& profile() const { return profile_; }
  PFDate now() const { return clock_(); }

  // The answer to a request that ends at once; nothing for a request this
  // device does not serve here.
  std::optional<Outcome> performRequest(const KXTTaskRequest& request);

  // What the record does not carry.
  const std::optional<std::string>& lockedByLabel() const { return lockedByLabel_; }
  double volume() const { return volume_; }
  const std::optional<std::string>& lastOpenedURL() const { return lastOpenedURL_; }
  // Every link a teacher opened, in order.
  const std::vector<std::string>& openedURLs() const { return openedURLs_; }
  // Every share of this device the teacher refused, in order.
  struct RefusedShare {
    std::optional<std::string> itemName;
    std::int64_t errorCode = 0;
    std::string reason;
  };
  const std::vector<RefusedShare>& refusedShares() const { return refusedShares_; }
  // Files a teacher shared, as downloaded: where and their SHA-256 (hex).
  struct ReceivedFile {
    std::string path;
    std::string sha256;
  };
  const std::vector<ReceivedFile>& receivedFiles() const { return receivedFiles_; }
  void recordReceivedFile(ReceivedFile file) { receivedFiles_.push_back(std::move(file)); }
  std::int64_t badgeCount() const { return badgeCount_; }
  const std::map<std::string, LSKSimulatedCourseInfo>& courseInfoByCourse() const { return courseInfo_; }
  // The user whose session the device runs (their base identifier); empty at
  // the login window.
  const std::string& currentUserBaseIdentifier() const { return userBaseIdentifier_; }
  // The temporary password of the last assignment that carried one.
  const std::optional<std::string>& temporaryPassword() const { return temporaryPassword_; }

  // Courses.
  const std::vector<LSKSimulatedEnrolment>& enrolments() const { return enrolments_; }
  const LSKSimulatedEnrolment* enrolmentForCourse(const FWFControlGroupIdentifier& course) const;
  // Adds or replaces the enrolment of its course.
  void enrol(LSKSimulatedEnrolment enrolment);
  // Whether there was one to remove.
  bool leaveCourse(const FWFControlGroupIdentifier& course);
  // The course a teacher is holding a class of on this device: the user
  // identifier becomes the user's identifier in that course (the base
  // identifier outside any course, or for a user who is not enrolled).
  void setActiveCourse(const FWFControlGroupIdentifierRef& course);
  // The certificate of the identity the device will present next.
  void setStagedCertificate(LSKCertificateRef certificate);
  const LSKCertificateRef& stagedCertificate() const { return stagedCertificate_; }

  // The log: events of the device's current session, from its start.
  const std::vector<std::shared_ptr<LSKLogEvent>>& logEvents() const { return events_; }
  const std::string& sessionToken() const { return sessionToken_; }
  PFDate sessionStartDate() const { return sessionStart_; }

  // What the person at the device (or a fault) does.
  void setScreenOn(bool on);
  // A shared device's session ends (it timed out, or the student's password
  // changed) and the login window waits for the same user to sign in again:
  // the device stays theirs.
  void showLoginWindowForCurrentUser();
  // Opens an installed app (it comes to the front) or closes an open one,
  // as the student does; false, changing nothing, for an app that is not
  // installed or not open, or while the device is locked into another app.
  bool userOpensApp(const std::string& bundleIdentifier);
  bool userClosesApp(const std::string& bundleIdentifier);
  // Another user logs in, through the logging-in state.
  void changeUser(std::string baseIdentifier, std::string displayName, std::string givenName, std::string familyName);

  // The user's picture (PNG) and its identifier; both empty without one.
  const PFData& userImageData() const { return userImageData_; }
  std::string userImageIdentifier() const;
  // The user takes another picture (reported under a new identifier) or,
  // with empty data, removes it: the device then reports none.
  void setUserPicture(PFData data);
  // How often a teacher asked for the user's picture.
  std::size_t userImageFetchCount() const { return userImageFetchCount_; }

 private:
  Outcome lock(const class LSKLockRequest& request);
  Outcome unlock();
  Outcome openApp(const class LSKOpenAppRequest& request);
  Outcome startAppLock(const std::optional<std::string>& bundleIdentifier);
  Outcome openURL(const class LSKOpenURLRequest& request);
  Outcome hideApps(const std::optional<std::vector<std::string>>& bundleIdentifiers);
  Outcome setVolume(double volume);
  Outcome logOut();
  Outcome assignUser(const class LSKAssignUserRequest& request);
  Outcome setBeamcastRoute(const class LSKSetBeamcastRouteRequest& request);
  Outcome fetchProperties(const std::optional<std::vector<std::string>>& keys);
  Outcome fetchApplications(const class LSKFetchApplicationsRequest& request) const;
  Outcome fetchLogEvents(const class LSKFetchLogEventsRequest& request);
  Outcome fetchUserImage(const class LSKFetchUserImageRequest& request);
  Outcome setUserImage(const class LSKSetUserImageRequest& request);
  Outcome setUserProperties(const class LSKSetUserPropertiesRequest& request);
  Outcome setCourseProperties(const class LSKSetCoursePropertiesRequest& request);
  Outcome setMascotAndColor(const class LSKSetCourseMascotAndColorRequest& request);
  Outcome leaveGroup(const class LSKLeaveControlGroupRequest& request);
  Outcome setRequestingUnenroll(const class LSKSetRequestingUnenrollmentFromControlGroupRequest& request);
  Outcome fetchStagedCertificate() const;
  Outcome fetchLastLoginDates(const class LSKFetchLastLoginDateRequest& request) const;

  const LSKSimulatedApplication* installedApp(const std::string& bundleIdentifier) const;
  void bringAppToFront(const std::string& bundleIdentifier);
  void set(const char* key, PFValue value);
  void recordEvent(std::string name, PFValue::Dictionary userInfo);
  void recordOpenApps();
  void recordLockState();
  void updateTrustedFingerprints();
  void updateUserIdentifier();
  void logInUser(std::string baseIdentifier, std::string displayName, std::string givenName, std::string familyName,
                 std::optional<std::string> vorelID);
  void scheduleLoginStep(std::function<void()> step);
  // Reports what changed since the last flush.
  void flush();

  std::string identifier_;
  LSKSimulatedDeviceProfile profile_;
  std::shared_ptr<LSKTimerPrimitives> timers_;
  Clock clock_;
  std::shared_ptr<LSKDevice> device_;
  PropertiesHandler onProperties_;
  std::function<void()> onLogEvents_;
  std::function<void()> onEnrolments_;
  PFValue::Dictionary pendingChanges_;
  bool pendingEvents_ = false;

  std::optional<std::string> lockedByLabel_;
  double volume_ = 0.5;
  std::optional<std::string> lastOpenedURL_;
  std::vector<std::string> openedURLs_;
  std::vector<RefusedShare> refusedShares_;
  std::vector<ReceivedFile> receivedFiles_;
  std::int64_t badgeCount_ = 0;
  std::map<std::string, LSKSimulatedCourseInfo> courseInfo_;
  std::map<std::string, PFDate> lastLoginDateByVorelID_;
  std::optional<std::string> temporaryPassword_;

  std::string userBaseIdentifier_;
  std::optional<std::string> userVorelID_;
  PFData userImageData_;
  // How often the user's picture changed since the login.
  std::size_t userPictureChanges_ = 0;
  std::size_t userImageFetchCount_ = 0;
  double loginTransitionDuration_ = kDefaultLoginTransitionDuration;
  PFCancelableRef loginStep_;

  std::vector<LSKSimulatedEnrolment> enrolments_;
  FWFControlGroupIdentifierRef activeCourse_;
  LSKCertificateRef stagedCertificate_;

  std::vector<std::shared_ptr<LSKLogEvent>> events_;
  std::string sessionToken_;
  PFDate sessionStart_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::map<std::string, PFData> publishedResources_;
};
