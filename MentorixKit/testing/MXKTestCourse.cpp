/*
 * Builds catalog courses and simulated device homes for tests. mxk_writeEnrolledClass opens the
 * home's own catalog, adds a course through mxk_addCourseWithTeacherIdentity, then makes, records
 * and enrols one device per student. mxk_writeSimulatedDeviceHomes makes only the homes, using the
 * same helper, so folder names and profiles agree between the two.
 */
#include "MentorixKit/testing/MXKTestCourse.h"

#include <memory>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/testing/MXKClassRoadStudent.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFPath.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"

FWFControlGroupIdentifierRef mxk_addCourseWithTeacherIdentity(MXKCourseCatalogController& controller,
                                                              const std::string& name,
                                                              const std::vector<std::string>& studentBaseIdentifiers) {
  auto course =
      std::make_shared<MXKCourse>(controller.nextAvailableCourseIdentifier(), controller.newCourseLoggingPrefix());
  const auto identifier = course->courseIdentifier();
  std::vector<std::string> students;
  students.reserve(studentBaseIdentifiers.size());
  // The course identifier has to be known first, as it is part of each student's: base "student-1"
  // in a course "C" becomes "student-1/C".
  for (const auto& base : studentBaseIdentifiers) students.push_back(base + "/" + identifier->stringValue());
  course->setCourseName(name);
  course->setStudentIdentifiers(students);
  course->setPrivateIdentity(
      MXKPrivateIdentity::freshPrivateIdentityWithMentorixIdentifier(controller.mentorixIdentifier().value_or("")));
  // Upserted last, once name, students and identity are all set, so the catalog receives a
  // complete course.
  controller.upsertCourse(course);
  return identifier;
}

namespace {
// The device numbered `index` (from 0) as lessonary-students makes it.
auto simulatedDeviceWithHomeIn(const std::string& studentsFolder, std::size_t index) {
  LSKSimulatedDevice::Configuration configuration;
  configuration.profile = LSKSimulatedDeviceProfile::profileForIndex(index);
  // The profile counts from 0 but the folder from 1, padded to at least three digits: index 0
  // gives "device-001", index 999 gives "device-1000".
  return LSKSimulatedDevice::deviceWithHome(
      PFPathByAppendingComponent(studentsFolder, PFFormat("device-%03zu", index + 1)), configuration);
}
}  // namespace

// Gives null at the first step that fails and undoes nothing: the course and the students handled
// before it stay written. A count of 0 gives a course without students.
FWFControlGroupIdentifierRef mxk_writeEnrolledClass(const std::string& name, const std::string& studentsFolder,
                                                    std::size_t count) {
  auto directory = mxk_courseCatalogDirectoryURL();
  if (!directory) return nullptr;
  auto controller = std::make_shared<MXKCourseCatalogController>(std::make_shared<MXKFileBackedObjectStore>(*directory));
  std::vector<std::string> bases;
  for (std::size_t index = 0; index < count; ++index) bases.push_back(PFFormat("student-%zu", index + 1));
  const auto identifier = mxk_addCourseWithTeacherIdentity(*controller, name, bases);
  for (std::size_t index = 0; index < count; ++index) {
    auto device = simulatedDeviceWithHomeIn(studentsFolder, index);
    if (!device.ok()) return nullptr;
    // Must be spelled exactly as mxk_addCourseWithTeacherIdentity spelled it, or the record and
    // the enrolment would name a student the course does not list.
    const std::string student = bases[index] + "/" + identifier->stringValue();
    auto record = std::make_shared<MXKStudent>(student);
    record->setDisplayName(PFFormat("Student %zu", index + 1));
    controller->upsertStudent(record);
    if (!mxk_enrollSimulatedDevice(*controller, identifier, *device.value(), student)) return nullptr;
  }
  return identifier;
}

bool mxk_writeSimulatedDeviceHomes(const std::string& studentsFolder, std::size_t count) {
  for (std::size_t index = 0; index < count; ++index) {
    // Stops at the first failure; homes made before it remain on disk.
    if (!simulatedDeviceWithHomeIn(studentsFolder, index).ok()) return false;
  }
  return true;
}
