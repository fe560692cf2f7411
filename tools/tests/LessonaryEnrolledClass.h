#pragma once
// A class as the daemon of the test's home will find it: a course with a
// teacher identity and `count` students ("Student 1"...) whose device
// certificates it trusts, and the devices' homes (device-001... in
// `studentsFolder`, where lessonary-students keeps them) enrolled in it.
// Written straight into the home's catalog and keychain, before the daemon
// starts. The course's identifier; failures are test failures.

#include <gtest/gtest.h>

#include <string>

#include "MentorixKit/testing/MXKTestCourse.h"

inline FWFControlGroupIdentifierRef lessonary_prepareEnrolledClass(const std::string& name,
                                                                   const std::string& studentsFolder,
                                                                   std::size_t count) {
  auto identifier = mxk_writeEnrolledClass(name, studentsFolder, count);
  EXPECT_NE(identifier, nullptr) << "the class could not be written into the home";
  return identifier;
}
