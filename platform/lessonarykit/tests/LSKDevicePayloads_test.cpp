// The device record and the requests to student devices through the keyed
// archiver: every field survives, and what a forged archive cannot do.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFCoder.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"
#include "platform/lessonarykit/requests/LSKAssignUserRequest.h"
#include "platform/lessonarykit/requests/LSKConnectWithoutBeaconAssertionRequest.h"
#include "platform/lessonarykit/values/LSKCourse.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/requests/LSKDevicePropertyNotificationSubscriptionRequest.h"
#include "platform/lessonarykit/requests/LSKEmptyRequest.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/values/LSKFeaturePermission.h"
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
#include "platform/lessonarykit/requests/LSKInviteToCourseRequest.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"
#include "platform/lessonarykit/requests/LSKRemoteConnectionRequest.h"
#include "platform/lessonarykit/requests/LSKRemoteConnectionResultObject.h"
#include "platform/lessonarykit/requests/LSKSetBeamcastRouteRequest.h"
#include "platform/lessonarykit/requests/LSKSetCourseMascotAndColorRequest.h"
#include "platform/lessonarykit/requests/LSKSetCoursePropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKSetLessonaryBadgeCountRequest.h"
#include "platform/lessonarykit/requests/LSKSetUserImageRequest.h"
#include "platform/lessonarykit/requests/LSKSetUserImageResultObject.h"
#include "platform/lessonarykit/requests/LSKSetUserPropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKStartAppLockRequest.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"
#include "platform/lessonarykit/requests/LSKUpdatePickableBeamcastRoutesRequest.h"
#include "platform/foundation/testing/PFForgedPayload.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

FWFControlGroupIdentifierRef group() {
  return FWFControlGroupIdentifier::initWithString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F:12");
}
// Goes through std::string, so a literal is cut at its first NUL and its terminator is left out:
// "face" becomes four bytes.
PFData devicePayloadBytes(const std::string& text) { return PFData(text.begin(), text.end()); }
// The parsed result is dereferenced unchecked, so pass a literal that is known to parse as a URL.
PFURL url(const char* text) { return *PFURL::URLWithString(text); }

// Uses EXPECT because the ASSERT macros need a function that returns void. A failure is therefore
// recorded here but handed on as an empty optional, and the caller has to stop by itself with
// ASSERT_TRUE(data).
std::optional<PFData> archive(const std::shared_ptr<PFObject>& object) {
  PFErrorRef error;
  auto data = kxt_archivedDataWithRootObject(PFValue(object), &error);
  EXPECT_TRUE(data) << PFVerboseDescription(error);
  return data;
}

// Allows exactly one class at the root. Objects nested in it, such as a course identifier or a
// feature permission, are not listed here, so a class that holds them has to admit them in its own
// decoding.
std::shared_ptr<PFObject> unarchive(const PFData& data, const std::string& className, PFErrorRef* error) {
  return kxt_unarchiveObjectOfClasses({className}, data, error);
}

