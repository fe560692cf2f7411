// The texts of the requests counted by student: log out, assign, unassign,
// the password-change prompt, the last-login fetch and the remote invitation.

#include "MentorixKit/classsession/MXKRelayonClassSessionInviteOperation.h"
#include "MentorixKit/client/MXKLocalizedCountFormat.h"
#include "MentorixKit/client/MXKPromptUserToChangePasswordRequest.h"
#include "MentorixKit/client/MXKRequestTextFamilies.h"
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"
#include "MentorixKit/client/MXKUnassignUserRequest.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/lessonarykit/requests/LSKAssignUserRequest.h"
#include "platform/lessonarykit/LSKError.h"

// The texts without a number. Each first string is the key used in the classes below and has to
// match it exactly, including the ellipsis character.
PF_LOCALIZED_TABLE("Localizable", {
    {"Assigning student…", "Assigning student…"},
    {"Assigned student", "Assigned student"},
    {"Unassigning student…", "Unassigning student…"},
    {"Prompting student…", "Prompting student…"},
    {"Prompted student", "Prompted student"},
    {"Failed to prompt student", "Failed to prompt student"},
    {"Ringing student…", "Ringing student…"},
    {"Ringing students…", "Ringing students…"},
    {"Declined", "Declined"},
    {"Did not respond", "Did not respond"},
    {"Unreachable", "Unreachable"},
});
// The texts with a number. The count chooses the form and fills %ld: in English 1 gives "Logging
// out 1 student…", while 0 and 5 take the "other" form.
PF_LOCALIZED_PLURALS("Localizable", {
    {"Logging out %ld students…", {{"one", "Logging out %ld student…"}, {"other", "Logging out %ld students…"}}},
    {"Logged out %ld students", {{"one", "Logged out %ld student"}, {"other", "Logged out %ld students"}}},
    {"Failed to log out %ld students",
     {{"one", "Failed to log out %ld student"}, {"other", "Failed to log out %ld students"}}},
    {"Assigned students to %ld Slatexes",
     {{"one", "Assigned students to %ld Slatex"}, {"other", "Assigned students to %ld Slatexes"}}},
    {"Failed to assign %ld students", {{"one", "Failed to assign %ld student"}, {"other", "Failed to assign %ld students"}}},
    {"Unassigned %ld students", {{"one", "Unassigned %ld student"}, {"other", "Unassigned %ld students"}}},
    {"Failed to unassign %ld students",
     {{"one", "Failed to unassign %ld student"}, {"other", "Failed to unassign %ld students"}}},
    {"%ld students connected", {{"one", "%ld student connected"}, {"other", "%ld students connected"}}},
    {"%ld students had issues connecting",
     {{"one", "%ld student had issues connecting"}, {"other", "%ld students had issues connecting"}}},
    {"%ld students failed to connect", {{"one", "%ld student failed to connect"}, {"other", "%ld students failed to connect"}}},
});
// Plural wording that shows no count, used when the number of tasks is anything but one.
PF_LOCALIZED_TABLE("Plural", {
    {"Assigning students…", "Assigning students…"},
    {"Unassigning students…", "Unassigning students…"},
});

