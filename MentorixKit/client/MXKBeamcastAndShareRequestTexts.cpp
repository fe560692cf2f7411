// The texts of casting one device's screen (a route request goes to one
// device), of a share batch (asked of the share request itself) and of
// following a share on one member.

#include "MentorixKit/apps_sharing/MXKShareRequestLocalization.h"
#include "MentorixKit/client/MXKRequestTextFamilies.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"
#include "platform/lessonarykit/requests/LSKShareRequest.h"

// The keys are the literals that the classes below look up, so a text changed in one place has to
// be changed in the other too. The route texts reach the lookup through the parameters of
// forSingle, not as literals at the call.
PF_LOCALIZED_TABLE("Localizable", {
    {"Beamcasting device…", "Beamcasting device…"},
    {"Beamcasting Slatex…", "Beamcasting Slatex…"},
    {"Beamcasting Deskon…", "Beamcasting Deskon…"},
    {"Device is Beamcasting", "Device is Beamcasting"},
    {"Slatex is Beamcasting", "Slatex is Beamcasting"},
    {"Deskon is Beamcasting", "Deskon is Beamcasting"},
    {"Device failed to Beamcast", "Device failed to Beamcast"},
    {"Slatex failed to Beamcast", "Slatex failed to Beamcast"},
    {"Deskon failed to Beamcast", "Deskon failed to Beamcast"},
    {"Incorrect Beamcast password", "Incorrect Beamcast password"},
    {"Beamcast password required", "Beamcast password required"},
    {"Unable to open item", "Unable to open item"},
});

namespace {
using mxk_request_texts::kLocalizable;

// Overrides the single-request texts and leaves the batch ones to the base class, since the
// wording names one device by its platform.
class MXKBeamcastRouteRequestTexts : public MXKRequestTexts {
 public:
  std::string progress(const KXTTaskRequest&, Options options) const override {
    return forSingle(options, "Beamcasting device…", "Beamcasting Slatex…", "Beamcasting Deskon…");
  }
  std::string success(const KXTTaskRequest&, Options options) const override {
    return forSingle(options, "Device is Beamcasting", "Slatex is Beamcasting", "Deskon is Beamcasting");
  }
  std::string failure(const KXTTaskRequest&, Options options) const override {
    return forSingle(options, "Device failed to Beamcast", "Slatex failed to Beamcast", "Deskon failed to Beamcast");
  }
  // The two password errors get a short text of their own; anything else, a null error included,
  // goes to the base class.
  std::string errorText(const KXTTaskRequest& request, const PFErrorRef& error) const override {
    if (error && error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorIncorrectBeamcastPassword))
      return PFLocalizedString("Incorrect Beamcast password", kLocalizable);
    if (error && error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorBeamcastPasswordRequired))
      return PFLocalizedString("Beamcast password required", kLocalizable);
    return MXKRequestTexts::errorText(request, error);
  }

 private:
  // Picks one of three keys by platform and localises it once. A value that is neither Deskon nor
  // Slatex falls to the general "device" wording, so a request with no known platform still reads
  // properly.
  static std::string forSingle(Options options, const char* device, const char* slatex, const char* deskon) {
    PF_ASSERT(options <= MXKActionTargetPlatformOptionDeskon, "Only a single platform should be possible");
    return PFLocalizedString(options == MXKActionTargetPlatformOptionDeskon   ? deskon
                             : options == MXKActionTargetPlatformOptionSlatex ? slatex
                                                                              : device,
                             kLocalizable);
  }
};

// The share's own texts: "Sharing 3 items…" while it runs, then the counts
// of the batch's devices.
class MXKShareBatchRequestTexts : public MXKRequestTexts {
 public:
  // The request arrives as its base type, so the cast decides: a share describes itself with its
  // items and the batch, and any other request gets the general batch text instead of failing.
  std::string batchProgress(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                            Options options) const override {
    if (auto* share = dynamic_cast<const LSKShareRequest*>(&request))
      return mxk_localizedProgressDescriptionForBatchOperation(*share, batch, options);
    return MXKRequestTexts::batchProgress(request, batch, options);
  }
  // Works like batchProgress, but asks the share for the text of a batch that succeeded.
  std::string batchSuccess(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                           Options options) const override {
    if (auto* share = dynamic_cast<const LSKShareRequest*>(&request))
      return mxk_localizedSuccessDescriptionForBatchOperation(*share, batch, options);
    return MXKRequestTexts::batchSuccess(request, batch, options);
  }
  // The batch is handed on whole, so the share's own function can read from it how the devices
  // fared.
  std::string batchFailure(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                           Options options) const override {
    if (auto* share = dynamic_cast<const LSKShareRequest*>(&request))
      return mxk_localizedFailureDescriptionForBatchOperation(*share, batch, options);
    return MXKRequestTexts::batchFailure(request, batch, options);
  }
  std::string errorText(const KXTTaskRequest& request, const PFErrorRef& error) const override {
    // A share that lost track of its items says so; any other error reads as
    // for every request ("Offline", "Canceled", its own description).
    auto* share = dynamic_cast<const LSKShareRequest*>(&request);
    // The null checks come before the error is read; a null error or a request of another type
    // ends in the base class text below.
    if (share && error && error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorMissingItem))
      return mxk_localizedErrorDescriptionWithError(*share, error);
    return MXKRequestTexts::errorText(request, error);
  }
};

// Only the error texts differ for following a share; progress, success and the batch texts are
// inherited.
class MXKTrackShareRequestTexts : public MXKRequestTexts {
 public:
  std::string errorText(const KXTTaskRequest& request, const PFErrorRef& error) const override {
    if (error && error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorUnableToOpenURL)) {
      // A link that would not open reads just as it does for a request to open a URL. The blank
      // request exists to select that wording, carries no URL and ends with this block.
      LSKOpenURLRequest navigate;
      return mxk_localizedErrorDescriptionWithError(navigate, error);
    }
    // The domain is compared along with the code, because the same number in another domain would
    // mean another error.
    if (error && error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorDeclinedByDevice))
      return PFLocalizedString("Declined", kLocalizable);
    if (error && error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorUnableToOpenItem))
      return PFLocalizedString("Unable to open item", kLocalizable);
    return MXKRequestTexts::errorText(request, error);
  }
};
}  // namespace

// The keys are class names as text, so the compiler ties none of them to a request class: renaming
// a class needs the same change here. The text classes above add no fields, so one instance of
// each can serve many requests.
MXKRequestTextsByClassName mxk_beamcastAndShareRequestTexts() {
  return {
      {"LSKSetBeamcastRouteRequest", std::make_shared<MXKBeamcastRouteRequestTexts>()},
      {"LSKShareRequest", std::make_shared<MXKShareBatchRequestTexts>()},
      {"MXKTrackShareRequest", std::make_shared<MXKTrackShareRequestTexts>()},
  };
}