// Shared by the round trip of the device itself, the fetched properties result and the description
// test. A new device property belongs here too, or the round trips would not carry a value for it.
std::shared_ptr<LSKDevice> filledDevice() {
  auto d = std::make_shared<LSKDevice>("device-1");
  d->setUserIdentifier("student-7");
  d->setName("Slate 12");
  d->setUserDisplayName("Ada Lovelace");
  d->setUserGivenName("Ada");
  d->setUserFamilyName("Lovelace");
  d->setUserPhoneticGivenName("ay-da");
  d->setUserPhoneticFamilyName("luv-lace");
  d->setLockState(3);
  d->setLoginState(1);
  d->setScreenState(1);
  d->setChargingState(2);
  // An unset level reads as -1, so a fraction such as 0.42 cannot be taken for the default.
  d->setBatteryLevel(0.42);
  d->setPasscodeEnabled(true);
  // The description test searches for the digits 1234, so no other value in this record may
  // contain them in a row, or that test would fail with the passcode properly hidden.
  d->setManagementLockPasscode("1234");
  d->setScreenSaverActive(true);
  d->setAppLocked(true);
  // The active route is one dictionary while the available routes are an array of dictionaries.
  // The property table checks both shapes: an array in the first place or a bare string inside the
  // second is refused.
  d->setActiveBeamcastRoute(PFValue::Dictionary{{"RouteUID", "tv-screen"}, {"RouteName", "TV"}});
  d->setAvailableBeamcastRoutes(PFValue::Array{PFValue::dictionary({{"RouteUID", "tv-screen"}})});
  d->setDeviceOrientation(3);
  d->setInterfaceOrientation(4);
  d->setDisplays(PFValue::Array{PFValue::dictionary({{"Orientation", 2}})});
  d->setPlatform(1);
  d->setSystemVersion("13.1.2");
  d->setAllOpenApplications(std::vector<std::string>{"org.example.maps", "org.example.notes"});
  d->setPrimaryOpenApplication("org.example.maps");
  d->setSecondaryOpenApplication("org.example.notes");
  d->setInstalledApplicationInfo(PFValue::Array{PFValue::dictionary({{"bundleIdentifier", "org.example.maps"}})});
  d->setInstalledApplications(std::vector<std::string>{"org.example.maps"});
  d->setCurrentLocaleIdentifier("en_GB");
  d->setMuted(true);
  d->setRequestingUnenroll(true);
  d->setEphemeralMultiUser(true);
  d->setStudentImageIdentifier("img-1");
  d->setMentorixImageIdentifier("img-2");
  d->setTrustedAnchorCertificateFingerprints(std::vector<std::string>{"ab12", "cd34"});
  d->setStagedAdHocIdentityCertificateFingerprint("ef56");
  d->setTrustedExchangeIdentifier("exchange-9");
  return d;
}

// The name does three jobs in the loop: it labels failures, it must equal className(), and it is
// the one class the unarchiver may decode. Factories stand here instead of ready objects so that
// the objects are built inside the labelled scope, and a failure while filling one is reported
// under its case.
struct RoundTripCase {
  const char* name;
  std::function<std::shared_ptr<PFObject>()> makeEmpty;
  std::function<std::shared_ptr<PFObject>()> makeFilled;
};

// Default construction, so the device case also covers a record without an identifier. The
// std::function return type turns the shared_ptr to T into one to PFObject.
template <class T>
std::function<std::shared_ptr<PFObject>()> empty() {
  return [] { return std::make_shared<T>(); };
}

// T cannot be deduced from a lambda and has to be written at the call, which is what lets the
// table use short lambdas taking auto&. The closure keeps its own copy of fill, because the
// parameter is gone by the time the factory runs.
template <class T>
std::function<std::shared_ptr<PFObject>()> filled(std::function<void(T&)> fill) {
  return [fill] {
    auto object = std::make_shared<T>();
    fill(*object);
    return object;
  };
}

