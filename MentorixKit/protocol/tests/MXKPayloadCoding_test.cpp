/*
 * Sends request and result payloads through keyed archiving and checks what is written, what
 * survives and what is refused. payloadCases() is the shared table: three tests walk it, one
 * recording the entries a filled object writes, one comparing archives of a filled object before
 * and after decoding, and one decoding untouched objects. The other tests use single payloads, or
 * forged ones with hand-picked entries, for number limits, null against empty lists, missing
 * booleans, wrong types and result class names. A new payload gets the three table checks by
 * gaining a row; the other cases are listed by hand.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/protocol/tests/PayloadTestSupport.h"
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"

namespace {
// The UUID is fixed, so course(1) and course(2) differ in the group number alone, and two calls
// with the same number give separate objects with equal contents. The parsed UUID is dereferenced
// unchecked, so the text has to stay valid.
FWFControlGroupIdentifierRef course(std::uint16_t group = 7) {
  return std::make_shared<FWFControlGroupIdentifier>(*PFUUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                                                     group);
}
// Pass std::nullopt as the device to get a pair that has a student but no device; leaving the
// argument out gives "D1".
MXKStudentDevicePairIdentifierRef pair(std::string student = "S1", std::optional<std::string> device = "D1") {
  return std::make_shared<MXKStudentDevicePairIdentifier>(std::move(student), std::move(device));
}
// Parsed during static initialization, before any test runs, so malformed text here would break
// the whole test program and not just one test.
const PFUUID kUUID = *PFUUID::fromString("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
// Only for literals that are known to parse, because the result is dereferenced without a check.
PFURL url(const char* text) { return *PFURL::URLWithString(text); }

// One row of the table. It holds factories and not objects, so each test builds its own instance
// and nothing a test does to a payload can reach another test.
struct PayloadCase {
  // Compared with className() both on the filled object and on its decoded copy, so it has to be
  // the exact class name.
  const char* className;
  std::function<std::shared_ptr<PFObject>()> makeEmpty;
  std::function<std::shared_ptr<PFObject>()> makeFilled;
  std::set<std::string> keys;  // own fields, each written under its name
};

// Has the signature that makeEmpty expects, so empty<T> can be put into a row as it is. T must be
// default constructible and derive from PFObject, or the returned pointer does not convert.
template <class T>
std::shared_ptr<PFObject> empty() {
  return std::make_shared<T>();
}

// Makes a row for a payload that is filled through its setters. Callers name T themselves because
// a generic lambda offers nothing to deduce it from; once T is given, the `auto& r` in the lambda
// becomes T&.
template <class T>
PayloadCase payload(const char* className, std::function<void(T&)> fill, std::set<std::string> keys) {
  // The inner lambda captures fill by value because it is run long after this call has returned.
  // Each run creates a new object and fills it, so two calls of makeFilled never hand out the same
  // instance.
  return {className, empty<T>, [fill] {
            auto object = std::make_shared<T>();
            fill(*object);
            return std::shared_ptr<PFObject>(object);
          },
          std::move(keys)};
}

// The table is built anew on each call. A row has to set each field named in its key set to
// something that is not null, and name each field the payload writes as an object;
// EveryFieldIsAnObjectEntryUnderItsOwnName fails if the two drift apart. Rows with an empty lambda
// and an empty key set stand for payloads without fields of their own.
std::vector<PayloadCase> payloadCases() {
  return {
      // Wrappers.
      payload<MXKRemoteDeviceRequest>("MXKRemoteDeviceRequest",
                                      [](auto& r) {
                                        r.setDeviceIdentifier("device-1");
                                        // The wrapped request is an object with fields of its own,
                                        // so this row also covers one payload archived inside
                                        // another.
                                        r.setRemoteRequest(std::make_shared<LSKSetVolumeRequest>(0.5));
                                      },
                                      {"deviceIdentifier", "remoteRequest"}),
      payload<MXKStudentDevicePairRequest>("MXKStudentDevicePairRequest",
                                           [](auto& r) {
                                             r.setStudentDevicePairIdentifier(pair());
                                             // The wrapped request is left unfilled here, so its
                                             // own null fields travel nested inside a filled
                                             // wrapper.
                                             r.setRemoteRequest(std::make_shared<MXKFetchDevicesRequest>());
                                           },
                                           {"studentDevicePairIdentifier", "remoteRequest"}),
      // Courses and teachers.
      payload<MXKFetchCoursesRequest>("MXKFetchCoursesRequest",
                                      [](auto& r) { r.setCourseIdentifiers(std::vector{course(1), course(2)}); },
                                      {"courseIdentifiers"}),
      {"MXKCreateCourseRequest", empty<MXKCreateCourseRequest>,
       [] {
         // Filled through the constructor and not through setters, which is why this row is
         // written out instead of going through payload(). The eight arguments answer to the eight
         // keys below, so a new constructor argument needs a new key as well.
         return std::make_shared<MXKCreateCourseRequest>("Name", "Sub", "Desc", "orange", "owl",
                                                         std::vector<std::string>{"T1"},
                                                         std::vector<std::string>{"S1", "S2"}, "loc-1");
       },
       {"courseName", "courseSubtitle", "courseDescription", "courseBackgroundName", "courseMascotImageName",
        "mentorixIdentifiers", "studentIdentifiers", "locationIdentifier"}},
      payload<MXKUpdateCourseRequest>("MXKUpdateCourseRequest",
                                      [](auto& r) {
                                        r.setCourseIdentifier(course());
                                        r.setCourseName("Name");
                                        r.setCourseSubtitle("Sub");
                                        r.setCourseDescription("Desc");
                                        r.setCourseBackgroundName("blue");
                                        r.setCourseMascotImageName("cat");
                                        // The element type is spelled out because
                                        // std::vector{"T1", "T2"} would deduce a vector of const
                                        // char*, not of strings.
                                        r.setMentorixIdentifiers(std::vector<std::string>{"T1", "T2"});
                                      },
                                      {"courseIdentifier", "courseName", "courseSubtitle", "courseDescription",
                                       "courseBackgroundName", "courseMascotImageName", "mentorixIdentifiers"}),
      payload<MXKDeleteCourseRequest>("MXKDeleteCourseRequest", [](auto& r) { r.setCourseIdentifier(course()); },
                                      {"courseIdentifier"}),
      payload<MXKFetchMentorixsRequest>("MXKFetchMentorixsRequest", [](auto& r) { r.setCourseIdentifier(course()); },
                                        {"courseIdentifier"}),
      payload<MXKFetchActiveControlGroupIdentifierRequest>("MXKFetchActiveControlGroupIdentifierRequest",
                                                           [](auto&) {}, {}),
      payload<MXKFetchActiveControlGroupIdentifierResultObject>(
          "MXKFetchActiveControlGroupIdentifierResultObject", [](auto& r) { r.setGroupIdentifier(course()); },
          {"groupIdentifier"}),
      payload<MXKSetActiveControlGroupRequest>("MXKSetActiveControlGroupRequest",
                                               [](auto& r) { r.setGroupIdentifier(course()); }, {"groupIdentifier"}),
      payload<MXKFetchCourseExpirationsRequest>("MXKFetchCourseExpirationsRequest",
                                                [](auto& r) { r.setCourseIdentifiers(std::vector{course(3)}); },
                                                {"courseIdentifiers"}),
      payload<MXKFetchCourseAuxiliaryInfoRequest>("MXKFetchCourseAuxiliaryInfoRequest",
                                                  [](auto& r) { r.setCourseIdentifier(course()); },
                                                  {"courseIdentifier"}),
      payload<MXKFetchDeviceGroupsRequest>("MXKFetchDeviceGroupsRequest",
                                           [](auto& r) { r.setDeviceGroupIdentifiers(std::vector<std::string>{"G"}); },
                                           {"deviceGroupIdentifiers"}),
      // Students, groups and the directory.
      payload<MXKFetchStudentsRequest>("MXKFetchStudentsRequest",
                                       [](auto& r) {
                                         r.setCourseIdentifier(course());
                                         r.setStudentIdentifiers(std::vector<std::string>{"S1"});
                                       },
                                       {"courseIdentifier", "studentIdentifiers"}),
      payload<MXKAddStudentsToCourseRequest>("MXKAddStudentsToCourseRequest",
                                             [](auto& r) {
                                               r.setCourseIdentifier(course());
                                               r.setStudentIdentifiers(std::vector<std::string>{"S1", "S2"});
                                             },
                                             {"courseIdentifier", "studentIdentifiers"}),
      payload<MXKDeleteStudentsRequest>("MXKDeleteStudentsRequest",
                                        [](auto& r) {
                                          r.setCourseIdentifier(course());
                                          r.setStudentIdentifiers(std::vector<std::string>{"S2"});
                                        },
                                        {"courseIdentifier", "studentIdentifiers"}),
      payload<MXKAcceptRequestToUnenrollRequest>("MXKAcceptRequestToUnenrollRequest",
                                                 [](auto& r) {
                                                   r.setCourseIdentifier(course());
                                                   // A single identifier under a singular key, unlike
                                                   // the neighbouring requests, which carry a list
                                                   // under "studentIdentifiers".
                                                   r.setStudentIdentifier("S1");
                                                 },
                                                 {"courseIdentifier", "studentIdentifier"}),
      payload<MXKFetchStudentGroupsRequest>("MXKFetchStudentGroupsRequest",
                                            [](auto& r) {
                                              r.setCourseIdentifier(course());
                                              r.setGroupIdentifiers(std::vector<std::string>{"G1"});
                                            },
                                            {"courseIdentifier", "groupIdentifiers"}),
      payload<MXKCreateStudentGroupRequest>("MXKCreateStudentGroupRequest",
                                            [](auto& r) {
                                              r.setCourseIdentifier(course());
                                              r.setGroupName("Readers");
                                              r.setStudentIdentifiers(std::vector<std::string>{"S1"});
                                              // Zero is a real rank and not an absent one: the
                                              // entry must still be written as a number, since a
                                              // null in a filled payload fails the test.
                                              r.setDisplayRank(0);
                                            },
                                            {"courseIdentifier", "groupName", "studentIdentifiers", "displayRank"}),
      payload<MXKCreateStudentGroupResultObject>("MXKCreateStudentGroupResultObject",
                                                 [](auto& r) { r.setGroupIdentifier("G9"); }, {"groupIdentifier"}),
      payload<MXKSearchDirectoryRequest>("MXKSearchDirectoryRequest",
                                         [](auto& r) {
                                           r.setCourseIdentifier(course());
                                           r.setSearchString("ann");
                                           // Both flags are set to true because a flag missing
                                           // from an archive reads as false; with false here, a
                                           // flag lost on the way would go unnoticed.
                                           r.setSearchingForMentorixs(true);
                                           r.setGivenNameSortedFirst(true);
                                           // The lowest 64-bit value, -9223372036854775808, shows
                                           // that neither the sign nor the width is lost in the
                                           // archive.
                                           r.setPageSize(INT64_MIN);
                                         },
                                         {"courseIdentifier", "searchString", "searchingForMentorixs",
                                          "givenNameSortedFirst", "pageSize"}),
      payload<MXKAdvanceDirectorySearchRequest>("MXKAdvanceDirectorySearchRequest",
                                                [](auto& r) { r.setSearchSessionID(kUUID); }, {"searchSessionID"}),
      payload<MXKFetchVSMLocationsRequest>("MXKFetchVSMLocationsRequest", [](auto&) {}, {}),
      // Devices, invitations and the class session.
      payload<MXKFetchDevicesRequest>("MXKFetchDevicesRequest",
                                      [](auto& r) { r.setDeviceIdentifiers(std::vector<std::string>{"D1"}); },
                                      {"deviceIdentifiers"}),
      payload<MXKFetchDevicesResultObject>("MXKFetchDevicesResultObject",
                                           [](auto& r) {
                                             auto device = std::make_shared<MXKDevice>(std::string("D1"));
                                             // The vector is given its element type explicitly, so
                                             // the list has exactly the type that the result's
                                             // device list is made of, whatever pointer type
                                             // `device` is deduced as.
                                             r.setConnectedDevices(std::vector<MXKDeviceRef>{device});
                                           },
                                           {"connectedDevices"}),
      payload<MXKFetchStudentDevicePairsRequest>("MXKFetchStudentDevicePairsRequest",
                                                 [](auto& r) { r.setCourseIdentifier(course()); },
                                                 {"courseIdentifier"}),
      payload<MXKFetchStudentDevicePairsResultObject>(
          "MXKFetchStudentDevicePairsResultObject",
          [](auto& r) { r.setStudentDeviceIdentifiers(std::vector{pair("S1"), pair("S2", std::nullopt)}); },
          {"studentDeviceIdentifiers"}),
      payload<MXKDisconnectDeviceRequest>("MXKDisconnectDeviceRequest",
                                          [](auto& r) { r.setDeviceIdentifier("D1"); }, {"deviceIdentifier"}),
      payload<MXKBrowseForNearbyDevicesRequest>("MXKBrowseForNearbyDevicesRequest", [](auto&) {}, {}),
      payload<MXKRemoteInviteRequest>("MXKRemoteInviteRequest", [](auto& r) { r.setStudentVorelID("a@b.c"); },
                                      {"studentVorelID"}),
      payload<MXKCreateCourseInvitationRequest>("MXKCreateCourseInvitationRequest",
                                                [](auto& r) { r.setGroupIdentifier(course()); }, {"groupIdentifier"}),
      payload<MXKBroadcastCourseInvitationRequest>("MXKBroadcastCourseInvitationRequest",
                                                   [](auto& r) {
                                                     r.setPin("4711");
                                                     // Set to true for the same reason as the search
                                                     // flags: false could not be told from an entry that
                                                     // was dropped.
                                                     r.setAutoEnrollStudents(true);
                                                   },
                                                   {"pin", "autoEnrollStudents"}),
      payload<MXKBeamcastClassInfoForInvitationSessionRequest>("MXKBeamcastClassInfoForInvitationSessionRequest",
                                                               [](auto& r) { r.setRouteUID("route"); }, {"routeUID"}),
      payload<MXKExternalDisplayClassInfoForInvitationSessionRequest>(
          "MXKExternalDisplayClassInfoForInvitationSessionRequest", [](auto& r) { r.setScreenIdentifier("screen"); },
          {"screenIdentifier"}),
      payload<MXKAddTemporaryClassMembersRequest>("MXKAddTemporaryClassMembersRequest",
                                                  [](auto& r) {
                                                    r.setCourseIdentifier(course());
                                                    r.setStudentDevicePairIdentifiers(std::vector{pair()});
                                                  },
                                                  {"courseIdentifier", "studentDevicePairIdentifiers"}),
      payload<MXKAddTemporaryClassMembersResultObject>(
          "MXKAddTemporaryClassMembersResultObject",
          [](auto& r) {
            // This field is keyed by pair objects and not by strings, so both the keys and the
            // progress objects behind them have to come through the archive.
            MXKAddTemporaryClassMembersResultObject::ProgressDictionary progresses;
            progresses.emplace(pair(), std::make_shared<KXTTaskProgress>(10, 4));
            r.setTaskProgressByStudentDevicePairIdentifier(std::move(progresses));
          },
          {"taskProgressByStudentDevicePairIdentifier"}),
      payload<MXKRemoveTemporaryClassMembersRequest>("MXKRemoveTemporaryClassMembersRequest",
                                                     [](auto& r) {
                                                       r.setCourseIdentifier(course());
                                                       r.setStudentDevicePairIdentifiers(std::vector{pair()});
                                                     },
                                                     {"courseIdentifier", "studentDevicePairIdentifiers"}),
      payload<MXKFetchClassSessionActivityRequest>("MXKFetchClassSessionActivityRequest",
                                                   [](auto& r) { r.setCourseIdentifier(course()); },
                                                   {"courseIdentifier"}),
      payload<MXKFetchStudentEventLogRequest>("MXKFetchStudentEventLogRequest",
                                              [](auto& r) {
                                                r.setCourseIdentifier(course());
                                                r.setPairIdentifier(pair());
                                              },
                                              {"courseIdentifier", "pairIdentifier"}),
      payload<MXKFetchEventLogStoreInfoRequest>("MXKFetchEventLogStoreInfoRequest", [](auto&) {}, {}),
      payload<MXKFetchEventLogStoreInfoResultObject>(
          "MXKFetchEventLogStoreInfoResultObject",
          [](auto& r) {
            // One field carries many kinds of value at several depths: a number, a string, a date,
            // a set with a UUID and a URL, raw bytes and an error. The null inside the nested list
            // is allowed, because the null check on filled payloads looks only at the top entry,
            // here the whole dictionary.
            r.setInfo(PFValue::Dictionary{
                {"count", PFValue(3)},
                {"nested", PFValue::dictionary({{"list", PFValue::array({"a", PFValue(PFDate(12.5)), PFValue()})},
                                                {"set", PFValue::makeSet({PFValue(kUUID), PFValue(url("file:///x"))})},
                                                {"bytes", PFValue(PFDataFromString("xyz"))}})},
                {"error", PFValue(std::const_pointer_cast<PFError>(PFError::errorWithDomain("D", 5, {})))},
            });
          },
          {"info"}),
      // Sharing, resources, shared links and progress contexts.
      payload<MXKShareRequest>("MXKShareRequest",
                               [](auto& r) {
                                 // Nine setters for the nine keys below. The values cover
                                 // identifiers, strings, a list of URLs, raw data, a dictionary
                                 // and a UUID, so most ways of writing a field meet in this one
                                 // row.
                                 r.setCourseIdentifier(course());
                                 r.setTargetType("students");
                                 r.setTargetIdentifier("abc");
                                 // One web address and one file URL, so both forms have to survive
                                 // in the same list.
                                 r.setUrls(std::vector{url("https://example.invalid/a"), url("file:///tmp/b.pdf")});
                                 r.setShareDescription("Reading");
                                 r.setSourceBundleIdentifier("com.example.app");
                                 r.setPreviewImageData(PFDataFromString("png"));
                                 r.setSandboxExtensions(PFValue::Dictionary{{"0", PFValue(PFDataFromString("t"))}});
                                 r.setObservingUUID(kUUID);
                               },
                               {"courseIdentifier", "targetType", "targetIdentifier", "urls", "shareDescription",
                                "sourceBundleIdentifier", "previewImageData", "sandboxExtensions", "observingUUID"}),
      {"MXKTrackShareRequest", empty<MXKTrackShareRequest>,
       [] { return std::make_shared<MXKTrackShareRequest>(pair(), kUUID); },
       {"studentDevicePairIdentifier", "shareOperationUUID"}},
      payload<MXKHostResourcesRequest>("MXKHostResourcesRequest",
                                       [](auto& r) {
                                         r.setResourceURLs(std::vector{url("file:///tmp/a")});
                                         // Zero again counts as a value that is present.
                                         // NumbersAndAbsentNumbersSurviveExactly holds it against
                                         // the case where no number is set.
                                         r.setMaximumAllowedDownloads(0);
                                       },
                                       {"resourceURLs", "maximumAllowedDownloads"}),
      payload<MXKDownloadResourcesResultObject>("MXKDownloadResourcesResultObject",
                                                [](auto& r) { r.setResourceFileURLs(std::vector{url("file:///d")}); },
                                                {"resourceFileURLs"}),
      payload<MXKDeleteSharedLinksRequest>("MXKDeleteSharedLinksRequest",
                                           [](auto& r) { r.setLinkIdentifiers(std::set{kUUID}); }, {"linkIdentifiers"}),
      payload<MXKTrashSharedLinksRequest>("MXKTrashSharedLinksRequest",
                                          [](auto& r) { r.setLinkIdentifiers(std::set{kUUID}); }, {"linkIdentifiers"}),
      payload<MXKUntrashSharedLinksRequest>("MXKUntrashSharedLinksRequest",
                                            [](auto& r) { r.setLinkIdentifiers(std::set{kUUID}); },
                                            {"linkIdentifiers"}),
      payload<MXKFetchSharedLinksRequest>("MXKFetchSharedLinksRequest",
                                          [](auto& r) {
                                            r.setCourseIdentifier(course());
                                            // The second identifier is generated and not fixed, so
                                            // this row must not be compared with stored bytes or
                                            // with the result of another makeFilled() call. The
                                            // round trip test compares one filled object with its
                                            // own decoded copy, which is unaffected.
                                            r.setLinkIdentifiers(std::set{kUUID, PFUUID::UUID()});
                                          },
                                          {"courseIdentifier", "linkIdentifiers"}),
      payload<MXKFetchPrintableGradekitContextProviderServicesRequest>(
          "MXKFetchPrintableGradekitContextProviderServicesRequest", [](auto& r) { r.setWatching(true); },
          {"watching"}),
      payload<MXKFetchGradekitApplicationContextTreesRequest>("MXKFetchGradekitApplicationContextTreesRequest",
                                                              [](auto& r) {
                                                                r.setLimitFetch(true);
                                                                // This is 9223372036854775813, above INT64_MAX. A
                                                                // trip through a signed number would turn it
                                                                // negative, and one through a double would round it
                                                                // to 2^63 and lose the 5.
                                                                r.setFetchDepth((std::uint64_t{1} << 63) + 5);
                                                              },
                                                              {"limitFetch", "fetchDepth"}),
      payload<MXKGradekitUpdateDescendantsForContextRequest>(
          "MXKGradekitUpdateDescendantsForContextRequest",
          [](auto& r) {
            r.setAppBundleIdentifier("com.example.app");
            // The second path is empty on purpose: an inner list with no names must come back as
            // an empty list in the same position and not vanish from the outer one.
            r.setContextPaths(std::vector<std::vector<std::string>>{{"a", "b"}, {}});
          },
          {"appBundleIdentifier", "contextPaths"}),
      payload<MXKObserveGradekitDataStoreRequest>("MXKObserveGradekitDataStoreRequest",
                                                  [](auto& r) { r.setEntityNameToObserve("Activity"); },
                                                  {"entityNameToObserve"}),
  };
}

// The base's own entries, written natively by the task framework.
const std::set<std::string> kBaseNativeKeys{"handlesNotifications"};

// Keeps only the keys recorded as object entries. The native ones are left out so that the result
// can be compared directly with a row's key set, which does not list them.
std::set<std::string> objectKeys(const std::map<std::string, RecordingCoder::Entry>& entries) {
  std::set<std::string> keys;
  for (const auto& [key, entry] : entries)
    if (!entry.native) keys.insert(key);
  return keys;
}

// Looks at the entries as the payload hands them to the coder, before any archive exists. That
// shows the name and the kind of each entry, which a round trip alone would not: a field written
// and read under the same wrong name would still come back intact.
TEST(MXKPayloadCoding, EveryFieldIsAnObjectEntryUnderItsOwnName) {
  for (const auto& c : payloadCases()) {
    SCOPED_TRACE(c.className);
    auto filled = c.makeFilled();
    EXPECT_EQ(filled->className(), c.className);
    auto entries = recordedEntries(*filled);
    // The sets are compared whole, so a field that is missing, renamed or added without a matching
    // change in the table fails here.
    EXPECT_EQ(objectKeys(entries), c.keys);
    for (const auto& [key, entry] : entries) {
      // A payload's own field that was written natively would land in this branch and fail, as
      // only the names in kBaseNativeKeys are accepted.
      if (entry.native) {
        EXPECT_TRUE(kBaseNativeKeys.count(key)) << key << " written as a native entry";
      } else {
        // A null means that the row's fill left the field out or that the payload did not write
        // the value. In both cases the round trip test would have nothing to prove for that field.
        EXPECT_FALSE(entry.value.isNull()) << key << " of a filled payload written as null";
      }
    }
  }
}

// Compares archives instead of getters, so one loop serves all rows without knowing their fields.
// This relies on equal contents giving equal bytes. A field that is never written at all would
// pass here; the key comparison in the test before this one is what catches it.
TEST(MXKPayloadCoding, FilledPayloadKeepsEveryFieldThroughTheArchive) {
  for (const auto& c : payloadCases()) {
    SCOPED_TRACE(c.className);
    const PFData data = archive(c.makeFilled());
    PFErrorRef error;
    auto decoded = unarchive(data, &error);
    // Fatal, because the decoded object is dereferenced right after. It ends the whole test, so
    // the rows behind a failing one are not tried until that one decodes.
    ASSERT_TRUE(decoded) << PFVerboseDescription(error);
    EXPECT_EQ(decoded->className(), c.className);
    // Written again, the decoded payload gives the same archive: no field
    // was lost or changed on the way.
    EXPECT_EQ(archive(decoded), data);
  }
}

// Archives objects as their default constructors leave them and inspects what the decoded copies
// would write. This covers both the default state and the way absent values are read back.
TEST(MXKPayloadCoding, EmptyPayloadDecodesAsNullsNoAndZero) {
  for (const auto& c : payloadCases()) {
    SCOPED_TRACE(c.className);
    auto decoded = unarchive(archive(c.makeEmpty()));
    ASSERT_TRUE(decoded);
    for (const auto& [key, entry] : recordedEntries(*decoded)) {
      // Native entries belong to the base class, and their defaults are not the payload's concern.
      if (entry.native) continue;
      const PFValue& v = entry.value;
      // Null stands for an unset object, false for a flag and 0 for a plain number such as
      // pageSize. An empty string or an empty list would fail. The check does not tell the three
      // apart, so an optional number that came back as 0 would pass here; the next test rules that
      // out.
      EXPECT_TRUE(v.isNull() || v == PFValue(false) || v == PFValue(0)) << key << ": " << v.description();
    }
  }
}

// Each object is reused from pass to pass and given a new value before it is archived, so the
// passes differ in that one field alone.
TEST(MXKPayloadCoding, NumbersAndAbsentNumbersSurviveExactly) {
  auto search = std::make_shared<MXKSearchDirectoryRequest>();
  auto trees = std::make_shared<MXKFetchGradekitApplicationContextTreesRequest>();
  auto group = std::make_shared<MXKCreateStudentGroupRequest>();
  auto host = std::make_shared<MXKHostResourcesRequest>();
  // The ends of the signed range and -1. The middle value is written as std::int64_t{-1} because
  // all elements of the braced list must have one type for the loop to deduce it.
  for (std::int64_t size : {INT64_MIN, std::int64_t{-1}, INT64_MAX}) {
    search->setPageSize(size);
    EXPECT_EQ(std::dynamic_pointer_cast<MXKSearchDirectoryRequest>(unarchive(archive(search)))->pageSize(), size);
  }
  // The last two values do not fit a signed 64-bit number: UINT64_MAX would come back as -1. A
  // double would round 2^63 + 1, which is 9223372036854775809, down to 2^63.
  for (std::uint64_t depth : {std::uint64_t{0}, (std::uint64_t{1} << 63) + 1, UINT64_MAX}) {
    trees->setFetchDepth(depth);
    auto decoded = std::dynamic_pointer_cast<MXKFetchGradekitApplicationContextTreesRequest>(unarchive(archive(trees)));
    EXPECT_EQ(decoded->fetchDepth(), depth);
  }
  // An absent optional number stays absent; 0 stays 0.
  for (std::optional<std::int64_t> rank : {std::optional<std::int64_t>(), std::optional<std::int64_t>(0)}) {
    group->setDisplayRank(rank);
    host->setMaximumAllowedDownloads(rank);
    // An empty optional equals only another empty one, so this fails both when an absent rank
    // comes back as 0 and when a 0 comes back as absent.
    EXPECT_EQ(std::dynamic_pointer_cast<MXKCreateStudentGroupRequest>(unarchive(archive(group)))->displayRank(), rank);
    EXPECT_EQ(std::dynamic_pointer_cast<MXKHostResourcesRequest>(unarchive(archive(host)))->maximumAllowedDownloads(),
              rank);
  }
}

// A list that was never set and a list that was set to nothing are different answers, and the
// difference has to outlast the archive.
TEST(MXKPayloadCoding, EmptyAndNullListsStayApart) {
  auto pairs = std::make_shared<MXKFetchStudentDevicePairsResultObject>();
  // The first list is default constructed and holds no value; the second holds a vector of length
  // zero.
  for (auto list : {MXKStudentDevicePairIdentifierList(), MXKStudentDevicePairIdentifierList(std::vector<MXKStudentDevicePairIdentifierRef>{})}) {
    pairs->setStudentDeviceIdentifiers(list);
    auto decoded = std::dynamic_pointer_cast<MXKFetchStudentDevicePairsResultObject>(unarchive(archive(pairs)));
    ASSERT_TRUE(decoded);
    // Comparing presence is enough, as neither list has elements: the expected results are false
    // for the first pass and true for the second.
    EXPECT_EQ(decoded->studentDeviceIdentifiers().has_value(), list.has_value());
  }
}

TEST(MXKPayloadCoding, BooleansMissingFromTheArchiveReadAsNo) {
  // A peer's search request that carries no boolean entries at all.
  auto forged = std::make_shared<ForgedPayload>("MXKSearchDirectoryRequest",
                                                PFValue::Dictionary{{"searchString", PFValue("x")}});
  // The forged payload is archived under the class name it was given, so decoding builds a real
  // MXKSearchDirectoryRequest out of the chosen entries; the cast would give null otherwise.
  auto decoded = std::dynamic_pointer_cast<MXKSearchDirectoryRequest>(unarchive(archive(forged)));
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(decoded->isGivenNameSortedFirst());
  EXPECT_FALSE(decoded->isSearchingForMentorixs());
  // The page size was not in the archive either. A plain number that is missing reads as 0 and
  // does not fail the decode.
  EXPECT_EQ(decoded->pageSize(), 0);
  // The one entry that was sent. Finding it shows that the forged entries were read, so the
  // defaults above do not come from a payload that was ignored.
  EXPECT_EQ(decoded->searchString(), "x");
}

// One unacceptable value has to fail the whole decode with an error; dropping the field and
// returning the rest is not enough. The absence of the other fields is not what fails the search
// request cases, since the test before this one decodes such a request from a single entry.
TEST(MXKPayloadCoding, ValuesOutsideTheAllowListFailTheDecode) {
  // Both are well-formed objects that other payloads carry, so a refusal is about the place they
  // are put in and not about their contents.
  const PFValue aCourse{std::shared_ptr<PFObject>(course())};
  const PFValue aPair{std::shared_ptr<PFObject>(pair())};
  struct Case {
    const char* className;
    const char* key;
    PFValue value;
  };
  // The values range from an object of the wrong class to a bare object where a list belongs and a
  // bad element inside a list. Text that merely looks right is refused too: "10" is no page size,
  // "YES" is no flag, and a UUID in string form is no UUID. A rank of 1.5 is not rounded. The task
  // progress field is tried with arrays of one and of two pairs, neither holding a progress
  // object.
  const Case cases[] = {
      {"MXKRemoteDeviceRequest", "remoteRequest", aCourse},
      {"MXKStudentDevicePairRequest", "remoteRequest", PFValue("lock")},
      {"MXKStudentDevicePairRequest", "studentDevicePairIdentifier", aCourse},
      {"MXKFetchCoursesRequest", "courseIdentifiers", PFValue::array({aCourse, aPair})},
      {"MXKFetchCoursesRequest", "courseIdentifiers", aCourse},
      {"MXKFetchCourseExpirationsRequest", "courseIdentifiers", PFValue::array({aCourse})},
      {"MXKDeleteCourseRequest", "courseIdentifier", PFValue("E621E1F8-C36C-495A-93FC-0C247A3E6E5F:7")},
      {"MXKFetchStudentsRequest", "studentIdentifiers", PFValue::array({"S1", PFValue(2)})},
      {"MXKSearchDirectoryRequest", "pageSize", PFValue("10")},
      {"MXKSearchDirectoryRequest", "givenNameSortedFirst", PFValue("YES")},
      {"MXKCreateStudentGroupRequest", "displayRank", PFValue(1.5)},
      {"MXKFetchStudentDevicePairsResultObject", "studentDeviceIdentifiers", PFValue::array({aCourse})},
      {"MXKFetchDevicesResultObject", "connectedDevices", PFValue::array({aPair})},
      {"MXKFetchDevicesResultObject", "connectedDevices", aCourse},
      {"MXKAddTemporaryClassMembersResultObject", "taskProgressByStudentDevicePairIdentifier",
       PFValue::array({aPair})},
      {"MXKAddTemporaryClassMembersResultObject", "taskProgressByStudentDevicePairIdentifier",
       PFValue::array({aPair, aPair})},
      {"MXKFetchEventLogStoreInfoResultObject", "info", PFValue::dictionary({{"x", aCourse}})},
      {"MXKFetchEventLogStoreInfoResultObject", "info", PFValue::array({1})},
      {"MXKGradekitUpdateDescendantsForContextRequest", "contextPaths", PFValue::array({PFValue::array({1})})},
      {"MXKGradekitUpdateDescendantsForContextRequest", "contextPaths", PFValue::array({"a"})},
      {"MXKFetchSharedLinksRequest", "linkIdentifiers", PFValue::makeSet({"not a uuid"})},
      {"MXKHostResourcesRequest", "resourceURLs", PFValue::array({"file:///a"})},
      {"MXKShareRequest", "observingUUID", PFValue("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0")},
  };
  for (const auto& c : cases) {
    // Names the class and the field, such as "MXKSearchDirectoryRequest.pageSize". Where a field
    // is tried with two values, both cases carry the same trace.
    SCOPED_TRACE(std::string(c.className) + "." + c.key);
    auto forged = std::make_shared<ForgedPayload>(c.className, PFValue::Dictionary{{c.key, c.value}});
    // Declared inside the loop, so an error left by one case cannot satisfy the check of the next.
    PFErrorRef error;
    // Not fatal, so the remaining cases still run after one has been wrongly accepted.
    EXPECT_FALSE(unarchive(archive(forged), &error));
    EXPECT_TRUE(error);
  }
}

// Checks the class name that each request gives for the result object it expects. The names have
// to match the result classes exactly, as they are compared as plain text.
TEST(MXKPayloadCoding, RequestsNameTheirResultClass) {
  // The requests are left unfilled, so the answers cannot come from a field that a caller sets.
  // Both wrappers give the general KXTTaskResultObject here, with no wrapped request in them.
  const std::pair<std::shared_ptr<KXTTaskRequest>, const char*> cases[] = {
      {std::make_shared<MXKRemoteDeviceRequest>(), "KXTTaskResultObject"},
      {std::make_shared<MXKStudentDevicePairRequest>(), "KXTTaskResultObject"},
      {std::make_shared<MXKFetchCoursesRequest>(), "MXKFetchCoursesResultObject"},
      {std::make_shared<MXKFetchActiveControlGroupIdentifierRequest>(),
       "MXKFetchActiveControlGroupIdentifierResultObject"},
      {std::make_shared<MXKAddTemporaryClassMembersRequest>(), "MXKAddTemporaryClassMembersResultObject"},
      {std::make_shared<MXKFetchEventLogStoreInfoRequest>(), "MXKFetchEventLogStoreInfoResultObject"},
      {std::make_shared<MXKCreateStudentGroupRequest>(), "MXKCreateStudentGroupResultObject"},
      // No data: the base's answer.
      {std::make_shared<MXKDeleteCourseRequest>(), ""},
      {std::make_shared<MXKSearchDirectoryRequest>(), ""},
      {std::make_shared<MXKShareRequest>(), ""},
      {std::make_shared<MXKTrashSharedLinksRequest>(), ""},
  };
  // The request's class name is added to the message because the rows are not traced, and several
  // of them expect the same empty answer.
  for (const auto& [request, result] : cases) EXPECT_EQ(request->whitelistedClassForResultObject(), result)
      << request->className();
}
}  // namespace
