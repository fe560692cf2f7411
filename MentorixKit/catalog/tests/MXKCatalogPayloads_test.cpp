// Round trips of the catalog's request and result payloads through the
// keyed archive, as they cross between app and daemon.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKInjectBloatedStudentRequest.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/core/graphics/MXKZoomableCollectionViewState.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

namespace {

// Archives the object and reads it back as a T. Returns null when either step fails or the decoded
// object is of another class, so callers must check before using it.
template <class T>
std::shared_ptr<T> roundTrip(const std::shared_ptr<PFObject>& object) {
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(object, &error);
  EXPECT_TRUE(data) << PFVerboseDescription(error);
  if (!data) return nullptr;
  // The allowed classes are the two task bases and not T, so one helper serves requests and
  // results alike; the cast below does the exact type check.
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClasses({"KXTTaskRequest", "KXTTaskResultObject"}, *data, &error);
  EXPECT_TRUE(decoded) << PFVerboseDescription(error);
  return std::dynamic_pointer_cast<T>(decoded);
}

// Makes a new UUID on each call, so two results are never the same course. A test that compares
// identifiers has to keep the one it used.
FWFControlGroupIdentifierRef someCourse() { return std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 7); }

TEST(MXKCatalogPayloads, DenyRequestCarriesTheBaseFieldsItsDecoderReads) {
  auto request = std::make_shared<MXKDenyRequestToUnenrollRequest>();
  request->setCourseIdentifier(someCourse());
  request->setStudentIdentifier(std::string("s-1"));
  request->setHandlesNotifications(true);
  auto decoded = roundTrip<MXKDenyRequestToUnenrollRequest>(request);
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(decoded->courseIdentifier()->isEqual(*request->courseIdentifier()));
  EXPECT_EQ(decoded->studentIdentifier(), "s-1");
  EXPECT_TRUE(decoded->handlesNotifications());
}

TEST(MXKCatalogPayloads, InjectRequestKeepsUnsignedValuesAndItsResultItsNames) {
  auto request = std::make_shared<MXKInjectBloatedStudentRequest>();
  request->setCourseIdentifier(someCourse());
  // The largest unsigned value has its top bit set. Read back through a signed 64-bit number
  // without converting again it would be -1, so this catches a lost conversion.
  request->setOptions(std::numeric_limits<std::uint64_t>::max());
  request->setPrefixCount(40);
  auto decoded = roundTrip<MXKInjectBloatedStudentRequest>(request);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->options(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(decoded->prefixCount(), 40u);
  // The request names the class its result may be decoded as, so this string must follow any
  // renaming of the result class.
  EXPECT_EQ(request->whitelistedClassForResultObject(), "MXKInjectBloatedStudentResultObject");

  auto result = std::make_shared<MXKInjectBloatedStudentResultObject>();
  result->setStudent(std::make_shared<MXKStudent>("s-2"));
  result->setActiveCertificateCommonName(std::string("member: member: x"));
  auto decodedResult = roundTrip<MXKInjectBloatedStudentResultObject>(result);
  ASSERT_NE(decodedResult, nullptr);
  EXPECT_EQ(decodedResult->student()->studentIdentifier(), "s-2");
  EXPECT_EQ(decodedResult->activeCertificateCommonName(), "member: member: x");
  // Never set above, so it must come back absent and not as an empty string.
  EXPECT_EQ(decodedResult->stagedCertificateCommonName(), std::nullopt);
}

// One result object goes through three states: no dictionary, a dictionary with one course, and an
// empty dictionary. The reader has to be able to tell the first from the last.
TEST(MXKCatalogPayloads, FetchCoursesResultFlagsAndCourses) {
  auto result = std::make_shared<MXKFetchCoursesResultObject>();
  // Just one flag is set, so a flag written or read under another's key shows up in the
  // expectations below.
  result->setVSM(true);
  auto decoded = roundTrip<MXKFetchCoursesResultObject>(result);
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(decoded->isVSM());
  EXPECT_FALSE(decoded->supportsClassCreation());
  EXPECT_FALSE(decoded->shouldRequireLocationForCourses());
  EXPECT_FALSE(decoded->hasCourseSubtitles());
  EXPECT_EQ(decoded->courses(), std::nullopt) << "no dictionary, no course list";

  auto identifier = someCourse();
  MXKObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourse> courses;
  // The course is built with the identifier it is filed under, so key and value agree; the decoded
  // side is then checked through the course itself.
  courses.insert_or_assign(identifier, std::make_shared<MXKCourse>(identifier, std::string("[c]")));
  result->setCoursesByIdentifier(courses);
  decoded = roundTrip<MXKFetchCoursesResultObject>(result);
  ASSERT_NE(decoded, nullptr);
  ASSERT_TRUE(decoded->courses());
  ASSERT_EQ(decoded->courses()->size(), 1u);
  EXPECT_TRUE(decoded->courses()->front()->courseIdentifier()->isEqual(*identifier));

  // An empty dictionary was still given, so the list must be present with no elements, unlike the
  // missing list of the first step.
  result->setCoursesByIdentifier(MXKObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourse>{});
  decoded = roundTrip<MXKFetchCoursesResultObject>(result);
  ASSERT_NE(decoded, nullptr);
  ASSERT_TRUE(decoded->courses());
  EXPECT_TRUE(decoded->courses()->empty());
}

TEST(MXKCatalogPayloads, DisplaySettingsUpdateKeepsAnAbsentModeAbsent) {
  auto request = std::make_shared<MXKUpdateCourseAuxiliaryInfoRequest>();
  request->setCourseIdentifier(someCourse());
  // Set while the mode is left out, to show that a missing mode neither drops the zoom state nor
  // gets a default in its place.
  request->setClassMemberCollectionViewZoomState(std::make_shared<MXKZoomableCollectionViewState>());
  auto decoded = roundTrip<MXKUpdateCourseAuxiliaryInfoRequest>(request);
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(decoded->classMemberDisplayMode().isNull());
  EXPECT_NE(decoded->classMemberCollectionViewZoomState(), nullptr);

  // Zero is the value most easily mistaken for "not set"; a coder that skips zeros would make this
  // read as null.
  request->setClassMemberDisplayMode(PFValue(std::int64_t{0}));
  decoded = roundTrip<MXKUpdateCourseAuxiliaryInfoRequest>(request);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->classMemberDisplayMode().integerValue(), std::optional<std::int64_t>(0)) << "0 is a mode, not absence";
}

}  // namespace
