#pragma once
// Asks the teacher daemon for its courses, in the class-management form.

#include <string>

#include "platform/kestrix/KXTTaskRequest.h"

class LSKFetchCoursesRequest : public KXTTaskRequest {
 public:
  LSKFetchCoursesRequest() = default;
  explicit LSKFetchCoursesRequest(PFCoder& coder);

  std::string whitelistedClassForResultObject() const override { return "LSKFetchCoursesResultObject"; }
  void encodeWithCoder(PFCoder& coder) const override;
};
