// Student pictures through this process's daemon: a class of two simulated
// devices (one over local-network TLS, one through the relay) whose users
// have pictures. Once paired, each picture is in the catalog record and in
// the "StudentImages" folder the app reads through the student image store;
// a new picture replaces it, a device reporting none clears it, and bytes
// that are no picture are not kept.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/storage/MXKStudentImageStore.h"
#include "MentorixKit/testing/MXKDaemonClassRoad.h"
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"

namespace {

[[maybe_unused]] const bool kStudentImagesRoadDaemonConfigured = mxk_configureTestDaemon();

class StudentImagesRoadTest : public MXKDaemonClassRoad {
 protected:
  void startClass() {
    ClassPlan plan;
    plan.folder = "student-images-road";
    plan.courseName = "Art";
    plan.devices = devicesOfProfiles(2);
    plan.devices[1].overRelay = true;
    plan.trustRelayDevices = true;
    plan.studentRecord = [](const std::string& identifier, std::size_t) { return std::make_shared<MXKStudent>(identifier); };
    enrollClass(plan);
    ASSERT_FALSE(HasFatalFailure());
    activateClassThroughApp();
    ASSERT_FALSE(HasFatalFailure());
    joinClass();
  }
  std::optional<std::string> imageIdentifierOf(const MXKClassRoadStudent& student) const {
    auto record = daemon->courseCatalogController()->studentWithIdentifier(student.studentIdentifier);
    return record ? record->imageIdentifier() : std::nullopt;
  }
  // What another process (the app) finds in the shared folder.
  static std::optional<PFData> onDisk(const std::string& imageIdentifier) {
    return MXKStudentImageStore().fetchStoredImageDataWithIdentifier(imageIdentifier);
  }
  bool hasPictureOfDevice(const MXKClassRoadStudent& student) const {
    const auto& state = student.device->state();
    return imageIdentifierOf(student) == state.userImageIdentifier() &&
           MXKStudentImageStore::sharedStore()->fetchStoredImageDataWithIdentifier(state.userImageIdentifier()) ==
               state.userImageData();
  }
};

TEST_F(StudentImagesRoadTest, PairedDevicesPicturesAreKeptReplacedAndCleared) {
  startClass();
  ASSERT_FALSE(HasFatalFailure());
  for (const auto& student : students) {
    ASSERT_FALSE(student.device->state().userImageData().empty());
    EXPECT_TRUE(waitFor([&] { return hasPictureOfDevice(student); })) << student.studentIdentifier;
    EXPECT_EQ(onDisk(student.device->state().userImageIdentifier()), student.device->state().userImageData());
  }

  // A new picture: kept under its new identifier.
  auto& ann = students[0];
  const std::string first = ann.device->state().userImageIdentifier();
  PFData second = ann.device->state().userImageData();
  second.push_back(0x42);
  ann.device->state().setUserPicture(second);
  ASSERT_NE(ann.device->state().userImageIdentifier(), first);
  EXPECT_TRUE(waitFor([&] { return hasPictureOfDevice(ann); }));
  EXPECT_EQ(onDisk(ann.device->state().userImageIdentifier()), second);

  // Bytes that are no picture, or too many, are not kept; the next good
  // picture is (the device answers in order on its one connection).
  struct Refused {
    const char* what;
    PFData bytes;
  };
  PFData tooLarge = second;
  tooLarge.resize(MXKStudentImageStore::kMaximumDeviceImageBytes + 1);
  for (const auto& refused : {Refused{"text", PFData{'h', 'e', 'l', 'l', 'o', '!', '!', '!', '!', '!'}},
                              Refused{"over the size limit", tooLarge}}) {
    SCOPED_TRACE(refused.what);
    const auto fetches = ann.device->state().userImageFetchCount();
    ann.device->state().setUserPicture(refused.bytes);
    const std::string offered = ann.device->state().userImageIdentifier();
    ASSERT_TRUE(waitFor([&] { return ann.device->state().userImageFetchCount() > fetches; }));
    second.push_back(0x43);
    ann.device->state().setUserPicture(second);
    EXPECT_TRUE(waitFor([&] { return hasPictureOfDevice(ann); }));
    EXPECT_EQ(onDisk(offered), std::nullopt);
  }

  // The device reports no picture: the student has none, nor has the folder.
  const std::string kept = ann.device->state().userImageIdentifier();
  ann.device->state().setUserPicture({});
  EXPECT_TRUE(waitFor([&] { return !imageIdentifierOf(ann); }));
  EXPECT_EQ(MXKStudentImageStore::sharedStore()->fetchStoredImageDataWithIdentifier(kept), std::nullopt);
  EXPECT_EQ(onDisk(kept), std::nullopt);
  // The other student's picture is untouched.
  EXPECT_TRUE(hasPictureOfDevice(students[1]));
}

}  // namespace