// A new archivable class needs a row here with both forms. Its filled form must set something that
// differs from the default, otherwise the two archives come out equal and the last check of the
// loop fails.
std::vector<RoundTripCase> roundTripCases() {
  return {
      {"LSKDevice", empty<LSKDevice>(), [] { return filledDevice(); }},
      {"LSKLockRequest", empty<LSKLockRequest>(),
       filled<LSKLockRequest>([](auto& r) { r.setLockedByLabel("This Slatex has been locked by Ms. Reyes"); })},
      {"LSKUnlockRequest", empty<LSKUnlockRequest>(),
       filled<LSKUnlockRequest>([](auto& r) { r.setHandlesNotifications(true); })},
      {"LSKHideAppsRequest", empty<LSKHideAppsRequest>(), filled<LSKHideAppsRequest>([](auto& r) {
         r.setHandlesNotifications(true);
         r.setBundleIdentifiers(std::vector<std::string>{"org.example.game"});
       })},
      {"LSKOpenAppRequest", empty<LSKOpenAppRequest>(),
       filled<LSKOpenAppRequest>([](auto& r) {
         r.setBundleIdentifier("org.example.maps");
         r.setActivityType("org.example.maps");
         r.setActivityData(devicePayloadBytes("activity"));
         r.setLockInApp(true);
       })},
      {"LSKStartAppLockRequest", empty<LSKStartAppLockRequest>(),
       filled<LSKStartAppLockRequest>([](auto& r) { r.setBundleIdentifier("org.example.maps"); })},
      {"LSKOpenURLRequest", empty<LSKOpenURLRequest>(), filled<LSKOpenURLRequest>([](auto& r) {
         r.setURL(url("https://example.org/lesson"));
         r.setURLDisplayName("Lesson");
         r.setHandlingBundleIdentifiers(std::vector<std::string>{"org.example.browser"});
         r.setLockInApp(true);
       })},
      {"LSKLogOutUserRequest", empty<LSKLogOutUserRequest>(),
       filled<LSKLogOutUserRequest>([](auto& r) { r.setHandlesNotifications(true); })},
      {"LSKAssignUserRequest", empty<LSKAssignUserRequest>(), filled<LSKAssignUserRequest>([](auto& r) {
         // This row mixes numbers, strings and a list of identifier objects, so one archive covers
         // several kinds of value side by side.
         r.setGroupID(4);
         r.setUserIdentifier("student-7");
         r.setDisplayName("Ada Lovelace");
         r.setGivenName("Ada");
         r.setFamilyName("Lovelace");
         r.setImageURL("https://example.org/ada.png");
         r.setVorelID("ada@example.org");
         r.setPassword("Xy7-pq");
         r.setPasscodeType(2);
         r.setEnrolledCourseIdentifiers(std::vector<FWFControlGroupIdentifierRef>{group()});
       })},
      {"LSKFetchLastLoginDateRequest", empty<LSKFetchLastLoginDateRequest>(),
       filled<LSKFetchLastLoginDateRequest>([](auto& r) {
         // Two entries make the order of the list count: a decoder that turned them round would
         // write different bytes the second time.
         r.setVorelIDs(std::vector<std::string>{"ada@example.org", "alan@example.org"});
       })},
      {"LSKFetchLastLoginDateResultObject", empty<LSKFetchLastLoginDateResultObject>(),
       filled<LSKFetchLastLoginDateResultObject>([](auto& r) {
         // The dates sit as values inside a dictionary, so their kind has to be checked one level
         // down. The forged archives hold the counterpart, the text "yesterday" in this same
         // dictionary.
         r.setLastLoginDatesByVorelID(PFValue::Dictionary{{"ada@example.org", PFDate(1000)}});
       })},
      {"LSKSetBeamcastRouteRequest", empty<LSKSetBeamcastRouteRequest>(),
       filled<LSKSetBeamcastRouteRequest>([](auto& r) {
         r.setRouteUID("tv-screen");
         r.setPassword("4711");
         r.setSuppressPasscodePrompt(true);
       })},
      {"LSKUpdatePickableBeamcastRoutesRequest", empty<LSKUpdatePickableBeamcastRoutesRequest>(),
       filled<LSKUpdatePickableBeamcastRoutesRequest>([](auto& r) { r.setHandlesNotifications(true); })},
      {"LSKFetchScreenshotRequest", empty<LSKFetchScreenshotRequest>(), filled<LSKFetchScreenshotRequest>([](auto& r) {
         // The width has a fraction on purpose: a decoder that read it as a whole number would get
         // 320 and write another archive than the one with 320.5.
         r.setMaxWidth(320.5);
         r.setMaxHeight(240);
         r.setHandlesNotifications(true);
       })},
      {"LSKFetchScreenshotResultObject", empty<LSKFetchScreenshotResultObject>(),
       filled<LSKFetchScreenshotResultObject>([](auto& r) { r.setScreenshotData(devicePayloadBytes("\x89PNG")); })},
      {"LSKFetchCoursePermissionsRequest", empty<LSKFetchCoursePermissionsRequest>(),
       filled<LSKFetchCoursePermissionsRequest>([](auto& r) { r.setHandlesNotifications(true); })},
      {"LSKFetchCoursePermissionsResultObject", empty<LSKFetchCoursePermissionsResultObject>(),
       filled<LSKFetchCoursePermissionsResultObject>([](auto& r) {
         // One permission is set and the other left as constructed, so the map carries nested
         // objects in both forms and under two different keys.
         auto allowed = std::make_shared<LSKFeaturePermission>();
         allowed->setPermission(true);
         r.setPermissionsByFeature(std::map<std::string, std::shared_ptr<LSKFeaturePermission>>{
             {"allowLessonaryScreenObservation", allowed}, {"other", std::make_shared<LSKFeaturePermission>()}});
       })},
      {"LSKFetchDevicePropertiesRequest", empty<LSKFetchDevicePropertiesRequest>(),
       filled<LSKFetchDevicePropertiesRequest>([](auto& r) { r.setPropertyKeys(LSKDevice::allPropertyKeys()); })},
      {"LSKFetchDevicePropertiesResultObject", empty<LSKFetchDevicePropertiesResultObject>(),
       filled<LSKFetchDevicePropertiesResultObject>([](auto& r) {
         // The result is filled key by key from a whole device, so what filledDevice() sets must
         // also be accepted by the result's own check of keys and kinds.
         auto device = filledDevice();
         // ASSERT works here because the lambda returns void. It leaves just the lambda: the
         // factory still returns the partly filled object, with the failure on record.
         for (const auto& [key, value] : device->propertyValues()) ASSERT_TRUE(r.setValueForPropertyKey(value, key));
         // Null is accepted for a known key, so a device can report that a property has no value.
         // This has to follow the loop, which would otherwise put the version 13.1.2 back over the
         // null.
         ASSERT_TRUE(r.setValueForPropertyKey(PFValue(), LSKDeviceSystemVersionKey));
       })},
      {"LSKDevicePropertyNotificationSubscriptionRequest", empty<LSKDevicePropertyNotificationSubscriptionRequest>(),
       filled<LSKDevicePropertyNotificationSubscriptionRequest>(
           [](auto& r) { r.setPropertyKeys(std::vector<std::string>{LSKDeviceInstalledApplicationInfoKey}); })},
      {"LSKFetchLogEventsRequest", empty<LSKFetchLogEventsRequest>(), filled<LSKFetchLogEventsRequest>([](auto& r) {
         r.setCursorDate(PFDate(500));
         r.setSessionToken("session-3");
       })},
      {"LSKFetchLogEventsResultObject", empty<LSKFetchLogEventsResultObject>(),
       filled<LSKFetchLogEventsResultObject>([](auto& r) {
         // The log nests two levels, the event log and the events in it. The event's date, 150,
         // lies between the log's two dates, 100 and 200, and the current date set below, 210,
         // comes after them.
         r.setEventLog(std::make_shared<LSKEventLog>(
             PFDate(100), PFDate(200),
             std::vector<std::shared_ptr<LSKLogEvent>>{std::make_shared<LSKLogEvent>("Locked", PFDate(150))}));
         r.setSessionToken("session-3");
         r.setCurrentDate(PFDate(210));
       })},
      {"LSKFetchResourceRequest", empty<LSKFetchResourceRequest>(),
       filled<LSKFetchResourceRequest>([](auto& r) { r.setResourceURL(url("https://example.org/ada.png")); })},
      {"LSKFetchResourceResultObject", empty<LSKFetchResourceResultObject>(),
       filled<LSKFetchResourceResultObject>([](auto& r) { r.setResourceData(devicePayloadBytes("picture")); })},
      {"LSKFetchUserImageRequest", empty<LSKFetchUserImageRequest>(), filled<LSKFetchUserImageRequest>([](auto& r) {
         // The course is an identifier object, not a string, so this case also needs a nested
         // object to decode under the outer class.
         r.setCourseIdentifier(group());
         r.setUserIdentifier("student-7");
       })},
      {"LSKFetchUserImageResultObject", empty<LSKFetchUserImageResultObject>(),
       filled<LSKFetchUserImageResultObject>([](auto& r) {
         r.setUserImageData(devicePayloadBytes("face"));
         r.setImageIdentifier("img-1");
       })},
      {"LSKSetUserImageRequest", empty<LSKSetUserImageRequest>(), filled<LSKSetUserImageRequest>([](auto& r) {
         r.setCourseIdentifier(group());
         r.setUserIdentifier("teacher-1");
         r.setUserImageData(devicePayloadBytes("face"));
       })},
      {"LSKSetUserImageResultObject", empty<LSKSetUserImageResultObject>(),
       filled<LSKSetUserImageResultObject>([](auto& r) { r.setImageIdentifier("img-2"); })},
      {"LSKSetUserPropertiesRequest", empty<LSKSetUserPropertiesRequest>(),
       filled<LSKSetUserPropertiesRequest>([](auto& r) {
         r.setCourseIdentifier(group());
         r.setUserIdentifier("teacher-1");
         r.setDisplayName("Ms. Reyes");
         r.setImageData(devicePayloadBytes("face"));
       })},
      {"LSKSetCoursePropertiesRequest", empty<LSKSetCoursePropertiesRequest>(),
       filled<LSKSetCoursePropertiesRequest>([](auto& r) {
         r.setCourseIdentifier(group());
         r.setCourseName("Biology");
         // Two certificates with different contents, so a lost or swapped one changes the second
         // archive.
         r.setAnchorCertificates(std::vector<PFData>{devicePayloadBytes("active"), devicePayloadBytes("staged")});
       })},
      {"LSKSetCourseMascotAndColorRequest", empty<LSKSetCourseMascotAndColorRequest>(),
       filled<LSKSetCourseMascotAndColorRequest>([](auto& r) {
         r.setCourseIdentifier(group());
         r.setMascotType(5);
         r.setColorType(2);
       })},
      {"LSKInviteToCourseRequest", empty<LSKInviteToCourseRequest>(), filled<LSKInviteToCourseRequest>([](auto& r) {
         r.setHandlesNotifications(true);
         // The invitation is the deepest nesting in the table: an object inside the request that
         // itself holds an identifier object, picture bytes and a list of certificates. The forged
         // archives put an LSKCourse in this same field and expect a refusal.
         r.setInvitation(std::make_shared<LSKCourseInvitation>(group(), "Physics", "Lab", 5, 2, "Ms. Reyes",
                                                               devicePayloadBytes("face"), std::vector<PFData>{devicePayloadBytes("c1")}));
       })},
      {"LSKRemoteConnectionRequest", empty<LSKRemoteConnectionRequest>(),
       filled<LSKRemoteConnectionRequest>([](auto& r) { r.setNotificationDuration(40.0); })},
      {"LSKRemoteConnectionResultObject", empty<LSKRemoteConnectionResultObject>(),
       filled<LSKRemoteConnectionResultObject>(
           [](auto& r) { r.setResponse(LSKRemoteConnectionResultObject::Accepted); })},
      {"LSKFetchStagedAdHocIdentityCertificateRequest", empty<LSKFetchStagedAdHocIdentityCertificateRequest>(),
       filled<LSKFetchStagedAdHocIdentityCertificateRequest>([](auto& r) { r.setHandlesNotifications(true); })},
      {"LSKFetchStagedAdHocIdentityCertificateResultObject",
       empty<LSKFetchStagedAdHocIdentityCertificateResultObject>(),
       filled<LSKFetchStagedAdHocIdentityCertificateResultObject>(
           [](auto& r) { r.setStagedAdHocIdentityCertificate(devicePayloadBytes("der")); })},
      {"LSKConnectWithoutBeaconAssertionRequest", empty<LSKConnectWithoutBeaconAssertionRequest>(),
       filled<LSKConnectWithoutBeaconAssertionRequest>([](auto& r) { r.setHandlesNotifications(true); })},
      {"LSKEmptyRequest", empty<LSKEmptyRequest>(),
       filled<LSKEmptyRequest>([](auto& r) { r.setHandlesNotifications(true); })},
      {"LSKSetLessonaryBadgeCountRequest", empty<LSKSetLessonaryBadgeCountRequest>(),
       filled<LSKSetLessonaryBadgeCountRequest>([](auto& r) { r.setBadgeCount(3); })},
  };
}

