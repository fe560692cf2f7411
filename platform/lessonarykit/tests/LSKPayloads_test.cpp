// The requests and values of the class-management layer through the keyed
// archiver: what a new object decodes as, that every field survives, and
// what the decoder refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFData.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"
#include "platform/lessonarykit/requests/LSKBrowseForShareTargetsRequest.h"
#include "platform/lessonarykit/values/LSKCourse.h"
#include "platform/lessonarykit/values/LSKCourseInvitation.h"
#include "platform/lessonarykit/values/LSKEventLog.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierRequest.h"
#include "platform/lessonarykit/requests/LSKFetchActiveControlGroupIdentifierResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchCoursesResultObject.h"
#include "platform/lessonarykit/requests/LSKLeaveControlGroupRequest.h"
#include "platform/lessonarykit/values/LSKLogEvent.h"
#include "platform/lessonarykit/resources/LSKResource.h"
#include "platform/lessonarykit/requests/LSKSetRequestingUnenrollmentFromControlGroupRequest.h"
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"
#include "platform/lessonarykit/requests/LSKShareRequest.h"

namespace {

// The one identifier used by the filled objects, so that sameGroup() can check any of them.
FWFControlGroupIdentifierRef payloadGroupIdentifier() {
  return FWFControlGroupIdentifier::initWithString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F:12");
}

// Compares by value, since a decoded identifier is not the object that was encoded. A null
// identifier gives false instead of being dereferenced.
bool sameGroup(const FWFControlGroupIdentifierRef& identifier) {
  return identifier && identifier->isEqual(*payloadGroupIdentifier());
}

// Copies the whole string range, so zero bytes inside the text are kept as data.
PFData payloadBytes(const std::string& text) { return PFData(std::vector<std::uint8_t>(text.begin(), text.end())); }

// Encodes the object as the root of an archive and decodes it with its own class as the only one
// named. Nested classes, such as the courses in a result object, are not in that list, so the
// round trip works only if decoding admits them by other means. A failure in either step is
// recorded with the error's description and gives null, which callers must check.
std::shared_ptr<PFObject> roundTrip(const std::shared_ptr<PFObject>& object) {
  PFErrorRef error;
  auto data = kxt_archivedDataWithRootObject(PFValue(object), &error);
  EXPECT_TRUE(data) << PFVerboseDescription(error);
  // EXPECT_TRUE records a failure but carries on, so this return is what keeps an empty result
  // from being dereferenced.
  if (!data) return nullptr;
  auto decoded = kxt_unarchiveObjectOfClasses({object->className()}, *data, &error);
  EXPECT_TRUE(decoded) << PFVerboseDescription(error);
  return decoded;
}

// A reference cast throws std::bad_cast when the object is of another class, so a wrong type
// cannot be read as if it were the right one.
template <class T>
const T& as(const PFObject& object) {
  return dynamic_cast<const T&>(object);
}

// One class's two round trips. The name serves both as the expected className() and as the label
// in failure messages. The makers are functions, so objects are built when the case runs, and the
// checks are given the decoded copy rather than the object that was made.
struct PayloadCase {
  const char* name;
  std::function<std::shared_ptr<PFObject>()> makeEmpty;
  std::function<void(const PFObject&)> expectEmpty;
  std::function<std::shared_ptr<PFObject>()> makeFilled;
  std::function<void(const PFObject&)> expectFilled;
};

// The table that the round-trip test walks. When a class gains a field, give it a value in
// makeFilled that differs from the default checked in expectEmpty: a value equal to the default
// would pass even if the field were never written to the archive.
std::vector<PayloadCase> payloadCases() {
  return {
      {"LSKFetchApplicationsRequest", [] { return std::make_shared<LSKFetchApplicationsRequest>(); },
       [](const PFObject& o) { EXPECT_FALSE(as<LSKFetchApplicationsRequest>(o).bundleIdentifiers()); },
       [] {
         auto r = std::make_shared<LSKFetchApplicationsRequest>();
         r->setBundleIdentifiers(std::vector<std::string>{"org.example.a", "org.example.b"});
         return r;
       },
       [](const PFObject& o) {
         // Compared as a whole vector, so the order of the identifiers has to survive as well as
         // their text.
         EXPECT_EQ(as<LSKFetchApplicationsRequest>(o).bundleIdentifiers(),
                   (std::vector<std::string>{"org.example.a", "org.example.b"}));
       }},

      {"LSKFetchApplicationsResultObject", [] { return std::make_shared<LSKFetchApplicationsResultObject>(); },
       [](const PFObject& o) { EXPECT_FALSE(as<LSKFetchApplicationsResultObject>(o).applicationsByIdentifier()); },
       [] {
         // The five fields get five different values, so two of them exchanged between encoder and
         // decoder would be noticed.
         auto app = std::make_shared<LSKApplication>();
         app->setBundleIdentifier("org.example.a");
         app->setName("A");
         app->setShortVersionString("1.2");
         app->setIconData(PFDataFromString("icon"));
         app->setBadgeIconData(PFDataFromString("badge"));
         auto r = std::make_shared<LSKFetchApplicationsResultObject>();
         // The second entry maps to an application with nothing set, to show that fields missing
         // inside a nested object stay missing.
         r->setApplicationsByIdentifier(LSKFetchApplicationsResultObject::ApplicationsByIdentifier{
             {"org.example.a", app}, {"org.example.empty", std::make_shared<LSKApplication>()}});
         return r;
       },
       [](const PFObject& o) {
         const auto& apps = as<LSKFetchApplicationsResultObject>(o).applicationsByIdentifier();
         // An ASSERT in these lambdas returns from the lambda only: the rest of this check is
         // skipped, and the test goes on to the next case.
         ASSERT_TRUE(apps);
         ASSERT_EQ(apps->size(), 2u);
         const auto& app = *apps->at("org.example.a");
         EXPECT_EQ(app.bundleIdentifier(), "org.example.a");
         EXPECT_EQ(app.name(), "A");
         EXPECT_EQ(app.shortVersionString(), "1.2");
         EXPECT_EQ(app.iconData(), PFDataFromString("icon"));
         EXPECT_EQ(app.badgeIconData(), PFDataFromString("badge"));
         // A nested name that was never set must come back absent, not as an empty string.
         EXPECT_FALSE(apps->at("org.example.empty")->name());
       }},

      {"LSKFetchCoursesRequest", [] { return std::make_shared<LSKFetchCoursesRequest>(); },
       [](const PFObject& o) { EXPECT_FALSE(as<LSKFetchCoursesRequest>(o).handlesNotifications()); },
       [] {
         auto r = std::make_shared<LSKFetchCoursesRequest>();
         // False is what a new request decodes as, so only true can show that the flag is carried.
         r->setHandlesNotifications(true);
         return r;
       },
       [](const PFObject& o) { EXPECT_TRUE(as<LSKFetchCoursesRequest>(o).handlesNotifications()); }},

      {"LSKFetchCoursesResultObject", [] { return std::make_shared<LSKFetchCoursesResultObject>(); },
       [](const PFObject& o) { EXPECT_FALSE(as<LSKFetchCoursesResultObject>(o).courses()); },
       [] {
         // Type 3 differs from the 0 of a new course, so a type lost on the way would be seen.
         auto course = std::make_shared<LSKCourse>(payloadGroupIdentifier(), 3);
         course->setName("Biology");
         auto r = std::make_shared<LSKFetchCoursesResultObject>();
         // The second course has a null identifier. It must keep its place in the list, so the
         // decoded size is still 2 and element 1 has no identifier.
         r->setCourses(std::vector<std::shared_ptr<LSKCourse>>{course, std::make_shared<LSKCourse>(nullptr, 0)});
         return r;
       },
       [](const PFObject& o) {
         const auto& courses = as<LSKFetchCoursesResultObject>(o).courses();
         ASSERT_TRUE(courses);
         ASSERT_EQ(courses->size(), 2u);
         EXPECT_TRUE(sameGroup((*courses)[0]->identifier()));
         EXPECT_EQ((*courses)[0]->type(), 3);
         EXPECT_EQ((*courses)[0]->name(), "Biology");
         EXPECT_FALSE((*courses)[1]->identifier());
       }},

      {"LSKFetchActiveControlGroupIdentifierRequest",
       [] { return std::make_shared<LSKFetchActiveControlGroupIdentifierRequest>(); },
       [](const PFObject& o) { EXPECT_FALSE(as<KXTTaskRequest>(o).handlesNotifications()); },
       [] {
         // Nothing but the flag is set here, and the checks read it through the KXTTaskRequest
         // base. What ties the decoded object to this very class is the className() comparison in
         // the test itself.
         auto r = std::make_shared<LSKFetchActiveControlGroupIdentifierRequest>();
         r->setHandlesNotifications(true);
         return r;
       },
       [](const PFObject& o) { EXPECT_TRUE(as<KXTTaskRequest>(o).handlesNotifications()); }},

      {"LSKFetchActiveControlGroupIdentifierResultObject",
       [] { return std::make_shared<LSKFetchActiveControlGroupIdentifierResultObject>(); },
       [](const PFObject& o) { EXPECT_FALSE(as<LSKFetchActiveControlGroupIdentifierResultObject>(o).groupIdentifier()); },
       [] {
         auto r = std::make_shared<LSKFetchActiveControlGroupIdentifierResultObject>();
         r->setGroupIdentifier(payloadGroupIdentifier());
         return r;
       },
       [](const PFObject& o) {
         EXPECT_TRUE(sameGroup(as<LSKFetchActiveControlGroupIdentifierResultObject>(o).groupIdentifier()));
       }},

      {"LSKShareRequest", [] { return std::make_shared<LSKShareRequest>(); },
       [](const PFObject& o) {
         // Unset fields have to decode as absent. An optional holding an empty string or an empty
         // list would count as true and fail these checks.
         const auto& r = as<LSKShareRequest>(o);
         EXPECT_FALSE(r.courseIdentifier());
         EXPECT_FALSE(r.targetType());
         EXPECT_FALSE(r.targetIdentifier());
         EXPECT_FALSE(r.urls());
         EXPECT_FALSE(r.shareDescription());
         EXPECT_FALSE(r.sourceBundleIdentifier());
         EXPECT_FALSE(r.previewImageData());
         EXPECT_FALSE(r.sandboxExtensions());
       },
       [] {
         auto r = std::make_shared<LSKShareRequest>();
         r->setCourseIdentifier(payloadGroupIdentifier());
         r->setTargetType("students");
         r->setTargetIdentifier("cGFpcnM=");
         // One web URL and one file URL share the list, so the decoder must restore each with its
         // own kind. The result of URLWithString() is dereferenced at once, so the text has to be
         // one that parses.
         r->setUrls(std::vector<PFURL>{*PFURL::URLWithString("https://example.org/a"),
                                       PFURL::fileURLWithPath("/tmp/Worksheet.pdf")});
         r->setShareDescription("Worksheet");
         r->setSourceBundleIdentifier("org.example.reader");
         r->setPreviewImageData(payloadBytes("png"));
         // The explicit length of 6 keeps the zero byte at the end. Built from the literal alone,
         // the string would stop after five bytes and the case would not show that binary data
         // survives.
         r->setSandboxExtensions(PFValue::Dictionary{{"0", payloadBytes(std::string("token\0", 6))}});
         return r;
       },
       [](const PFObject& o) {
         const auto& r = as<LSKShareRequest>(o);
         EXPECT_TRUE(sameGroup(r.courseIdentifier()));
         EXPECT_EQ(r.targetType(), "students");
         EXPECT_EQ(r.targetIdentifier(), "cGFpcnM=");
         ASSERT_TRUE(r.urls());
         ASSERT_EQ(r.urls()->size(), 2u);
         EXPECT_EQ((*r.urls())[0].absoluteString(), "https://example.org/a");
         // Checks the kind only, so the exact text form of the file URL is left open.
         EXPECT_TRUE((*r.urls())[1].isFileURL());
         EXPECT_EQ(r.shareDescription(), "Worksheet");
         EXPECT_EQ(r.sourceBundleIdentifier(), "org.example.reader");
         EXPECT_EQ(r.previewImageData(), payloadBytes("png"));
         ASSERT_TRUE(r.sandboxExtensions());
         EXPECT_EQ(r.sandboxExtensions()->at("0"), PFValue(payloadBytes(std::string("token\0", 6))));
       }},

      {"LSKBrowseForShareTargetsRequest", [] { return std::make_shared<LSKBrowseForShareTargetsRequest>(); },
       [](const PFObject& o) { EXPECT_FALSE(as<KXTTaskRequest>(o).handlesNotifications()); },
       [] {
         auto r = std::make_shared<LSKBrowseForShareTargetsRequest>();
         r->setHandlesNotifications(true);
         return r;
       },
       [](const PFObject& o) { EXPECT_TRUE(as<KXTTaskRequest>(o).handlesNotifications()); }},

      {"LSKLeaveControlGroupRequest", [] { return std::make_shared<LSKLeaveControlGroupRequest>(); },
       [](const PFObject& o) {
         EXPECT_FALSE(as<LSKLeaveControlGroupRequest>(o).groupIdentifier());
         EXPECT_FALSE(as<LSKLeaveControlGroupRequest>(o).leaderIdentifiers());
       },
       [] {
         auto r = std::make_shared<LSKLeaveControlGroupRequest>();
         r->setGroupIdentifier(payloadGroupIdentifier());
         r->setLeaderIdentifiers(std::vector<std::string>{"t1", "t2"});
         return r;
       },
       [](const PFObject& o) {
         EXPECT_TRUE(sameGroup(as<LSKLeaveControlGroupRequest>(o).groupIdentifier()));
         // Order matters here too: t2 before t1 would fail.
         EXPECT_EQ(as<LSKLeaveControlGroupRequest>(o).leaderIdentifiers(), (std::vector<std::string>{"t1", "t2"}));
       }},

      {"LSKSetRequestingUnenrollmentFromControlGroupRequest",
       [] { return std::make_shared<LSKSetRequestingUnenrollmentFromControlGroupRequest>(); },
       [](const PFObject& o) {
         const auto& r = as<LSKSetRequestingUnenrollmentFromControlGroupRequest>(o);
         EXPECT_FALSE(r.groupIdentifier());
         EXPECT_FALSE(r.requestingUnenroll());
       },
       [] {
         auto r = std::make_shared<LSKSetRequestingUnenrollmentFromControlGroupRequest>();
         r->setGroupIdentifier(payloadGroupIdentifier());
         // Set to true because a lost flag would read as false, just like a new request.
         r->setRequestingUnenroll(true);
         return r;
       },
       [](const PFObject& o) {
         const auto& r = as<LSKSetRequestingUnenrollmentFromControlGroupRequest>(o);
         EXPECT_TRUE(sameGroup(r.groupIdentifier()));
         EXPECT_TRUE(r.requestingUnenroll());
       }},

      {"LSKSetVolumeRequest", [] { return std::make_shared<LSKSetVolumeRequest>(); },
       [](const PFObject& o) {
         // A new request has volume 0.0 and already counts as a mute request. A volume lost in the
         // archive would therefore turn a request for 0.75 into a mute, which the filled check
         // rules out.
         EXPECT_EQ(as<LSKSetVolumeRequest>(o).volume(), 0.0);
         EXPECT_TRUE(as<LSKSetVolumeRequest>(o).isMuteRequest());
       },
       [] {
         auto r = std::make_shared<LSKSetVolumeRequest>();
         // 0.75 is exact in binary floating point, so plain equality is enough in the check and no
         // tolerance is needed.
         r->setVolume(0.75);
         return r;
       },
       [](const PFObject& o) {
         EXPECT_EQ(as<LSKSetVolumeRequest>(o).volume(), 0.75);
         EXPECT_FALSE(as<LSKSetVolumeRequest>(o).isMuteRequest());
       }},

      {"LSKCourse", [] { return std::make_shared<LSKCourse>(); },
       [](const PFObject& o) {
         const auto& c = as<LSKCourse>(o);
         EXPECT_FALSE(c.identifier());
         EXPECT_EQ(c.type(), 0);
         EXPECT_FALSE(c.name());
         EXPECT_FALSE(c.courseDescription());
       },
       [] {
         auto c = std::make_shared<LSKCourse>(payloadGroupIdentifier(), 8);
         c->setName("Chemistry");
         // The description is covered here because the course nested in the
         // LSKFetchCoursesResultObject case leaves it unset.
         c->setCourseDescription("Period 3");
         return c;
       },
       [](const PFObject& o) {
         const auto& c = as<LSKCourse>(o);
         EXPECT_TRUE(sameGroup(c.identifier()));
         EXPECT_EQ(c.type(), 8);
         EXPECT_EQ(c.name(), "Chemistry");
         EXPECT_EQ(c.courseDescription(), "Period 3");
       }},

      {"LSKCourseInvitation", [] { return std::make_shared<LSKCourseInvitation>(); },
       [](const PFObject& o) {
         const auto& i = as<LSKCourseInvitation>(o);
         EXPECT_FALSE(i.courseIdentifier());
         EXPECT_FALSE(i.courseName());
         EXPECT_FALSE(i.courseDescription());
         // The two numeric types have no absent state: they start at 0, while the other fields
         // start out missing.
         EXPECT_EQ(i.courseMascotType(), 0u);
         EXPECT_EQ(i.courseColorType(), 0);
         EXPECT_FALSE(i.mentorixName());
         EXPECT_FALSE(i.mentorixImageData());
         EXPECT_FALSE(i.anchorCertificateDatas());
       },
       [] {
         // The arguments go by position: group, course name, course description, mascot type,
         // colour type, name, image data, certificates. The two numbers differ, 5 and 2, so
         // exchanging them would fail the check.
         return std::make_shared<LSKCourseInvitation>(payloadGroupIdentifier(), "Physics", "Lab group", 5, 2, "Ms. Reyes",
                                                      payloadBytes("face"), std::vector<PFData>{payloadBytes("c1"), payloadBytes("c2")});
       },
       [](const PFObject& o) {
         const auto& i = as<LSKCourseInvitation>(o);
         EXPECT_TRUE(sameGroup(i.courseIdentifier()));
         EXPECT_EQ(i.courseName(), "Physics");
         EXPECT_EQ(i.courseDescription(), "Lab group");
         EXPECT_EQ(i.courseMascotType(), 5u);
         EXPECT_EQ(i.courseColorType(), 2);
         EXPECT_EQ(i.mentorixName(), "Ms. Reyes");
         EXPECT_EQ(i.mentorixImageData(), payloadBytes("face"));
         // The certificates are compared as a list, so both their bytes and their order count.
         EXPECT_EQ(i.anchorCertificateDatas(), (std::vector<PFData>{payloadBytes("c1"), payloadBytes("c2")}));
       }},

      {"LSKLogEvent", [] { return std::make_shared<LSKLogEvent>(); },
       [](const PFObject& o) {
         const auto& e = as<LSKLogEvent>(o);
         EXPECT_FALSE(e.name());
         EXPECT_FALSE(e.date());
         EXPECT_FALSE(e.userInfo());
       },
       [] {
         // The date has a fractional part, which would be lost if only whole numbers were stored.
         // The details mix a string with a number, so both kinds of value are carried.
         return std::make_shared<LSKLogEvent>("AppOpened", PFDate(1000.5),
                                              PFValue::Dictionary{{"bundleIdentifier", "org.example.maps"}, {"n", 2}});
       },
       [](const PFObject& o) {
         const auto& e = as<LSKLogEvent>(o);
         EXPECT_EQ(e.name(), "AppOpened");
         EXPECT_EQ(e.date(), PFDate(1000.5));
         // Must come before the comparison below, which dereferences the details.
         ASSERT_TRUE(e.userInfo());
         EXPECT_EQ(*e.userInfo(), (PFValue::Dictionary{{"bundleIdentifier", "org.example.maps"}, {"n", 2}}));
       }},

      {"LSKEventLog", [] { return std::make_shared<LSKEventLog>(); },
       [](const PFObject& o) {
         const auto& l = as<LSKEventLog>(o);
         EXPECT_FALSE(l.startDate());
         EXPECT_FALSE(l.endDate());
         // The event list is never tested for absence: a new log gives an empty list, while its
         // dates are missing.
         EXPECT_TRUE(l.events().empty());
       },
       [] {
         // Both events fall between the log's start and end, 100 and 200.
         return std::make_shared<LSKEventLog>(
             PFDate(100), PFDate(200),
             std::vector<std::shared_ptr<LSKLogEvent>>{std::make_shared<LSKLogEvent>("Locked", PFDate(150)),
                                                       std::make_shared<LSKLogEvent>("Unlocked", PFDate(160))});
       },
       [](const PFObject& o) {
         const auto& l = as<LSKEventLog>(o);
         EXPECT_EQ(l.startDate(), PFDate(100));
         EXPECT_EQ(l.endDate(), PFDate(200));
         ASSERT_EQ(l.events().size(), 2u);
         // The names are sorted before they are compared, so this check does not depend on the
         // order in which the decoded log lists its events.
         std::vector<std::string> names;
         // A lost name becomes an empty string and then fails the comparison, instead of breaking
         // on an empty optional.
         for (const auto& e : l.events()) names.push_back(e->name().value_or(""));
         std::sort(names.begin(), names.end());
         EXPECT_EQ(names, (std::vector<std::string>{"Locked", "Unlocked"}));
       }},

      {"LSKResource", [] { return std::make_shared<LSKResource>(); },
       [](const PFObject& o) {
         const auto& r = as<LSKResource>(o);
         EXPECT_FALSE(r.URL());
         EXPECT_FALSE(r.fileName());
         // The size of a new resource reads as 0 rather than as absent, so a caller cannot tell an
         // unknown size from an empty file by this value.
         EXPECT_EQ(r.fileSize(), 0);
         EXPECT_FALSE(r.contentType());
       },
       [] {
         auto r = std::make_shared<LSKResource>(*PFURL::URLWithString("http://10.0.0.2:8080/files/1"));
         r->setFileName("Essay.pages");
         r->setFileSize(4096);
         r->setContentType("public.document");
         return r;
       },
       [](const PFObject& o) {
         const auto& r = as<LSKResource>(o);
         ASSERT_TRUE(r.URL());
         EXPECT_EQ(r.URL()->absoluteString(), "http://10.0.0.2:8080/files/1");
         EXPECT_EQ(r.fileName(), "Essay.pages");
         EXPECT_EQ(r.fileSize(), 4096);
         EXPECT_EQ(r.contentType(), "public.document");
       }},
  };
}

// Takes each case through the archive twice, first as a new object and then filled. The checks
// take a reference, so a round trip that gave null has to stop the test before it is dereferenced.
TEST(LSKPayloads, NewObjectsDecodeEmptyAndFilledOnesKeepEveryField) {
  for (const auto& c : payloadCases()) {
    // All cases fail on the same few lines, so the trace is what says which class was at fault.
    SCOPED_TRACE(c.name);
    auto empty = roundTrip(c.makeEmpty());
    ASSERT_TRUE(empty);
    // The name a class reports is also the one roundTrip() allows in decoding, so it must match
    // the real class name letter for letter.
    EXPECT_EQ(empty->className(), c.name);
    c.expectEmpty(*empty);
    auto filled = roundTrip(c.makeFilled());
    ASSERT_TRUE(filled);
    c.expectFilled(*filled);
  }
}

// Result classes are named by text, so the compiler would not notice a renamed class or a typing
// mistake; these comparisons do.
TEST(LSKPayloads, RequestsNameTheResultClassTheirAnswerDecodesAs) {
  EXPECT_EQ(LSKFetchCoursesRequest().whitelistedClassForResultObject(), "LSKFetchCoursesResultObject");
  EXPECT_EQ(LSKFetchActiveControlGroupIdentifierRequest().whitelistedClassForResultObject(),
            "LSKFetchActiveControlGroupIdentifierResultObject");
  // Requests whose operation answers no data keep the base's answer.
  EXPECT_EQ(LSKShareRequest().whitelistedClassForResultObject(), "");
  EXPECT_EQ(LSKSetVolumeRequest().whitelistedClassForResultObject(), "");
}

TEST(LSKPayloads, DecodingRefusesObjectsWhereOnlyPlainValuesBelong) {
  // An event's details may hold plain values only; a class smuggled inside fails the whole decode.
  auto event = std::make_shared<LSKLogEvent>("Sneaky", PFDate(1),
                                             PFValue::Dictionary{{"course", std::make_shared<LSKCourse>()}});
  // Encoding accepts the nested course, so the refusal tested here has to come from the decoder.
  auto data = kxt_archivedDataWithRootObject(PFValue(event));
  ASSERT_TRUE(data);
  PFErrorRef error;
  // LSKCourse is on the allowed list on purpose of the check: without it the decode could fail
  // merely because the class was not named, and the rule about event details would go untested.
  EXPECT_FALSE(kxt_unarchiveObjectOfClasses({"LSKLogEvent", "LSKCourse"}, *data, &error));
  EXPECT_TRUE(error);
}

// Events are equal when name, date and details all agree; details that differ or are missing make
// them different. The log uses this to drop repeats.
TEST(LSKEventLog, KeepsEqualEventsOnce) {
  auto a = std::make_shared<LSKLogEvent>("Locked", PFDate(10), PFValue::Dictionary{{"by", "teacher"}});
  auto sameAsA = std::make_shared<LSKLogEvent>("Locked", PFDate(10), PFValue::Dictionary{{"by", "teacher"}});
  auto otherDetails = std::make_shared<LSKLogEvent>("Locked", PFDate(10), PFValue::Dictionary{{"by", "app"}});
  auto noDetails = std::make_shared<LSKLogEvent>("Locked", PFDate(10));
  EXPECT_TRUE(a->isEqual(*sameAsA));
  // Equal events must have equal hashes, or a hashed collection could hold both.
  EXPECT_EQ(a->hash(), sameAsA->hash());
  EXPECT_FALSE(a->isEqual(*otherDetails));
  EXPECT_FALSE(a->isEqual(*noDetails));

  // Five entries become three: sameAsA repeats a and the null is dropped, while otherDetails and
  // noDetails each stay.
  LSKEventLog log(PFDate(0), PFDate(20), {a, sameAsA, otherDetails, noDetails, nullptr});
  ASSERT_EQ(log.events().size(), 3u);
  // This compares pointers, so of two equal events the one given first is kept, and it keeps its
  // place at the front.
  EXPECT_EQ(log.events()[0], a);
}

TEST(LSKResource, MadeFromItsDictionaryForm) {
  // The expected size is looked at only for rows where a resource is made; in the refused rows the
  // 0 is a filler.
  struct Case {
    const char* name;
    PFValue::Dictionary dictionary;
    bool made;
    std::int64_t fileSize;
  };
  // The URL alone decides whether a resource is made: it must be there, be text and have a scheme.
  // A bad size is milder, as -1 is ignored and the resource reports the default of 0.
  const std::vector<Case> cases = {
      {"full", {{"URL", "http://10.0.0.2/f"}, {"fileName", "a.pdf"}, {"fileSize", 12}, {"contentType", "pdf"}}, true, 12},
      {"URL only", {{"URL", "http://10.0.0.2/f"}}, true, 0},
      {"no URL", {{"fileName", "a.pdf"}}, false, 0},
      {"URL without scheme", {{"URL", "not a url"}}, false, 0},
      {"URL of another kind", {{"URL", 5}}, false, 0},
      {"negative size is left out", {{"URL", "http://10.0.0.2/f"}, {"fileSize", -1}}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto resource = LSKResource::initWithDictionary(c.dictionary);
    ASSERT_EQ(resource != nullptr, c.made);
    // A refused row has passed by now, and there is no resource to look at further.
    if (!resource) continue;
    EXPECT_EQ(resource->fileSize(), c.fileSize);
    // Feeds the resource's own dictionary back in, so writer and reader must agree on their keys.
    // In the row with size -1 this compares a resource of size 0 with its copy.
    auto again = LSKResource::initWithDictionary(resource->dictionaryRepresentation());
    ASSERT_TRUE(again);
    EXPECT_TRUE(resource->isEqual(*again));
    EXPECT_EQ(resource->hash(), again->hash());
  }
}

}  // namespace
