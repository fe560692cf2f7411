// Smart groups: the factories, membership, equality and their coding.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

namespace smart_group_test {

using mxk_client_test::ClientTest;

// The static makes each call return the same identifier object, so all groups built here belong to
// one course and no comparison fails because of a fresh random UUID.
FWFControlGroupIdentifierRef course() {
  static const auto identifier = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 3);
  return identifier;
}

// The student identifier goes in twice, once on the member and once inside the device pair, so the
// two always agree. Two calls with the same student and different devices give two members for one
// student.
MXKClassMemberRef member(const std::string& student, std::optional<std::string> device) {
  auto m = MXKClassMember::initWithStudentIdentifier(student);
  m->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>(student, device));
  return m;
}

using SmartStudentGroupTest = ClientTest;

TEST_F(SmartStudentGroupTest, FactoriesNameIdentifierPlatformAndAppFlag) {
  // One student on one device is put in each group, so the membership check in the loop can use
  // the same pair for each row.
  const std::vector<MXKClassMemberRef> members{member("s1", "d1")};
  struct Case {
    MXKSmartStudentGroupRef group;
    const char* identifier;
    const char* name;
    std::uint64_t platform;
  };
  // Row order matters: the loop compares row i with entry i of statusGroupIdentifiers(), so a new
  // status group has to be added at the same position in both. Only the two device-platform groups
  // carry a non-zero platform, 1 and 2.
  const std::vector<Case> cases{
      {MXKSmartStudentGroup::allStudentsGroupWithClassMembersCourseIdentifier(members, course()), "ALL", "All Students", 0},
      {MXKSmartStudentGroup::lowBatteryStatusGroupWithClassMembersCourseIdentifier(members, course()), "LOW_BATTERY",
       "Low Battery", 0},
      {MXKSmartStudentGroup::lockedStatusGroupWithClassMembersCourseIdentifier(members, course()), "MANAGEMENT_LOCK",
       "Locked", 0},
      {MXKSmartStudentGroup::TabrixStatusGroupWithClassMembersCourseIdentifier(members, course()), "TABRIX_DEVICES",
       "Slatex", 1},
      {MXKSmartStudentGroup::VarnixStatusGroupWithClassMembersCourseIdentifier(members, course()), "VARNIX_DEVICES",
       "Deskon", 2},
      {MXKSmartStudentGroup::offlineStatusGroupWithClassMembersCourseIdentifier(members, course()), "OFFLINE", "Offline", 0},
      {MXKSmartStudentGroup::remoteStatusGroupWithClassMembersCourseIdentifier(members, course()), "REMOTE", "Remote", 0},
      {MXKSmartStudentGroup::nearbyStatusGroupWithClassMembersCourseIdentifier(members, course()), "NEARBY", "Nearby", 0},
  };
  // This has to stop the test when it fails, because the loop below indexes the identifier list up
  // to cases.size() and a shorter list would be read past its end.
  ASSERT_EQ(MXKSmartStudentGroup::statusGroupIdentifiers().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(c.group->groupIdentifier(), c.identifier);
    EXPECT_EQ(MXKSmartStudentGroup::statusGroupIdentifiers()[i], c.identifier);
    EXPECT_EQ(c.group->groupName(), c.name);
    EXPECT_EQ(c.group->platform(), c.platform);
    EXPECT_FALSE(c.group->isAppGroup()) << c.identifier;
    EXPECT_FALSE(c.group->isEditable());
    // The rank is compared as a boxed PFValue, and it is 0 for each status group, so rank alone
    // does not order them.
    EXPECT_EQ(c.group->displayRank(), PFValue(0));
    EXPECT_TRUE(c.group->includesStudentDevicePairIdentifier(MXKStudentDevicePairIdentifier("s1", "d1")));
  }
  // "OTHER" is an app group and is not among the status identifiers: the eight rows above already
  // account for that whole list.
  auto other = MXKSmartStudentGroup::otherAppsGroupWithClassMembersCourseIdentifier(members, course());
  EXPECT_EQ(other->groupIdentifier(), "OTHER");
  EXPECT_EQ(other->groupName(), "Other Apps");
  EXPECT_TRUE(other->isAppGroup());

  // The 2 passed here comes back as the group's platform below, so an app group takes its platform
  // from the application and not from a fixed value.
  auto notes = MXKApplication::initWithShortVersionString("com.vorel.notes", "Notes", "1.0", nullptr, 2, std::nullopt);
  auto app = MXKSmartStudentGroup::appGroupWithApplicationClassMembersCourseIdentifier(*notes, members, course());
  // The expected value is read from the application's own descriptor, so this keeps holding if the
  // descriptor's text form changes, as long as the group uses the same one.
  EXPECT_EQ(app->groupIdentifier(), notes->descriptor()->stringValue());
  EXPECT_EQ(app->groupName(), "Notes");
  EXPECT_EQ(app->platform(), 2u);
  EXPECT_EQ(app->appBundleIdentifier(), "com.vorel.notes");
  EXPECT_TRUE(app->isAppGroup());
}

