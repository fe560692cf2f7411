#pragma once
// A course of a catalog as a class under test needs it: named, with a fresh
// teacher identity and its students, each "<base identifier>/<course
// identifier>" as a course's students are. Plain function, no test
// framework.

#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"

class MXKCourseCatalogController;

// Upserts the course into `controller` and answers its identifier; the
// students' identifiers are the bases with the course's suffix.
FWFControlGroupIdentifierRef mxk_addCourseWithTeacherIdentity(MXKCourseCatalogController& controller,
                                                              const std::string& name,
                                                              const std::vector<std::string>& studentBaseIdentifiers);

// A class as a daemon of this home finds it when it starts, for tests and
// benchmarks that run the daemon as a program: the course (teacher identity,
// students "student-1"... shown as "Student 1"...) written into the home's
// catalog and keychain, and `count` simulated devices whose homes are
// "device-001"... in `studentsFolder` (where lessonary-students keeps them),
// enrolled in it and trusted by it. The course's identifier, or none when a
// step failed.
FWFControlGroupIdentifierRef mxk_writeEnrolledClass(const std::string& name, const std::string& studentsFolder,
                                                    std::size_t count);

// `count` simulated devices that belong to no class yet, their homes
// "device-001"... in `studentsFolder` as lessonary-students keeps them: the
// devices of a classroom switched on before the teacher invites them, so a
// benchmark of the invitation does not time the devices' own first start.
// False when a home could not be written.
bool mxk_writeSimulatedDeviceHomes(const std::string& studentsFolder, std::size_t count);
