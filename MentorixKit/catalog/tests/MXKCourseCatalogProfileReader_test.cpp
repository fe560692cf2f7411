/*
 * Checks how a configuration payload dictionary becomes a course catalog, and which payloads are
 * refused. The fixture builds one payload that reads successfully, and each table case edits a
 * fresh copy of it, so a changed result can be put down to that edit. A refusal is matched by its
 * error domain and code and, where the case gives one, by the key reported at fault. The identity
 * is added before a payload is built, because the payload carries its persistent ID. The last test
 * reads student dictionaries by themselves and follows where the full name comes from.
 */
#include <gtest/gtest.h>

#include <functional>

#include "MentorixKit/catalog/MXKConfigurationError.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/tests/MXKCatalogTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/lessonarykit/configuration/LSKEDUPayloadKeys.h"

using namespace mxk_catalog_test;

namespace {

// The features flag is true here so that the first test can find it again on the course that was
// read.
const MXKCourseCatalog::ProfileOptions kManaged{.sharedSlatexFeaturesSupported = true, .loggingPrefix = ""};

class ProfileReader : public CatalogTest {
 protected:
  // The beacon is taken as a raw value so that cases can pass a number, digits or a boolean. The
  // default leader is the user that payload() names as its single user; any other leader makes a
  // group the teacher does not lead.
  PFValue group(PFValue beacon, std::vector<std::string> leaders = {"teacher"}) {
    PFValue::Array leaderValues(leaders.begin(), leaders.end());
    return PFValue::dictionary({{kLSKEDUGroupBeaconIDKey, beacon},
                                {kLSKEDUGroupNameKey, PFValue("Biology")},
                                {kLSKEDUGroupLeaderIdentifiersKey, PFValue(leaderValues)},
                                {kLSKEDUGroupMemberIdentifiersKey, PFValue::array({"s1"})}});
  }
  PFValue user(const char* identifier) {
    return PFValue::dictionary({{kLSKEDUUserIdentifierKey, PFValue(identifier)}, {kLSKEDUUserNameKey, PFValue("Ann")}});
  }
  // The parts agree with each other: the single user "teacher" leads the one group, and both that
  // leader and the member "s1" are in the user list. An edit that breaks this agreement changes
  // what is being tested.
  PFValue payload() {
    return PFValue::dictionary({{kLSKEDUOrganizationUUIDKey, PFValue(organization_.UUIDString())},
                                {kLSKEDUSingleUserIdentifierKey, PFValue("teacher")},
                                {kLSKEDUPayloadCertificatePersistentIDKey, PFValue(identity_)},
                                {kLSKEDUGroupsKey, PFValue::array({group(PFValue(1))})},
                                {kLSKEDUUsersKey, PFValue::array({user("s1"), user("teacher")})}});
  }
  PFUUID organization_ = PFUUID::UUID();
  // Runs for every test, since gtest builds a new fixture each time. The name has to start with
  // "leader:"; an identity named "member: x" is refused further down.
  PFData identity_ = addIdentity("leader: teacher");
};

}  // namespace

TEST_F(ProfileReader, ReadsCoursesPeopleAndDeviceGroups) {
  PFValue p = payload();
  p[kLSKEDUDeviceGroupsKey] = PFValue::array({PFValue::dictionary(
      {{kLSKEDUDeviceGroupIdentifierKey, PFValue("cart")}, {kLSKEDUDeviceGroupNameKey, PFValue("Cart")}})});
  PFErrorRef error;
  auto catalog = MXKCourseCatalog::initWithDictionary(&p, kManaged, &error);
  ASSERT_NE(catalog, nullptr) << error->verboseDescription();
  EXPECT_FALSE(catalog->isModifiable());
  EXPECT_EQ(catalog->mentorixIdentifier(), "teacher");
  // A course is found by the organization's UUID together with the group's beacon ID, which is 1
  // in the default payload.
  auto course = catalog->courseWithIdentifier(FWFControlGroupIdentifier(organization_, 1));
  ASSERT_NE(course, nullptr);
  // The payload says nothing about an image or an add type, so these are the values a course gets
  // without them.
  EXPECT_EQ(course->courseMascotImageName(), "BookStack");
  EXPECT_EQ(course->studentAddType(), 0);
  EXPECT_TRUE(course->areSharedSlatexFeaturesSupported());
  // Both entries of the user list become students, the teacher's own included.
  EXPECT_EQ(catalog->students().size(), 2u);
  // Being read-only holds for the people in the catalog as well as for the catalog itself.
  EXPECT_FALSE(catalog->studentWithIdentifier("s1")->isModifiable());
  EXPECT_NE(catalog->deviceGroupWithIdentifier("cart"), nullptr);
}