// Every field is written, and a decoded object writes the very same archive
// again: nothing is lost or changed on the way. The filled form differs
// from the empty one, so a field dropped on both sides is caught too.
TEST(LSKDevicePayloads, EveryRequestAndResultSurvivesTheArchiver) {
  for (const RoundTripCase& c : roundTripCases()) {
    SCOPED_TRACE(c.name);
    // Slot 0 takes the empty form's archive and slot 1 the filled one's, in the order of the list
    // the inner loop runs over.
    std::optional<PFData> archives[2];
    int index = 0;
    for (const auto& make : {c.makeEmpty, c.makeFilled}) {
      auto original = make();
      // Checked before archiving since c.name is the allowed class below: with a mismatch the
      // decoder would refuse the archive, and the failure would point at the wrong place.
      ASSERT_EQ(original->className(), c.name);
      auto data = archive(original);
      ASSERT_TRUE(data);
      // Declared inside the loop, so a message printed for one form cannot come from an earlier
      // one.
      PFErrorRef error;
      auto decoded = unarchive(*data, c.name, &error);
      ASSERT_TRUE(decoded) << PFVerboseDescription(error);
      EXPECT_EQ(decoded->className(), c.name);
      // Two optionals are compared. The first is known to hold data, so a second archiving that
      // fails counts as a difference too.
      EXPECT_EQ(archive(decoded), data);
      archives[index++] = data;
    }
    // Both slots are filled by now, because a failed ASSERT above leaves the whole test. Example:
    // if the badge count were left out when encoding, 3 and the default would give equal archives
    // and pass the check above, but not this one.
    EXPECT_NE(archives[0], archives[1]);
  }
}

