#pragma once
// A workspace that opens nothing, reveals nothing and knows no applications.

#include "MentorixKit/core/primitives/MXKWorkspacePrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpWorkspacePrimitives : public PFObject, public MXKWorkspacePrimitives {
 public:
  // Calls the completion at once with the "unsupported" error (112).
  void openURLCompletion(const PFURL& url, std::function<void(PFErrorRef)> completion) override;
  void revealURLInFilescope(const PFURL&) override {}
  std::vector<PFURL> URLsOfApplicationsHandlingURL(const PFURL&) override { return {}; }
  std::optional<PFURL> URLOfDefaultApplicationForURL(const PFURL&) override { return std::nullopt; }
  bool supportsRevealingArbitraryFileURLsInFilescope() override { return false; }
  bool supportsObtainingApplicationHandlingURL() override { return false; }
};