TEST_F(SmartStudentGroupTest, MembershipRemovalAndValidity) {
  // Three members but only two students: s1 appears with d1 and d2. Removal by student therefore
  // has to drop two pairs at once.
  const std::vector<MXKClassMemberRef> members{member("s1", "d1"), member("s1", "d2"), member("s2", "d3")};
  auto all = MXKSmartStudentGroup::allStudentsGroupWithClassMembersCourseIdentifier(members, course());
  auto nearby = MXKSmartStudentGroup::nearbyStatusGroupWithClassMembersCourseIdentifier(members, course());
  // All students includes a student's other device; the others do not.
  EXPECT_TRUE(all->includesStudentDevicePairIdentifier(MXKStudentDevicePairIdentifier("s2", "elsewhere")));
  EXPECT_FALSE(nearby->includesStudentDevicePairIdentifier(MXKStudentDevicePairIdentifier("s2", "elsewhere")));
  // Matching on the student alone has its limit: s9 is in no member, so even the all-students
  // group refuses it.
  EXPECT_FALSE(all->includesStudentDevicePairIdentifier(MXKStudentDevicePairIdentifier("s9", "d9")));

  int changes = 0;
  // Adding the negated flag counts a notification only when it is not the prior one, so one
  // complete change raises the counter by 1.
  auto token = nearby->addObserver("studentIdentifiers", 0, [&](const PFKeyValueChange& c) { changes += !c.isPrior; });
  // Removing a student who is not in the group returns false, keeps all three pairs and sends no
  // notification, so observers are not woken for nothing.
  EXPECT_FALSE(nearby->removeStudentsWithIdentifiers({"nobody"}));
  EXPECT_EQ(nearby->studentDevicePairIdentifiers().size(), 3u);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(nearby->removeStudentsWithIdentifiers({"s1"}));
  EXPECT_EQ(nearby->studentDevicePairIdentifiers().size(), 1u) << "both of the student's devices go";
  EXPECT_EQ(nearby->studentIdentifiers(), std::vector<std::string>{"s2"});
  // Two pairs went in a single call, yet observers heard one change, so a removal is announced
  // once and not per device.
  EXPECT_EQ(changes, 1);

  // An empty member list is valid input and gives a group with no students, not a null group.
  auto empty = MXKSmartStudentGroup::offlineStatusGroupWithClassMembersCourseIdentifier({}, course());
  EXPECT_TRUE(empty->studentIdentifiers().empty());
  // Setting students does not give a teacher-created group a name; the name stays an empty
  // optional until it is set.
  auto unnamed = std::make_shared<MXKTeacherCreatedGroup>(course());
  unnamed->setStudentIdentifiers({"s1"});
  EXPECT_FALSE(unnamed->groupName().has_value());
}

TEST_F(SmartStudentGroupTest, EqualityAndDeepEquality) {
  // Both groups share the identifier and the course but differ in students and, after the rename,
  // in name. isEqual still holds, and equal objects must have equal hashes, so neither students
  // nor name may feed the hash.
  auto a = MXKSmartStudentGroup::lockedStatusGroupWithClassMembersCourseIdentifier({member("s1", "d1")}, course());
  auto b = MXKSmartStudentGroup::lockedStatusGroupWithClassMembersCourseIdentifier({member("s2", "d2")}, course());
  b->setGroupName("Something else");
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isDeeplyEqualToGroup(*b));
  EXPECT_TRUE(a->isDeeplyEqualToGroup(*a->copy()));

  // Identifier, course, name and student are all made to match the smart group, so the type's own
  // traits, such as editability, are what is left to tell them apart. Both directions are checked
  // because each call starts from a different class.
  auto teacher = std::make_shared<MXKTeacherCreatedGroup>("MANAGEMENT_LOCK", course());
  teacher->setGroupName(a->groupName());
  teacher->setStudentIdentifiers({"s1"});
  EXPECT_FALSE(a->isDeeplyEqualToGroup(*teacher));
  EXPECT_FALSE(teacher->isDeeplyEqualToGroup(*a)) << "editability differs";

  // static_pointer_cast does no check at run time, so the lines below rely on copy() of a smart
  // group giving a smart group.
  auto copy = std::static_pointer_cast<MXKSmartStudentGroup>(a->copy());
  EXPECT_EQ(copy->platform(), 0u);
  EXPECT_EQ(copy->studentDevicePairIdentifiers().size(), 1u);
}

TEST_F(SmartStudentGroupTest, CodingRoundTrip) {
  // Platform 1 is chosen so that the decoded 0 below shows a value that was not carried over, and
  // not one that was 0 from the start.
  auto notes = MXKApplication::initWithShortVersionString("com.vorel.notes", "Notes", "1.0", nullptr, 1, std::nullopt);
  auto group = MXKSmartStudentGroup::appGroupWithApplicationClassMembersCourseIdentifier(
      *notes, {member("s1", "d1"), member("s2", "d2")}, course());
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(group, &error);
  // The data is dereferenced on the next line, so a failed archive must end the test here.
  ASSERT_TRUE(data) << PFVerboseDescription(error);
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClass<MXKSmartStudentGroup>(*data, &error);
  ASSERT_NE(decoded, nullptr) << PFVerboseDescription(error);
  EXPECT_EQ(decoded->groupIdentifier(), group->groupIdentifier());
  EXPECT_EQ(decoded->groupName(), "Notes");
  EXPECT_EQ(decoded->studentDevicePairIdentifiers().size(), 2u);
  // Deep equality holds although the app flag, bundle identifier and platform are back at their
  // defaults after decoding, so it does not compare those. Code that needs them cannot take them
  // from a decoded group.
  EXPECT_TRUE(decoded->isDeeplyEqualToGroup(*group));
  EXPECT_FALSE(decoded->isAppGroup());
  EXPECT_FALSE(decoded->appBundleIdentifier().has_value());
  EXPECT_EQ(decoded->platform(), 0u);
  EXPECT_EQ(decoded->displayRank(), PFValue(0));
}

}  // namespace smart_group_test