namespace {
using mxk_request_texts::kLocalizable;
using mxk_request_texts::kPlural;

// Shared by the failure texts below, so that they count only the failed operations and not the
// whole batch.
std::size_t failedCount(const KXTBatchRemoteTaskOperation& batch) { return mxk_failedRemoteOperations(batch).size(); }

// Progress and success take the size of the whole batch as their number, and failure only the
// failed part. With five operations of which two failed, progress reads "Logging out 5 students…"
// and failure "Failed to log out 2 students".
class MXKLogOutUserRequestTexts : public MXKRequestTexts {
 public:
  std::string batchProgress(const KXTTaskRequest&, const KXTBatchRemoteTaskOperation& batch, Options) const override {
    return MXKLocalizedStringWithCount("Logging out %ld students…", kLocalizable, batch.remoteTaskOperations().size());
  }
  std::string batchSuccess(const KXTTaskRequest&, const KXTBatchRemoteTaskOperation& batch, Options) const override {
    return MXKLocalizedStringWithCount("Logged out %ld students", kLocalizable, batch.remoteTaskOperations().size());
  }
  std::string batchFailure(const KXTTaskRequest&, const KXTBatchRemoteTaskOperation& batch, Options) const override {
    return MXKLocalizedStringWithCount("Failed to log out %ld students", kLocalizable, failedCount(batch));
  }
};

// Progress and success each count in their own way, because a batch can also hold operations that
// are not assignments or that have already failed.
class MXKAssignUserRequestTexts : public MXKRequestTexts {
 public:
  std::string batchProgress(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                            Options) const override {
    // Counts the tasks of this request's class that have no error so far, so the wording can
    // change while the batch runs: of three tasks, once two have failed, the text becomes
    // "Assigning student…". A count of zero takes the plural.
    std::size_t unfailed = 0;
    for (const auto& operation : mxk_tasksForRequestClass(batch, request.className()))
      if (!operation->error()) ++unfailed;
    return unfailed == 1 ? PFLocalizedString("Assigning student…", kLocalizable)
                         : PFLocalizedString("Assigning students…", kPlural);
  }
  std::string batchSuccess(const KXTTaskRequest&, const KXTBatchRemoteTaskOperation& batch, Options) const override {
    std::size_t succeeded = 0;
    for (const auto& operation : batch.remoteTaskOperations()) {
      // Empty entries must be skipped before the operation is dereferenced in the next line.
      if (!operation) continue;
      auto assign = std::dynamic_pointer_cast<LSKAssignUserRequest>(mxk_remoteRequest(*operation));
      // A request of another class makes the cast null and is left out. Success is decided by
      // mxk_isEffectiveSuccessWithOperation, not by a missing error alone. Of four operations, one
      // of another class and one unsuccessful, two are counted: "Assigned students to 2 Slatexes".
      if (assign && mxk_isEffectiveSuccessWithOperation(*assign, *operation)) ++succeeded;
    }
    // A single success has a wording of its own that names the student instead of the device
    // count. Zero successes fall through to the counted text.
    if (succeeded == 1) return PFLocalizedString("Assigned student", kLocalizable);
    return MXKLocalizedStringWithCount("Assigned students to %ld Slatexes", kLocalizable, succeeded);
  }
  std::string batchFailure(const KXTTaskRequest&, const KXTBatchRemoteTaskOperation& batch, Options) const override {
    return MXKLocalizedStringWithCount("Failed to assign %ld students", kLocalizable, failedCount(batch));
  }
};

class MXKUnassignUserRequestTexts : public MXKRequestTexts {
 public:
  std::string batchProgress(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                            Options) const override {
    // Only tasks of the request's own class decide between singular and plural, so other requests
    // in the same batch do not matter. Unlike the assign text, tasks with an error are counted as
    // well; none at all gives the plural.
    return mxk_tasksForRequestClass(batch, request.className()).size() == 1
               ? PFLocalizedString("Unassigning student…", kLocalizable)
               : PFLocalizedString("Unassigning students…", kPlural);
  }
  std::string batchSuccess(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                           Options) const override {
    // The same filtered count as in the progress text, so both speak of the same tasks.
    return MXKLocalizedStringWithCount("Unassigned %ld students", kLocalizable,
                                       mxk_tasksForRequestClass(batch, request.className()).size());
  }
  std::string batchFailure(const KXTTaskRequest&, const KXTBatchRemoteTaskOperation& batch, Options) const override {
    return MXKLocalizedStringWithCount("Failed to unassign %ld students", kLocalizable, failedCount(batch));
  }
};

// These texts exist in the singular only, so each method checks the batch size before it returns
// its text. Prompting several students in one batch would need plural texts first.
class MXKPromptUserToChangePasswordRequestTexts : public MXKRequestTexts {
 public:
  std::string batchProgress(const KXTTaskRequest&, const KXTBatchRemoteTaskOperation& batch, Options) const override {
    checkSingle(batch);
    return PFLocalizedString("Prompting student…", kLocalizable);
  }
  std::string batchSuccess(const KXTTaskRequest&, const KXTBatchRemoteTaskOperation& batch, Options) const override {
    checkSingle(batch);
    return PFLocalizedString("Prompted student", kLocalizable);
  }
  std::string batchFailure(const KXTTaskRequest&, const KXTBatchRemoteTaskOperation& batch, Options) const override {
    checkSingle(batch);
    return PFLocalizedString("Failed to prompt student", kLocalizable);
  }

