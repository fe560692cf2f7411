/*
 * Installs raster drawing primitives for the model library and builds students and class members
 * directly in memory. A test calls lvmSetUpDrawing before anything has to draw, makes a member
 * from an identifier and two names, then passes it to lvmBringOnline when it needs a device. The
 * member is changed in place rather than replaced.
 */
#pragma once
// What the member tests share: the model library set up to draw for real,
// and students of a class.

#include <memory>
#include <string>

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/drawing/MXKRasterUIPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/values/MXKDevice.h"

inline void lvmSetUpDrawing() {
  // Only the raster UI primitives are supplied. The remaining slots are null, so a test that needs
  // one of them must do its own setup.
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(std::make_shared<MXKRasterUIPrimitives>(), nullptr,
                                                                   nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                   nullptr, nullptr, nullptr, nullptr));
}

inline std::shared_ptr<MXKStudent> lvmStudent(const std::string& identifier, const std::string& given,
                                              const std::string& family) {
  auto student = std::make_shared<MXKStudent>(identifier);
  student->setGivenName(given);
  student->setFamilyName(family);
  return student;
}

inline std::shared_ptr<MXKClassMember> lvmMember(const std::string& identifier, const std::string& given,
                                                 const std::string& family) {
  auto member = MXKClassMember::initWithStudentIdentifier(identifier);
  member->updateWithStudent(*lvmStudent(identifier, given, family));
  return member;
}

inline void lvmBringOnline(MXKClassMember& member) {
  // Derived from the student's identifier, so "s1" gets "device-s1" and two different students do
  // not end up with one device.
  const std::string device = "device-" + member.studentIdentifier();
  member.setStudentDevicePairIdentifier(
      std::make_shared<MXKStudentDevicePairIdentifier>(member.studentIdentifier(), device));
  auto report = std::make_shared<MXKDevice>(device);
  report->setPlatform(1);
  report->setLockState(1);
  report->setScreenState(1);
  member.updateWithDevice(report);
}
