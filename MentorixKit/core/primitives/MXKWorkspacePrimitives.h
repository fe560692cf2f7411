#pragma once
// The desktop workspace: opening and revealing URLs, and the applications
// that handle them.

#include <functional>
#include <optional>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFURL.h"

class MXKWorkspacePrimitives {
 public:
  virtual ~MXKWorkspacePrimitives() = default;
  // The completion gets an error, or nothing on success.
  virtual void openURLCompletion(const PFURL& url, std::function<void(PFErrorRef)> completion) = 0;
  // Opens with that application; a workspace that cannot fails the open
  // (this default: not supported).
  virtual void openURLWithApplicationURLCompletion(const PFURL& url, const PFURL& applicationURL,
                                                   std::function<void(PFErrorRef)> completion);
  virtual void revealURLInFilescope(const PFURL& url) = 0;
  virtual std::vector<PFURL> URLsOfApplicationsHandlingURL(const PFURL& url) = 0;
  virtual std::optional<PFURL> URLOfDefaultApplicationForURL(const PFURL& url) = 0;
  virtual bool supportsRevealingArbitraryFileURLsInFilescope() = 0;
  virtual bool supportsObtainingApplicationHandlingURL() = 0;
};
