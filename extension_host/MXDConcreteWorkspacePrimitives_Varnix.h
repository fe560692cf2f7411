#pragma once
// The desktop workspace on Linux. URLs open through the desktop's opener
// (http, https, file and mailto only: anything else could start an arbitrary
// handler and is refused); a file is revealed through the desktop file
// manager's service on the session bus, or, where there is none, by opening
// its folder; the applications for a URL come from the desktop's application
// registry (desktop entries and the MIME associations, read through GIO).

#include "MentorixKit/core/primitives/MXKWorkspacePrimitives.h"
#include "extension_host/MXDDesktopOpener.h"
#include "platform/foundation/PFObject.h"

class MXDConcreteWorkspacePrimitives_Varnix : public PFObject, public MXKWorkspacePrimitives {
 public:
  MXDConcreteWorkspacePrimitives_Varnix() : MXDConcreteWorkspacePrimitives_Varnix(MXDDesktopOpener::defaultCommand()) {}
  // A given opener command (tests).
  explicit MXDConcreteWorkspacePrimitives_Varnix(MXDDesktopOpener::Command opener) : opener_(std::move(opener)) {}

  // The opener runs on a thread of its own; the completion is called on the
  // main queue, never within this call, with nothing on success, or with
  // the error (PFCocoaErrorDomain 262 for a refused scheme).
  void openURLCompletion(const PFURL& url, std::function<void(PFErrorRef)> completion) override;
  // Starts the application of a desktop-entry file URL with the URL (GIO
  // starts its program directly from the entry, never through a shell); the
  // completion as for openURLCompletion. The caller checks that the
  // application handles the URL.
  void openURLWithApplicationURLCompletion(const PFURL& url, const PFURL& applicationURL,
                                           std::function<void(PFErrorRef)> completion) override;
  // File URLs only; others are logged and ignored.
  void revealURLInFilescope(const PFURL& url) override;
  // Desktop-entry file URLs, every application that declares the URL's type
  // (a file's content type, or the scheme handler); empty when none does.
  std::vector<PFURL> URLsOfApplicationsHandlingURL(const PFURL& url) override;
  std::optional<PFURL> URLOfDefaultApplicationForURL(const PFURL& url) override;
  bool supportsRevealingArbitraryFileURLsInFilescope() override { return true; }
  bool supportsObtainingApplicationHandlingURL() override { return true; }

  static bool isOpenableScheme(const std::string& scheme);

 private:
  MXDDesktopOpener::Command opener_;
};
