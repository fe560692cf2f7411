#pragma once
// The request of the commands that take "<course-identifier>
// <student-identifier> [student-identifier...]".

#include <memory>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/lessonarykit/tool/LSKToolArguments.h"

// A Request for the course and students named, or nothing without a course
// identifier that parses or without a student.
template <class Request>
std::shared_ptr<Request> mxk_courseStudentsRequest(const LSKToolArgumentList& arguments) {
  if (arguments.size() < 2) return nullptr;
  auto courseIdentifier = FWFControlGroupIdentifier::initWithString(arguments.front());
  if (!courseIdentifier) return nullptr;
  auto request = std::make_shared<Request>();
  request->setCourseIdentifier(courseIdentifier);
  request->setStudentIdentifiers(LSKToolArgumentList(arguments.begin() + 1, arguments.end()));
  return request;
}
