/*
 * Runs the configuration fetch against property list files written by the fixture and checks what
 * it collects by type. The first test adds one file at a time and starts a new operation after
 * each, which shows that an absent file is no error. The second puts a broken sample file beside a
 * valid profile and expects an error and no configurations.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/configuration/LSKConfigurationFiles.h"
#include "platform/lessonarykit/configuration/LSKFetchLessonaryConfigurationOperation.h"

namespace {

class LSKFetchConfigurationTest : public ::testing::Test {
 protected:
  // Lives for exactly one test, since gtest builds a new fixture object for each TEST_F.
  PFTestHome home;

  // Takes raw bytes so that malformed files can be written too. A failed ASSERT returns only from
  // this helper, not from the test that called it.
  void write(const char* name, const PFData& bytes) {
    auto& files = PFFileManager::defaultManager();
    ASSERT_TRUE(files.createDirectoryAtPath(LSKConfigurationDirectory(), true));
    ASSERT_TRUE(files.writeDataAtomically(bytes, PFPathByAppendingComponent(LSKConfigurationDirectory(), name)));
  }
  void writePlist(const char* name, const PFValue& value) {
    auto data = PFPropertyList::dataWithPropertyList(value, PFPropertyListFormat::XML);
    ASSERT_TRUE(data);
    write(name, data.value());
  }
  // Expects the operation to be finished as soon as start() returns, so callers read its results
  // without waiting. EXPECT is used because ASSERT cannot return from a function that has a value.
  std::shared_ptr<LSKFetchLessonaryConfigurationOperation> run() {
    auto operation = std::make_shared<LSKFetchLessonaryConfigurationOperation>();
    operation->start();
    EXPECT_TRUE(operation->isFinished());
    return operation;
  }
};

TEST_F(LSKFetchConfigurationTest, ReadsTheConfigurationsThatArePresent) {
  auto none = run();
  EXPECT_FALSE(none->error());
  EXPECT_TRUE(none->configurationsByType().empty());

  writePlist(LSKProfileConfigurationFileName, PFValue::dictionary({{"OrganizationUUID", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
                                                                  {"Groups", PFValue::array({})}}));
  auto profileOnly = run();
  EXPECT_FALSE(profileOnly->error());
  // Must hold before the lookup below, as at() throws for a missing key.
  ASSERT_EQ(profileOnly->configurationsByType().size(), 1u);
  EXPECT_EQ(profileOnly->configurationsByType().at(LSKConfigurationType::Profile).at("OrganizationUUID"),
            PFValue("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

  writePlist(LSKSampleConfigurationFileName, PFValue::dictionary({{"Sample", true}}));
  auto both = run();
  ASSERT_EQ(both->configurationsByType().size(), 2u);
  EXPECT_EQ(both->configurationsByType().at(LSKConfigurationType::Sample).at("Sample"), PFValue(true));
}

TEST_F(LSKFetchConfigurationTest, MalformedFileIsAnError) {
  struct Case {
    const char* what;
    PFData bytes;
  };
  // A well-formed property list whose root is not a dictionary, so parsing alone cannot catch it.
  auto arrayRoot = PFPropertyList::dataWithPropertyList(PFValue::array({1, 2}), PFPropertyListFormat::Binary).value();
  for (const auto& c : {Case{"not a property list", PFDataFromString("{ not: a plist")},
                        Case{"empty file", PFData{}},
                        Case{"array at the root", arrayRoot}}) {
    // A valid profile is written in each pass, so the failure can come only from the sample file.
    writePlist(LSKProfileConfigurationFileName, PFValue::dictionary({{"ok", true}}));
    write(LSKSampleConfigurationFileName, c.bytes);
    // Has to exist before run(), and is new in each pass so that one case cannot match the log
    // line of another.
    PFLogCapture capture;
    auto operation = run();
    EXPECT_TRUE(capture.contains("Failed to read configuration Sample.plist")) << c.what;
    ASSERT_TRUE(operation->error()) << c.what;
    EXPECT_EQ(operation->error()->domain(), PFCocoaErrorDomain) << c.what;
    EXPECT_EQ(operation->error()->userInfoValue(PFFilePathErrorKey),
              PFValue(PFPathByAppendingComponent(LSKConfigurationDirectory(), LSKSampleConfigurationFileName)));
    // The valid profile is withheld as well: one unreadable file leaves the whole map empty.
    EXPECT_TRUE(operation->configurationsByType().empty()) << c.what;
  }
}

}  // namespace
