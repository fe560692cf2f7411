#pragma once
// The texts of a share batch in the progress sheet: while it runs, when it
// succeeded and when some devices failed, by the action's target platform
// options (1 only tablets, 2 only desktop computers, anything else both),
// and the text of a share error. Keys of the "Localizable" table.

#include <cstdint>
#include <string>

#include "platform/foundation/PFError.h"

class KXTBatchRemoteTaskOperation;
class LSKShareRequest;

// "Sharing %ld items…" with the share's number of URLs.
std::string mxk_localizedProgressDescriptionForBatchOperation(const LSKShareRequest& request,
                                                              const KXTBatchRemoteTaskOperation& batch,
                                                              std::uint64_t platformOptions = 0);
// "Shared to %ld Slatexes…" / "Deskons…" / "devices…" with the batch's number of tasks.
std::string mxk_localizedSuccessDescriptionForBatchOperation(const LSKShareRequest& request,
                                                             const KXTBatchRemoteTaskOperation& batch,
                                                             std::uint64_t platformOptions);
// "Sharing to %ld Slatexes failed" / ... with the batch's number of failed tasks.
std::string mxk_localizedFailureDescriptionForBatchOperation(const LSKShareRequest& request,
                                                             const KXTBatchRemoteTaskOperation& batch,
                                                             std::uint64_t platformOptions);
// LessonaryKit error 12: "An internal error occurred"; any other error its own text.
std::string mxk_localizedErrorDescriptionWithError(const LSKShareRequest& request, const PFErrorRef& error);
