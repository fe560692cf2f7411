// The share targets' group pictures of an open class, over this process's
// real daemon and simulated students on the manual clock: the class's
// picture and one per teacher-made group land in the process's group-image
// cache, each from the first three of its students by name; a member is
// found by its student.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/members/groups/LVMGroupImageGenerator.h"
#include "LessonaryViewModelKit/members/groups/LVMShareTargetManager.h"
#include "LessonaryViewModelKit/members/images/LVMShareTargetImageFaultManager.h"
#include "MentorixKit/apps_sharing/MXKGroupImageDescriptorShareTargets.h"
#include "MentorixKit/catalog/MXKFileBackedGroupImageCache.h"
#include "MentorixKit/catalog/MXKGroupImageDescriptor.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "app/testing/LSAAppTest.h"

namespace {

[[maybe_unused]] const bool kShareTargetRoadDaemonConfigured = mxk_configureTestDaemon();

// By device, so that the class's order differs from the devices' order.
constexpr std::array<std::array<const char*, 2>, 4> kNames = {
    {{"Dee", "Zed"}, {"Cy", "Young"}, {"Ada", "Quill"}, {"Bo", "Rex"}}};

class LVMShareTargetRoadTest : public LSAAppTest {
 protected:
  void startClass() {
    ClassPlan plan{.folder = "share-target-road", .courseName = "Biology", .devices = devicesOfProfiles(4)};
    // The names the devices report, and the catalog's while they are away.
    for (std::size_t index = 0; index < kNames.size(); ++index) {
      auto& profile = plan.devices[index].configuration.profile;
      profile.userGivenName = kNames[index][0];
      profile.userFamilyName = kNames[index][1];
      profile.userDisplayName = std::string(kNames[index][0]) + " " + kNames[index][1];
    }
    plan.studentRecord = [](const std::string& identifier, std::size_t index) {
      auto student = std::make_shared<MXKStudent>(identifier);
      student->setGivenName(kNames.at(index)[0]);
      student->setFamilyName(kNames.at(index)[1]);
      return student;
    };
    controller = runClass(plan);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitWhileNotifying([&] { return controller->classMembers().size() == 4 && controller->course(); }))
        << controller->classMembers().size() << " members";
  }
  void addGroup(const std::string& name, std::vector<std::string> studentIdentifiers) {
    auto create = std::make_shared<MXKCreateStudentGroupRequest>();
    create->setCourseIdentifier(courseIdentifier);
    create->setGroupName(name);
    create->setStudentIdentifiers(std::move(studentIdentifiers));
    create->setDisplayRank(0);
    auto result = std::dynamic_pointer_cast<MXKCreateStudentGroupResultObject>(perform(create)->resultObject());
    ASSERT_TRUE(result && result->groupIdentifier()) << name;
  }
  // The share-target descriptor of the students of these devices, in this
  // order: each by its photo (the simulated devices have one).
  std::shared_ptr<MXKGroupImageDescriptor> descriptorOf(std::initializer_list<std::size_t> devices) const {
    std::vector<std::string> identifiers;
    for (std::size_t device : devices) {
      for (const auto& member : controller->classMembers()) {
        if (member->studentIdentifier() != students[device].studentIdentifier) continue;
        EXPECT_TRUE(member->imageIdentifier()) << device;
        if (auto identifier = mxk_activeImageIdentifierForImageIdentifierImageURLMonogram(
                member->imageIdentifier(), member->imageURL(), member->monogram()))
          identifiers.push_back(*identifier);
      }
    }
    EXPECT_EQ(identifiers.size(), devices.size());
    return mxk_shareTargetDescriptorForActiveImageIdentifiers(std::move(identifiers));
  }
  // The stored picture's width, once it is there.
  std::size_t storedWidthOf(const MXKGroupImageDescriptor& descriptor) {
    auto& cache = MXKFileBackedGroupImageCache::sharedCache();
    if (!waitWhileNotifying([&] { return cache.containsImageForDescriptor(descriptor); })) return 0;
    auto image = MXKCGImageUtilities::createCGImageWithData(cache.groupImageDataForDescriptor(descriptor));
    return image ? image->width() : 0;
  }

  std::shared_ptr<MXKClassSessionController> controller;
};

}  // namespace

TEST_F(LVMShareTargetRoadTest, TheClassAndEachTeacherGroupGetAPictureOfTheirFirstThreeStudents) {
  startClass();
  if (HasFatalFailure()) return;
  auto& cache = MXKFileBackedGroupImageCache::sharedCache();
  auto leftOver = mxk_shareTargetDescriptorForActiveImageIdentifiers({"left-over"});
  cache.setGroupImageDataForDescriptor(PFData{1, 2, 3}, *leftOver);
  ASSERT_TRUE(cache.containsImageForDescriptor(*leftOver));

  auto manager = LVMShareTargetManager::initWithClassSessionController(controller);
  EXPECT_FALSE(cache.containsImageForDescriptor(*leftOver)) << "a new manager starts from an empty store";

  // Ada, Bo and Cy by name, whatever their devices' order; Dee is left out.
  const auto width = [](PFSize size) { return static_cast<std::size_t>(size.width); };
  EXPECT_EQ(storedWidthOf(*descriptorOf({2, 3, 1})), width(LVMGroupImageGenerator::threeImagesSize()));

  // Students not in the class are dropped: Dee and Cy's group is of two,
  // a group of one is that student's face, one of nobody has no picture.
  addGroup("Pair", {students[0].studentIdentifier, "no-such-student", students[1].studentIdentifier});
  if (HasFatalFailure()) return;
  addGroup("Solo", {students[3].studentIdentifier});
  if (HasFatalFailure()) return;
  addGroup("Gone", {"no-such-student"});
  if (HasFatalFailure()) return;
  EXPECT_EQ(storedWidthOf(*descriptorOf({1, 0})), width(LVMGroupImageGenerator::twoImagesSize()));
  EXPECT_GT(storedWidthOf(*descriptorOf({3})), 0u) << "the face itself";
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(manager->imageFaultManager()->inProgressGenerationCount(), 0u);
  EXPECT_FALSE(cache.containsImageForDescriptor(*mxk_shareTargetDescriptorForActiveImageIdentifiers({})));
}

TEST_F(LVMShareTargetRoadTest, AMemberIsFoundByItsStudent) {
  startClass();
  if (HasFatalFailure()) return;
  auto manager = LVMShareTargetManager::initWithClassSessionController(controller);
  for (std::size_t device = 0; device < students.size(); ++device) {
    auto member = manager->classMemberForStudentIdentifier(students[device].studentIdentifier);
    ASSERT_TRUE(member) << device;
    EXPECT_EQ(member->studentIdentifier(), students[device].studentIdentifier);
    EXPECT_EQ(member->givenName(), std::optional<std::string>(kNames[device][0]));
  }
  EXPECT_EQ(manager->classMemberForStudentIdentifier("no-such-student"), nullptr);
  EXPECT_EQ(manager->classMemberForStudentIdentifier(""), nullptr);
}
