#pragma once
// Asks a student device what the student allows the teacher.

#include "platform/kestrix/KXTTaskRequest.h"

class LSKFetchCoursePermissionsRequest : public KXTTaskRequest {
 public:
  LSKFetchCoursePermissionsRequest() = default;
  explicit LSKFetchCoursePermissionsRequest(PFCoder& coder) : KXTTaskRequest(coder) {}

  std::string whitelistedClassForResultObject() const override { return "LSKFetchCoursePermissionsResultObject"; }
};