// The class a request names for its result is a plain string, the same form in which unarchive()
// is told what it may decode.
TEST(LSKDevicePayloads, RequestsNameTheirResultAndKeepSecretsOutOfDescriptions) {
  EXPECT_EQ(LSKFetchScreenshotRequest().whitelistedClassForResultObject(), "LSKFetchScreenshotResultObject");
  EXPECT_EQ(LSKFetchDevicePropertiesRequest().whitelistedClassForResultObject(),
            "LSKFetchDevicePropertiesResultObject");
  EXPECT_EQ(LSKRemoteConnectionRequest().whitelistedClassForResultObject(), "LSKRemoteConnectionResultObject");
  // A request that expects no result object says so with an empty string.
  EXPECT_EQ(LSKLockRequest().whitelistedClassForResultObject(), "");
  LSKSetBeamcastRouteRequest route;
  route.setPassword("4711");
  // A printed object address could contain the digits 4711 by chance, hence the helper that leaves
  // the address out of the text.
  EXPECT_EQ(PFDescriptionBesidesTheAddress(route).find("4711"), std::string::npos);
  LSKAssignUserRequest assign;
  assign.setPassword("Xy7-pq");
  // The plain description will do here: this password has characters that are no hexadecimal
  // digits, so an address cannot contain it.
  EXPECT_EQ(assign.description().find("Xy7-pq"), std::string::npos);
  const auto device = filledDevice();
  EXPECT_EQ(PFDescriptionBesidesTheAddress(*device).find("1234"), std::string::npos);  // the lock passcode
}

