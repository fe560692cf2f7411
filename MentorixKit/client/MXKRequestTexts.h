#pragma once
// The texts a progress sheet shows for a teacher action: a line for the
// whole batch while it runs ("Locking Slatexes…"), one when it ends
// ("Locked 3 Slatexes", "Failed to lock 1 Slatex"), and a short reason
// beside each member that failed ("Offline"). Every task request answers
// them: a request class with texts of its own has an MXKRequestTexts
// registered under its class name, and a request takes the texts of the
// nearest class of its chain that has some, else the base texts below.
// Texts come from the tables "Localizable" and "Plural"; counts follow the
// locale's plural rules. Main thread; no state.
//
// Callers: for a batch, ask the batch's representative request
// (mxk_remoteRequest of the batch) for the batch texts; for one task, its
// request for the options-only texts; for one member's failure, the
// unwrapped request's two-argument error text of the effective error
// (mxk_effectiveErrorForErrorForClassMember) with the member's own options.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskRequest.h"

// Which device platforms a batch targets: the union of each member's.
using MXKActionTargetPlatformOptions = std::uint64_t;
inline constexpr MXKActionTargetPlatformOptions MXKActionTargetPlatformOptionSlatex = 1;
inline constexpr MXKActionTargetPlatformOptions MXKActionTargetPlatformOptionDeskon = 2;
// Device platform 1 gives 1, 2 gives 2, any other 0.
MXKActionTargetPlatformOptions MXKActionTargetPlatformOptionsFromLSKDevicePlatform(std::int64_t platform);

// The error domain the student devices' system uses when an app fails to
// launch: code 4 means the app is not installed, any other that it could
// not be opened.
inline constexpr const char* MXKApplicationLaunchErrorDomain = "LSKApplicationLaunchErrorDomain";

class MXKRequestTexts {
 public:
  using Options = MXKActionTargetPlatformOptions;
  virtual ~MXKRequestTexts() = default;

  // The base texts: "Performing Action…", "Action Succeeded", "Action
  // Failed", "Action Succeeded With Issues".
  virtual std::string progress(const KXTTaskRequest& request, Options options) const;
  virtual std::string success(const KXTTaskRequest& request, Options options) const;
  virtual std::string failure(const KXTTaskRequest& request, Options options) const;
  virtual std::string warning(const KXTTaskRequest& request, Options options, std::uint64_t warningCount) const;
  // The base batch texts are the options-only ones.
  virtual std::string batchProgress(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                                    Options options) const;
  virtual std::string batchSuccess(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                                   Options options) const;
  virtual std::string batchFailure(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                                   Options options) const;
  virtual std::string batchWarning(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                                   Options options, std::uint64_t warningCount) const;
  // The base error text names the common failures ("Offline", "Canceled"...)
  // and shows any other error's own localized description.
  virtual std::string errorText(const KXTTaskRequest& request, const PFErrorRef& error) const;
  // The base gives the one-argument text.
  virtual std::string errorTextForOptions(const KXTTaskRequest& request, const PFErrorRef& error,
                                          Options memberOptions) const;

  // The base error text of any request.
  static std::string baseErrorText(const PFErrorRef& error);

  // The texts of `request`'s class (the nearest registered class of its chain).
  static const MXKRequestTexts& textsForRequest(const KXTTaskRequest& request);
  // Gives requests of `className` and its subclasses these texts; a later
  // registration for the same class replaces the earlier one. Main thread.
  static void registerTextsForRequestClass(const std::string& className, std::shared_ptr<const MXKRequestTexts> texts);
};

// The text operations every task request answers, through its class's texts.
std::string mxk_localizedProgressDescriptionForPlatformOptions(const KXTTaskRequest& request,
                                                               MXKActionTargetPlatformOptions options);
std::string mxk_localizedSuccessDescriptionForPlatformOptions(const KXTTaskRequest& request,
                                                              MXKActionTargetPlatformOptions options);
std::string mxk_localizedFailureDescriptionForPlatformOptions(const KXTTaskRequest& request,
                                                              MXKActionTargetPlatformOptions options);
std::string mxk_localizedWarningDescriptionForPlatformOptionsWarningCount(const KXTTaskRequest& request,
                                                                          MXKActionTargetPlatformOptions options,
                                                                          std::uint64_t warningCount);
std::string mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(const KXTTaskRequest& request,
                                                                             const KXTBatchRemoteTaskOperation& batch,
                                                                             MXKActionTargetPlatformOptions options);
std::string mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(const KXTTaskRequest& request,
                                                                            const KXTBatchRemoteTaskOperation& batch,
                                                                            MXKActionTargetPlatformOptions options);
std::string mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(const KXTTaskRequest& request,
                                                                            const KXTBatchRemoteTaskOperation& batch,
                                                                            MXKActionTargetPlatformOptions options);
std::string mxk_localizedWarningDescriptionForBatchOperationPlatformOptionsWarningCount(
    const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch, MXKActionTargetPlatformOptions options,
    std::uint64_t warningCount);
std::string mxk_localizedErrorDescriptionWithError(const KXTTaskRequest& request, const PFErrorRef& error);
std::string mxk_localizedErrorDescriptionWithErrorPlatformOptions(const KXTTaskRequest& request,
                                                                  const PFErrorRef& error,
                                                                  MXKActionTargetPlatformOptions memberOptions);
