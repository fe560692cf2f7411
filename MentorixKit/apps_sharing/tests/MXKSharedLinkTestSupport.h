/*
 * Sets up the surroundings that shared-link code looks up for itself, so that tests can run it
 * without a real desktop. SetUp works in a fixed order: the recording workspace goes into the
 * primitives, a catalog over an in-memory store goes into the handler environment, and then the
 * course and its students go into that catalog. A derived fixture has to run this SetUp before it
 * uses the workspace, catalog or course. Files made by the helper lie under the test's home.
 */
#pragma once
// The pieces the shared-link tests share: a temporary home with a catalog of
// one course (students "sam" named Sam and "ali" named Ali), a workspace that
// records what it was asked to open, and share user infos as devices send
// them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKWorkspacePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/storage/MXKInMemoryObjectStore.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/testing/PFTestSupport.h"

class MXKRecordingWorkspace : public MXKWorkspacePrimitives {
 public:
  // Records the address first and then completes at once on the caller's thread, with no error. An
  // open that gets this far therefore succeeds, and a refusal seen by a test comes from the code
  // before it.
  void openURLCompletion(const PFURL& url, std::function<void(PFErrorRef)> completion) override {
    opened.push_back(url);
    completion(nullptr);
  }
  void revealURLInFilescope(const PFURL& url) override { revealed.push_back(url); }
  std::vector<PFURL> URLsOfApplicationsHandlingURL(const PFURL&) override { return {}; }
  std::optional<PFURL> URLOfDefaultApplicationForURL(const PFURL&) override { return std::nullopt; }
  bool supportsRevealingArbitraryFileURLsInFilescope() override { return true; }
  bool supportsObtainingApplicationHandlingURL() override { return false; }
  std::vector<PFURL> opened;
  std::vector<PFURL> revealed;
};

class MXKSharedLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace = std::make_shared<MXKRecordingWorkspace>();
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(nullptr, workspace, nullptr, nullptr, nullptr,
                                                                     nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                     nullptr));
    catalog = std::make_shared<MXKCourseCatalogController>(std::make_shared<MXKInMemoryObjectStore>());
    // The lambda holds its own reference to the catalog, so the environment can still hand it out
    // after the fixture has let go.
    mxk_installCatalogHandlerEnvironment({.courseCatalogController = [c = catalog] { return c; }, .activeClass = {}});
    auto made = std::make_shared<MXKCourse>(catalog->nextAvailableCourseIdentifier(), catalog->newCourseLoggingPrefix());
    course = made->courseIdentifier();
    made->setCourseName("English");
    made->setStudentIdentifiers(std::vector<std::string>{"sam", "ali"});
    catalog->upsertCourse(made);
    for (auto [identifier, name] : {std::pair{"sam", "Sam"}, std::pair{"ali", "Ali"}}) {
      auto student = std::make_shared<MXKStudent>(identifier);
      student->setDisplayName(std::string(name));
      catalog->upsertStudent(student);
    }
  }

  // A file standing for a finished download, in a folder of its own.
  PFURL downloadedFile(const std::string& name, const std::string& contents = "essay text") {
    // A new folder for each call lets a test download the same name repeatedly, with no file
    // replacing an earlier one.
    const std::string folder = home.path() + "/downloads/" + PFUUID::UUID().UUIDString();
    EXPECT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(folder, true));
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFData(contents.begin(), contents.end()), path));
    return PFURL::fileURLWithPath(path);
  }

  // Declared first, so among these members it is made before the others and destroyed after them.
  PFTestHome home;
  std::shared_ptr<MXKRecordingWorkspace> workspace;
  std::shared_ptr<MXKCourseCatalogController> catalog;
  FWFControlGroupIdentifierRef course;
};
