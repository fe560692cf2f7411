#pragma once
// Asks a student device what the student allows the teacher.

#include "platform/kestrix/KXTTaskRequest.h"

class LSKFetchCoursePermissionsRequest : public KXTTaskRequest {
 public:
  LSKFetchCoursePermissionsRequest() = default;
  explicit LSKFetchCoursePermissionsRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  // Out of line: it anchors the class (and its registration) in the library.
  void encodeWithCoder(PFCoder& coder) const override;

  std::string whitelistedClassForResultObject() const override { return "LSKFetchCoursePermissionsResultObject"; }
};