TEST_F(ProfileReader, RefusesPayloadsWithTheFaultNamed) {
  struct Case {
    const char* name;
    std::function<void(PFValue&)> edit;
    long code;
    const char* key;  // "InvalidParameter" for code 6
  };
  // Code 6 comes with the key at fault, while 13, 7 and 8 are about how entries relate and carry a
  // null key here. In the duplicate beacon case the number 4 and the text "4" count as the same
  // beacon. The missing identity is reported under the certificate UUID key, although the edit
  // changes the persistent ID.
  const Case cases[] = {
      {"organization is a number", [](PFValue& p) { p[kLSKEDUOrganizationUUIDKey] = PFValue(5); }, 6,
       kLSKEDUOrganizationUUIDKey},
      {"beacon 0", [&](PFValue& p) { p[kLSKEDUGroupsKey] = PFValue::array({group(PFValue(0))}); }, 6,
       kLSKEDUGroupBeaconIDKey},
      {"beacon 65536", [&](PFValue& p) { p[kLSKEDUGroupsKey] = PFValue::array({group(PFValue(65536))}); }, 6,
       kLSKEDUGroupBeaconIDKey},
      {"teacher leads no class",
       [&](PFValue& p) { p[kLSKEDUGroupsKey] = PFValue::array({group(PFValue(1), {"someone"})}); }, 13, nullptr},
      {"one beacon twice",
       [&](PFValue& p) { p[kLSKEDUGroupsKey] = PFValue::array({group(PFValue(4)), group(PFValue("4"))}); }, 7, nullptr},
      {"one user twice", [&](PFValue& p) { p[kLSKEDUUsersKey] = PFValue::array({user("s1"), user("s1")}); }, 8,
       nullptr},
      {"no identity in the keychain",
       [](PFValue& p) { p[kLSKEDUPayloadCertificatePersistentIDKey] = PFValue(PFData{0, 1, 2}); }, 6,
       kLSKEDUPayloadCertificateUUIDKey},
      {"a group that is not a dictionary", [](PFValue& p) { p[kLSKEDUGroupsKey] = PFValue::array({"x"}); }, 6,
       kLSKEDUGroupsKey},
      {"device groups that are not a list", [](PFValue& p) { p[kLSKEDUDeviceGroupsKey] = PFValue("x"); }, 6,
       kLSKEDUDeviceGroupsKey},
      {"a beacon that is neither number nor digits",
       [&](PFValue& p) { p[kLSKEDUGroupsKey] = PFValue::array({group(PFValue(true))}); }, 6, kLSKEDUGroupBeaconIDKey},
      {"a user name that is a number",
       [](PFValue& p) {
         // The identifier is well formed, which leaves the numeric name as the one wrong part of
         // this entry.
         p[kLSKEDUUsersKey] = PFValue::array(
             {PFValue::dictionary({{kLSKEDUUserIdentifierKey, PFValue("s")}, {kLSKEDUUserNameKey, PFValue(3)}})});
       },
       6, kLSKEDUUserNameKey},
      {"a member list that is a string",
       [](PFValue& p) {
         // Identifier and name are well formed, so the serial number list is the only part of the
         // group that has the wrong type.
         p[kLSKEDUDeviceGroupsKey] = PFValue::array({PFValue::dictionary({{kLSKEDUDeviceGroupIdentifierKey, PFValue("d")},
                                                                          {kLSKEDUDeviceGroupNameKey, PFValue("D")},
                                                                          {kLSKEDUDeviceGroupMemberSerialNumbersKey,
                                                                           PFValue("serial")}})});
       },
       6, kLSKEDUDeviceGroupMemberSerialNumbersKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new payload for each case keeps the edits from piling up; with a shared one, an earlier
    // fault could hide the later one.
    PFValue p = payload();
    c.edit(p);
    PFErrorRef error;
    EXPECT_EQ(MXKCourseCatalog::initWithDictionary(&p, kManaged, &error), nullptr);
    // This must stop the test on failure, because the next lines dereference the error.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), MXKErrorDomain);
    EXPECT_EQ(error->code(), c.code);
    if (c.key) {
      EXPECT_EQ(error->userInfoValue(MXKInvalidParameterErrorKey), PFValue(c.key));
    }
  }
  PFErrorRef error;
  // A null dictionary is told apart from a faulty one: it gives the code for no configuration, not
  // an invalid parameter.
  EXPECT_EQ(MXKCourseCatalog::initWithDictionary(nullptr, kManaged, &error), nullptr);
  EXPECT_EQ(error->code(), MXKErrorCodeNoConfiguration);
}

TEST_F(ProfileReader, AcceptsTheEdgesOfWhatIsAllowed) {
  struct Case {
    const char* name;
    std::function<void(PFValue&)> edit;
  };
  // These sit right beside refused cases: 1 and 65535 pass where 0 and 65536 do not. Beacon 4 may
  // occur twice here because the teacher leads only one of the two groups. "Leader: T" shows that
  // case is ignored and that the rest of the name need not match the user identifier.
  const Case cases[] = {
      {"beacons 1 and 65535", [&](PFValue& p) { p[kLSKEDUGroupsKey] = PFValue::array({group(1), group(65535)}); }},
      {"a shared beacon where the teacher leads only one",
       [&](PFValue& p) { p[kLSKEDUGroupsKey] = PFValue::array({group(4), group(4, {"other"})}); }},
      {"a beacon as digits", [&](PFValue& p) { p[kLSKEDUGroupsKey] = PFValue::array({group(PFValue("12"))}); }},
      {"the teacher's certificate in capitals",
       [&](PFValue& p) { p[kLSKEDUPayloadCertificatePersistentIDKey] = PFValue(addIdentity("Leader: T")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PFValue p = payload();
    c.edit(p);
    PFErrorRef error;
    EXPECT_NE(MXKCourseCatalog::initWithDictionary(&p, kManaged, &error), nullptr) << PFVerboseDescription(error);
  }
}

TEST_F(ProfileReader, TeacherCertificateMustNameALeaderFirst) {
  PFValue p = payload();
  // This identity is in the keychain, so the refusal is about its name and not about a missing
  // certificate.
  p[kLSKEDUPayloadCertificatePersistentIDKey] = PFValue(addIdentity("member: x"));
  PFErrorRef error;
  EXPECT_EQ(MXKCourseCatalog::initWithDictionary(&p, kManaged, &error), nullptr);
  EXPECT_EQ(error->code(), MXKErrorCodeNotConfiguredAsTeacher);
}

TEST(MXKStudentProfile, NamesFromEitherKeySetAndFullName) {
  PFErrorRef error;
  auto adHoc = MXKStudent::initWithDictionary(
      PFValue::dictionary({{kLSKEDUUserIdentifierKey, PFValue("s")},
                           {kLSKAdHocConfigurationStudentDisplayNameKey, PFValue("Sam")},
                           {kLSKAdHocConfigurationStudentFamilyNameKey, PFValue("Stone")}}),
      &error);
  ASSERT_NE(adHoc, nullptr);
  EXPECT_EQ(adHoc->displayName(), "Sam");
  // A family name alone is enough to make the full name; the display name "Sam" is then left out
  // of it.
  EXPECT_EQ(adHoc->fullName(), "Stone");

  // With neither a given nor a family name, the full name is the user name, and it follows the
  // display name once that is set.
  auto nameless = MXKStudent::initWithDictionary(
      PFValue::dictionary({{kLSKEDUUserIdentifierKey, PFValue("t")}, {kLSKEDUUserNameKey, PFValue("Tia")}}), &error);
  ASSERT_NE(nameless, nullptr);
  EXPECT_EQ(nameless->fullName(), "Tia");
  nameless->setDisplayName("Tina");
  EXPECT_EQ(nameless->fullName(), "Tina");
  // Once both parts are there they are joined with a space and win over the display name.
  nameless->setGivenName("Tina");
  nameless->setFamilyName("Ray");
  EXPECT_EQ(nameless->fullName(), "Tina Ray");
}
