#pragma once
// Asks the teacher daemon for the places a share can go (the class and its
// groups); the answers arrive as task notifications while the request runs.

#include "platform/kestrix/KXTTaskRequest.h"

class LSKBrowseForShareTargetsRequest : public KXTTaskRequest {
 public:
  LSKBrowseForShareTargetsRequest() = default;
  explicit LSKBrowseForShareTargetsRequest(PFCoder& coder);

  void encodeWithCoder(PFCoder& coder) const override;
};