// A class that exists only for its texts reaches peers as the assign request.
class TextOnlyAssignRequest : public LSKAssignUserRequest {};

// The subclass overrides nothing, so className() and the encoding come from the base. Were the
// archive to carry the subclass's own name, a receiver that allows LSKAssignUserRequest alone
// would refuse it.
TEST(LSKDevicePayloads, AssignRequestSubclassesAreArchivedAsTheBase) {
  auto request = std::make_shared<TextOnlyAssignRequest>();
  request->setUserIdentifier("student-7");
  auto data = archive(request);
  ASSERT_TRUE(data);
  PFErrorRef error;
  auto decoded = unarchive(*data, "LSKAssignUserRequest", &error);
  ASSERT_TRUE(decoded) << PFVerboseDescription(error);
  EXPECT_EQ(decoded->className(), "LSKAssignUserRequest");
  // The cast to a reference throws if the decoded object has another type, so it cannot go on with
  // a null pointer.
  EXPECT_EQ(dynamic_cast<LSKAssignUserRequest&>(*decoded).userIdentifier(), "student-7");
}

// These archives are well formed and name a class the decoder allows; just their contents are
// wrong. The refusal therefore has to come from the class's own decoding and not from the list of
// allowed classes at the root.
TEST(LSKDevicePayloads, ForgedArchivesFailToDecode) {
  // A genuine object of the wrong class for the invitation field: it can be archived like others,
  // so the field's type is what has to stop it.
  auto course = std::make_shared<LSKCourse>(group(), 1);
  struct Forgery {
    const char* what;
    const char* className;
    PFValue::Dictionary entries;
    const char* namedKey;  // the key the error names, when the device table refused it
  };
  // The rows with a named key are those for LSKFetchDevicePropertiesResultObject, whose property
  // dictionary goes through the device table; the others need an error of whatever kind. One bad
  // entry refuses the whole object: in the transport type row the identifier "d1" beside it is a
  // proper value and still does not get through.
  const std::vector<Forgery> forgeries = {
      {"a string where the URL goes", "LSKOpenURLRequest", {{"URL", "https://example.org"}}, nullptr},
      {"a number where a flag list goes",
       "LSKHideAppsRequest",
       {{"bundleIdentifiers", PFValue::array({1, 2})}},
       nullptr},
      {"a course where the invitation goes", "LSKInviteToCourseRequest", {{"invitation", PFValue(course)}}, nullptr},
      {"a string where a date goes",
       "LSKFetchLastLoginDateResultObject",
       {{"lastLoginDatesByVorelID", PFValue::dictionary({{"ada", "yesterday"}})}},
       nullptr},
      {"a device setting its transport type",
       "LSKFetchDevicePropertiesResultObject",
       {{"valuesByPropertyKey", PFValue::dictionary({{"identifier", "d1"}, {"transportType", 1}})}},
       "transportType"},
      {"a device claiming to authorize",
       "LSKFetchDevicePropertiesResultObject",
       {{"valuesByPropertyKey", PFValue::dictionary({{"authorizing", true}})}},
       "authorizing"},
      {"an unknown property",
       "LSKFetchDevicePropertiesResultObject",
       {{"valuesByPropertyKey", PFValue::dictionary({{"rootPassword", "x"}})}},
       "rootPassword"},
      {"a property of the wrong kind",
       "LSKFetchDevicePropertiesResultObject",
       {{"valuesByPropertyKey", PFValue::dictionary({{"batteryLevel", "full"}})}},
       "batteryLevel"},
      {"a route list holding a string",
       "LSKFetchDevicePropertiesResultObject",
       {{"valuesByPropertyKey", PFValue::dictionary({{"availableBeamcastRoutes", PFValue::array({"tv"})}})}},
       "availableBeamcastRoutes"},
      {"a device record with a mistyped state", "LSKDevice", {{"lockState", "locked"}}, nullptr},
      {"a device record with a mistyped app list",
       "LSKDevice",
       {{"allOpenApplications", PFValue::array({PFValue::dictionary({})})}},
       nullptr},
  };
  for (const Forgery& forgery : forgeries) {
    SCOPED_TRACE(forgery.what);
    // Writing must succeed, since the payload does not check its entries. Otherwise a failure to
    // archive could pass for a refusal by the decoder.
    auto data = archive(std::make_shared<PFForgedPayload>(forgery.className, forgery.entries));
    ASSERT_TRUE(data);
    PFErrorRef error;
    // A refusal has two halves, no object and an error that says why. The error is asserted
    // because the lines below dereference it.
    EXPECT_FALSE(unarchive(*data, forgery.className, &error));
    ASSERT_TRUE(error);
    if (forgery.namedKey) {
      // The unarchiver may wrap the refusal; the device table's error names the key.
      PFErrorRef refusal = error;
      while (refusal && refusal->domain() != LSKErrorDomain) refusal = refusal->underlyingError();
      // The walk ends at the first error in LSKErrorDomain or, when the chain has none, at null.
      // The message prints the outermost error, because refusal is null in just the case where the
      // message is needed.
      ASSERT_TRUE(refusal) << error->verboseDescription();
      EXPECT_EQ(refusal->userInfo().at(kLSKInvalidParameterErrorKey), PFValue(forgery.namedKey));
    }
  }
}

}  // namespace
