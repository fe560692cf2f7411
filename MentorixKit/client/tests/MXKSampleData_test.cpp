// The built-in demonstration data: present in full, and never selected
// (the sample-data preference is NO, so its refinements are off too).

#include <gtest/gtest.h>

#include "MentorixKit/client/MXKFetchSampleConfigurationOperation.h"
#include "MentorixKit/client/MXKSampleDataSet.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKPreferences.h"

namespace {
// Adds nothing to ClientTest; it only gives the suite a name of its own, so set-up and tear-down
// are the base fixture's.
class SampleDataTest : public mxk_client_test::ClientTest {};

TEST_F(SampleDataTest, StudentsGroupsAndConfigurationAreThereButNotSelected) {
  // Checked first because later expectations, such as the empty user identifiers, describe the
  // state in which sample data is not selected.
  EXPECT_FALSE(MXK::WB()->service<MXKPreferences>()->useSampleData());
  const auto& students = MXKSampleDataSet::students();
  // An ASSERT, since the indices used below go up to 27 and a shorter list would be read past its
  // end.
  ASSERT_EQ(students.size(), 30u);
  EXPECT_EQ(students[0]->name(), "Ardo Venmark");
  for (std::size_t offline : {26u, 27u}) {
    const auto& student = students[offline];
    EXPECT_FALSE(student->isOnline());
    EXPECT_EQ(student->app(), nullptr);
    EXPECT_EQ(student->platform(), 0u);
    EXPECT_TRUE(student->sharedLinks().empty());
    EXPECT_TRUE(student->appearsInInvitationPane());
    EXPECT_EQ(MXKSampleDataSet::screenshotForStudentNamedPreferredSize(student->name(), {150, 100}), nullptr);
  }
  EXPECT_EQ(students[2]->platform(), 2u);
  EXPECT_TRUE(students[2]->isRemote());
  EXPECT_FALSE(students[5]->isLocked()) << "locked only with all smart groups shown";
  // Stops the test before front() could be called on an empty list.
  ASSERT_EQ(students[1]->sharedLinks().size(), 1u);
  const auto link = students[1]->sharedLinks().front();
  EXPECT_EQ(link->studentIdentifier(), "Bela Quistor");
  // Dates in the past give negative intervals, so this demands an age of at least two minutes: a
  // link 180 s old gives -180 and passes, one 60 s old gives -60 and fails.
  EXPECT_LE(link->receivedDate()->timeIntervalSinceNow(), -120.0);
  EXPECT_EQ(MXKSampleDataSet::studentWithUserIdentifier("Nobody Here"), nullptr);

  auto members = MXKSampleDataSet::addStudentsClassMembers();
  ASSERT_EQ(members.size(), 12u);
  EXPECT_EQ(members.front()->givenName(), "Ardo");
  EXPECT_EQ(members.front()->familyName(), "Venmark");

  // A fresh UUID on each run, so the three groups cannot depend on one particular course
  // identifier.
  auto course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 2);
  auto groups = MXKSampleDataSet::teacherCreatedGroupsForCourseIdentifier(course);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[2]->groupName(), "Needs Extra Help");
  EXPECT_EQ(groups[2]->studentIdentifiers().front(), "Bela Quistor");
  EXPECT_EQ(groups[0]->studentIdentifiers().size(), 12u);

  // Not selected: no users beyond none, but the classes and department are described.
  EXPECT_TRUE(MXKSampleDataSet::userIdentifiers().empty());
  // Held by reference to the end of the test, where the fetch operation's result is compared with
  // this same configuration.
  const auto& configuration = MXKSampleDataSet::sampleConfiguration();
  EXPECT_EQ(*configuration.at("OrganizationName").stringValue(), "Sample Organization");
  EXPECT_EQ(*configuration.at("UserIdentifier").stringValue(), "Teacher Sample");
  ASSERT_EQ(configuration.at("Groups").arrayValue()->size(), 4u);

  // The asset name joins the app's name and the screenshot index with a hyphen, and the small
  // variant appends "-Mini".
  MXKSampleApp browser(MXKSampleApp::kBrowserName, 3);
  EXPECT_EQ(browser.screenshotAssetName(), "Brovia-3");
  EXPECT_EQ(browser.miniScreenshotAssetName(), "Brovia-3-Mini");
  // An index of 9 is not kept but comes back as 5, so callers must read the index from the
  // returned app and not assume the one they passed.
  EXPECT_EQ(MXKSampleApp::browserWithScreenshotIndex(9)->screenshotIndex(), 5u);
  auto word = MXKSampleDataSet::applicationNamedIsDeskon("Wordsmith", true);
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->platform(), 2u);
  EXPECT_EQ(MXKSampleDataSet::openApplicationsForStudentNamed("Cato Rimwell").front()->platform(), 2u);
  EXPECT_EQ(MXKSampleDataSet::allApplications().size(), 26u);
  EXPECT_EQ(MXKSampleDataSet::recentApplicationDescriptors().size(), 4u);

  // The operation finishes through the main queue, so the test has to keep running until
  // isFinished() holds; the result is filed under the Sample type.
  auto fetch = std::make_shared<MXKFetchSampleConfigurationOperation>();
  PFOperationQueue::mainQueue()->addOperation(fetch);
  ASSERT_TRUE(runUntil([&] { return fetch->isFinished(); }));
  ASSERT_EQ(fetch->configurationsByType().count(LSKConfigurationType::Sample), 1u);
  EXPECT_EQ(fetch->configurationsByType().at(LSKConfigurationType::Sample), configuration);
}
}  // namespace
