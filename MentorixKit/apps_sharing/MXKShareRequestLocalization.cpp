/*
 * Builds the user-visible texts for a share batch: running, succeeded, failed, and the text of a
 * single error. The three batch texts share one path: a key is picked, by platform where the
 * wording differs, then looked up in its plural form for the count and formatted with that same
 * count. Nothing is stored between calls, so each result reflects the request or batch as it
 * stands at that moment.
 */
#include "MentorixKit/apps_sharing/MXKShareRequestLocalization.h"

#include <algorithm>

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKShareRequest.h"

// Each key doubles as its English text, so a key changed here must change identically where it is
// passed below.
PF_LOCALIZED_TABLE("Localizable", {{"Sharing %ld items…", "Sharing %ld items…"},
                   {"Shared to %ld Slatexes…", "Shared to %ld Slatexes…"},
                   {"Shared to %ld Deskons…", "Shared to %ld Deskons…"},
                   {"Shared to %ld devices…", "Shared to %ld devices…"},
                   {"Sharing to %ld Slatexes failed", "Sharing to %ld Slatexes failed"},
                   {"Sharing to %ld Deskons failed", "Sharing to %ld Deskons failed"},
                   {"Sharing to %ld devices failed", "Sharing to %ld devices failed"},
                   {"An internal error occurred", "An internal error occurred"}});

namespace {
// The count is used twice: as a double to choose the plural form, and as a long because the keys'
// placeholder is %ld.
std::string shareText(const char* key, std::size_t count) {
  return PFFormat(PFLocalizedPluralString(key, static_cast<double>(count)), static_cast<long>(count));
}
// Compares the whole value rather than testing bits, so 0 and 3 both give the general "devices"
// wording.
const char* byPlatform(std::uint64_t options, const char* tablets, const char* desktops, const char* any) {
  return options == 1 ? tablets : options == 2 ? desktops : any;
}
}  // namespace

std::string mxk_localizedProgressDescriptionForBatchOperation(const LSKShareRequest& request,
                                                              const KXTBatchRemoteTaskOperation&, std::uint64_t) {
  // A request without a URL list counts as 0 items instead of being dereferenced.
  return shareText("Sharing %ld items…", request.urls() ? request.urls()->size() : 0);
}

std::string mxk_localizedSuccessDescriptionForBatchOperation(const LSKShareRequest&,
                                                             const KXTBatchRemoteTaskOperation& batch,
                                                             std::uint64_t platformOptions) {
  return shareText(byPlatform(platformOptions, "Shared to %ld Slatexes…", "Shared to %ld Deskons…",
                              "Shared to %ld devices…"),
                   batch.remoteTaskOperations().size());
}

std::string mxk_localizedFailureDescriptionForBatchOperation(const LSKShareRequest&,
                                                             const KXTBatchRemoteTaskOperation& batch,
                                                             std::uint64_t platformOptions) {
  const auto& operations = batch.remoteTaskOperations();
  // A task counts once it has finished and carries an error; with five tasks, two failed and one
  // still running, the text says 2.
  const auto failed = static_cast<std::size_t>(
      std::count_if(operations.begin(), operations.end(), [](const auto& op) { return op->isFinished() && op->error(); }));
  return shareText(byPlatform(platformOptions, "Sharing to %ld Slatexes failed", "Sharing to %ld Deskons failed",
                              "Sharing to %ld devices failed"),
                   failed);
}

std::string mxk_localizedErrorDescriptionWithError(const LSKShareRequest&, const PFErrorRef& error) {
  // No error gives an empty string, and the return also guards the dereferences below.
  if (!error) return {};
  if (error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorMissingItem)) return PFLocalizedString("An internal error occurred");
  return error->localizedDescription();
}