 private:
  // An empty batch breaks this condition just as one with two or more operations does.
  static void checkSingle(const KXTBatchRemoteTaskOperation& batch) {
    PF_ASSERT(batch.remoteTaskOperations().size() == 1,
              "Prompt for password change is only localized for the singular case");
  }
};

// Supplies only the failure text; progress and success remain those of the base class.
class MXKFetchLastLoginDateRequestTexts : public MXKRequestTexts {
 public:
  std::string batchFailure(const KXTTaskRequest&, const KXTBatchRemoteTaskOperation& batch, Options) const override {
    return MXKLocalizedStringWithCount("Failed to assign %ld students", kLocalizable, failedCount(batch));
  }
};

// Besides the batch texts this class explains single errors, as an invitation can fail because of
// what the student did or did not do.
class MXKRemoteInviteRequestTexts : public MXKRequestTexts {
 public:
  std::string batchProgress(const KXTTaskRequest&, const KXTBatchRemoteTaskOperation& batch, Options) const override {
    // Both wordings sit in the same table, so only the key depends on the count; an empty batch
    // takes the plural.
    return PFLocalizedString(batch.remoteTaskOperations().size() == 1 ? "Ringing student…" : "Ringing students…",
                             kLocalizable);
  }
  std::string batchSuccess(const KXTTaskRequest&, const KXTBatchRemoteTaskOperation& batch, Options) const override {
    return MXKLocalizedStringWithCount("%ld students connected", kLocalizable, batch.remoteTaskOperations().size());
  }
  // The number comes from the caller; the batch itself is not examined here.
  std::string batchWarning(const KXTTaskRequest&, const KXTBatchRemoteTaskOperation&, Options,
                           std::uint64_t warningCount) const override {
    return MXKLocalizedStringWithCount("%ld students had issues connecting", kLocalizable, warningCount);
  }
  std::string batchFailure(const KXTTaskRequest&, const KXTBatchRemoteTaskOperation& batch, Options) const override {
    return MXKLocalizedStringWithCount("%ld students failed to connect", kLocalizable, failedCount(batch));
  }
  std::string errorText(const KXTTaskRequest& request, const PFErrorRef& error) const override {
    // The error may be null, so it is tested before each use; a null error goes straight to the
    // base class's text.
    if (error && error->isErrorWithDomainCode(MXKErrorDomain, MXKErrorCodeUserDeclinedInvitation))
      return PFLocalizedString("Declined", kLocalizable);
    if (error && error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorTimedOut)) {
      // A timeout alone does not say whether the invitation arrived, so the kind stored in the
      // error's user info tells the two cases apart.
      const PFValue& kind = error->userInfoValue(MXKRelayonInviteTimeoutKindKey);
      // The type is tested before the string is dereferenced. A kind that is absent, not a string
      // or unknown matches neither branch and ends in the base class's text.
      if (kind.isString() && *kind.stringValue() == MXKRelayonInviteTimeoutKindNoResponse)
        return PFLocalizedString("Did not respond", kLocalizable);
      if (kind.isString() && *kind.stringValue() == MXKRelayonInviteTimeoutKindNotReceived)
        return PFLocalizedString("Unreachable", kLocalizable);
    }
    return MXKRequestTexts::errorText(request, error);
  }
};
}  // namespace

// Each call builds a new map with new text objects. The objects hold no state and get the request
// and batch with each call, so one object can serve any number of requests. The keys are plain
// strings that the compiler cannot check: renaming a request class means changing its key here, or
// a lookup by the new name finds no entry.
MXKRequestTextsByClassName mxk_studentCountRequestTexts() {
  return {
      {"LSKLogOutUserRequest", std::make_shared<MXKLogOutUserRequestTexts>()},
      {"LSKAssignUserRequest", std::make_shared<MXKAssignUserRequestTexts>()},
      {"MXKUnassignUserRequest", std::make_shared<MXKUnassignUserRequestTexts>()},
      {"MXKPromptUserToChangePasswordRequest", std::make_shared<MXKPromptUserToChangePasswordRequestTexts>()},
      {"LSKFetchLastLoginDateRequest", std::make_shared<MXKFetchLastLoginDateRequestTexts>()},
      {"MXKRemoteInviteRequest", std::make_shared<MXKRemoteInviteRequestTexts>()},
  };
}
