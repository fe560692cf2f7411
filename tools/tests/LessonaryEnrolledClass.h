#pragma once
// A class as the daemon of the test's home will find it: a course with a
// teacher identity and `count` students ("Student 1"...) whose device
// certificates it trusts, and the devices' homes (device-001... in `studentsFolder`, where
// lessonary-students keeps them) enrolled in it. Written straight into the
// home's catalog and keychain, before the daemon starts. The course's
// identifier; failures are test failures.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFPath.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"

inline FWFControlGroupIdentifierRef lessonary_prepareEnrolledClass(const std::string& name,
                                                                   const std::string& studentsFolder,
                                                                   std::size_t count) {
  auto controller = std::make_shared<MXKCourseCatalogController>(
      std::make_shared<MXKFileBackedObjectStore>(*mxk_courseCatalogDirectoryURL()));
  auto course =
      std::make_shared<MXKCourse>(controller->nextAvailableCourseIdentifier(), controller->newCourseLoggingPrefix());
  const auto identifier = course->courseIdentifier();
  const std::string suffix = "/" + identifier->stringValue();
  std::vector<std::string> students;
  for (std::size_t index = 0; index < count; ++index) students.push_back(PFFormat("student-%zu", index + 1) + suffix);
  course->setCourseName(name);
  course->setStudentIdentifiers(students);
  course->setPrivateIdentity(
      MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier(controller->mentorixIdentifier().value_or("")));
  controller->upsertCourse(course);
  auto teacher = controller->credentialAccessSessionForCourseWithIdentifier(identifier)->mentorixActiveIdentity();
  EXPECT_NE(teacher, nullptr);
  if (!teacher) return identifier;
  auto keychain = LSKKeychainProvider::sharedProvider().keychain();
  for (std::size_t index = 0; index < count; ++index) {
    LSKSimulatedDevice::Configuration configuration;
    configuration.profile = LSKSimulatedDeviceProfile::profileForIndex(index);
    auto device = LSKSimulatedDevice::deviceWithHome(
        PFPathByAppendingComponent(studentsFolder, PFFormat("device-%03zu", index + 1)), configuration);
    EXPECT_TRUE(device.ok());
    if (!device.ok()) return identifier;
    auto record = std::make_shared<MXKStudent>(students[index]);
    record->setDisplayName(PFFormat("Student %zu", index + 1));
    controller->upsertStudent(record);
    EXPECT_TRUE(device.value()->enrollInCourse(identifier, students[index], {teacher->certificate()->dataRepresentation()}));
    auto persistentID =
        keychain->addCertificateToAccessGroup(*device.value()->identity()->certificate(), "com.vorel.lessonary");
    EXPECT_TRUE(persistentID.has_value());
    if (persistentID)
      controller->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(*persistentID,
                                                                                                 students[index], identifier);
  }
  return identifier;
}
