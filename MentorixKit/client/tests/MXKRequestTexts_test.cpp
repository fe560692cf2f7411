// The progress sheet's texts: by count (ICU plural forms) and platform mix
// for the device families, by student for the others, the member reasons
// for errors, and the texts that name the app.

#include <gtest/gtest.h>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/classsession/MXKRelayonClassSessionInviteOperation.h"
#include "MentorixKit/client/MXKPromptUserToChangePasswordRequest.h"
#include "MentorixKit/client/MXKRequestTexts.h"
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"
#include "MentorixKit/client/MXKUnassignUserRequest.h"
#include "MentorixKit/client/tests/MXKActionTestSupport.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKFetchLastLoginDateRequest.h"
#include "platform/lessonarykit/requests/LSKHideAppsRequest.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"
#include "platform/lessonarykit/requests/LSKSetBeamcastRouteRequest.h"
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"
#include "platform/lessonarykit/requests/LSKStartAppLockRequest.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"

namespace {
using mxk_action_test::endedBatch;
using mxk_action_test::endedTask;
using mxk_action_test::runBatch;

// Checks the texts shown for a request against literal strings. A test makes a request, usually
// ends a batch of it with a chosen number of failures, and passes both to the free text functions
// together with platform options and, for warnings, a count. The request decides the wording, the
// batch supplies the numbers, and the options pick the device noun. Error texts are checked
// through tables of request, error and expected text. The app texts also depend on the shared
// application cache, which must be filled before they are asked for.
class RequestTextsTest : public mxk_client_test::ClientTest {};

// Takes domain and code as plain values, so that a table row can name an error without its
// constant. With no user info the error carries no description or underlying error of its own, and
// the text has to come from the domain, the code and the request.
PFErrorRef textTestError(const char* domain, long code, PFValue::Dictionary userInfo = {}) {
  return PFError::errorWithDomain(domain, code, std::move(userInfo));
}

// One row of the table below: a request and the texts expected for it. Each array is indexed by
// the result of formIndex, so its order of device, Slatex, Deskon must be kept. The progress texts
// are compared as they stand, while the success and failure texts are formats that take a count.
struct DeviceFamilyCase {
  const char* name;
  std::function<std::shared_ptr<KXTTaskRequest>()> make;
  // Progress of one device (device, Slatex, Deskon) and of other counts.
  std::array<const char*, 3> progressOne, progressOther;
  // Success and failure, as formatted for one and for several (device, Slatex, Deskon).
  std::array<const char*, 3> successOne, successMany, failureOne, failureMany;
};

// Fills in the one number of a success or failure format: "Locked %ld Slatexes" with 2 gives
// "Locked 2 Slatexes".
std::string textTestForm(const char* format, std::size_t count) { return PFFormat(format, count); }

// Crosses four requests with four batch sizes and four platform options. A new family that follows
// the same pattern needs just a new row. The volume request is made with 0.0 because that is the
// value that counts as muting.
TEST_F(RequestTextsTest, DeviceFamiliesByCountAndPlatformMix) {
  const std::vector<DeviceFamilyCase> families{
      {"lock", [] { return std::make_shared<LSKLockRequest>(); },
       {"Locking device…", "Locking Slatex…", "Locking Deskon…"},
       {"Locking devices…", "Locking Slatexes…", "Locking Deskons…"},
       {"Locked %ld device", "Locked %ld Slatex", "Locked %ld Deskon"},
       {"Locked %ld devices", "Locked %ld Slatexes", "Locked %ld Deskons"},
       {"Failed to lock %ld device", "Failed to lock %ld Slatex", "Failed to lock %ld Deskon"},
       {"Failed to lock %ld devices", "Failed to lock %ld Slatexes", "Failed to lock %ld Deskons"}},
      {"unlock", [] { return std::make_shared<LSKUnlockRequest>(); },
       {"Unlocking device…", "Unlocking Slatex…", "Unlocking Deskon…"},
       {"Unlocking devices…", "Unlocking Slatexes…", "Unlocking Deskons…"},
       {"Unlocked %ld device", "Unlocked %ld Slatex", "Unlocked %ld Deskon"},
       {"Unlocked %ld devices", "Unlocked %ld Slatexes", "Unlocked %ld Deskons"},
       {"Failed to unlock %ld device", "Failed to unlock %ld Slatex", "Failed to unlock %ld Deskon"},
       {"Failed to unlock %ld devices", "Failed to unlock %ld Slatexes", "Failed to unlock %ld Deskons"}},
      {"mute", [] { return std::make_shared<LSKSetVolumeRequest>(0.0); },
       {"Muting device…", "Muting Slatex…", "Muting Deskon…"},
       {"Muting devices…", "Muting Slatexes…", "Muting Deskons…"},
       {"Muted %ld device", "Muted %ld Slatex", "Muted %ld Deskon"},
       {"Muted %ld devices", "Muted %ld Slatexes", "Muted %ld Deskons"},
       {"Failed to mute %ld device", "Failed to mute %ld Slatex", "Failed to mute %ld Deskon"},
       {"Failed to mute %ld devices", "Failed to mute %ld Slatexes", "Failed to mute %ld Deskons"}},
      {"navigate", [] { return std::make_shared<LSKOpenURLRequest>(); },
       {"Navigating device…", "Navigating Slatex…", "Navigating Deskon…"},
       {"Navigating devices…", "Navigating Slatexes…", "Navigating Deskons…"},
       {"%ld device navigated", "%ld Slatex navigated", "%ld Deskon navigated"},
       {"%ld devices navigated", "%ld Slatexes navigated", "%ld Deskons navigated"},
       {"Failed to navigate %ld device", "Failed to navigate %ld Slatex", "Failed to navigate %ld Deskon"},
       {"Failed to navigate %ld devices", "Failed to navigate %ld Slatexes", "Failed to navigate %ld Deskons"}},
  };
  // Form index for batch options: 2 Deskon, 1 Slatex, 0 and 3 device.
  auto formIndex = [](MXKActionTargetPlatformOptions options) { return options == 2 ? 2 : options == 1 ? 1 : 0; };
  for (const auto& family : families) {
    // The sizes 0, 1, 2 and 5 give 0, 1, 1 and 3 failures. Zero takes the plural form, as in
    // "Locked 0 devices", and size 2 pairs a plural success text with a singular failure text.
    for (std::size_t count : {0u, 1u, 2u, 5u}) {
      // Half of them (rounded up) failed, with an error that counts.
      const std::size_t failures = (count + 1) / 2;
      auto request = family.make();
      // The batch doesn't depend on the platform options, so one batch serves the whole inner
      // loop.
      auto batch = endedBatch(request, count, failures, KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
      // The options are a bit mask: 1 for Slatex, 2 for Deskon, 3 for a mix. Both the mix and 0,
      // where no platform is named, must fall back on the neutral word "device".
      for (MXKActionTargetPlatformOptions options : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(PFFormat("%@, %lu operations, options %lu", family.name, count, options));
        const int form = formIndex(options);
        if (count == 1 && options == 3) continue;  // one device has one platform
        EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*request, *batch, options),
                  count == 1 ? family.progressOne[form] : family.progressOther[form]);
        // The success text counts the whole batch and takes nothing off for failures: with 5
        // operations of which 3 failed, it still says "Locked 5 devices".
        EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*request, *batch, options),
                  textTestForm(count == 1 ? family.successOne[form] : family.successMany[form], count));
        // Here the number of failures picks the form, not the batch size. For 2 operations with 1
        // failure the text is "Failed to lock 1 device".
        EXPECT_EQ(mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(*request, *batch, options),
                  textTestForm(failures == 1 ? family.failureOne[form] : family.failureMany[form], failures));
      }
    }
  }
}

// Gives a hide and a lock the same batch shape and the same error, so that a difference in the
// counts can come from the request alone.
TEST_F(RequestTextsTest, HideCountsOnlyItsSuccessesAndNamesTheMissingSystem) {
  auto hide = std::make_shared<LSKHideAppsRequest>();
  auto lock = std::make_shared<LSKLockRequest>();
  auto unsupported = MXKErrorWithCodeAndUserInfo(MXKErrorCodeHideUnsupported, nullptr);
  auto hideBatch = endedBatch(hide, 4, 1, unsupported);
  auto lockBatch = endedBatch(lock, 4, 1, unsupported);
  // Hiding subtracts its failures, 4 - 1 = 3, where the lock in the next check reports all 4.
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*hide, *hideBatch, 1), "Hid apps on 3 Slatexes");
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*lock, *lockBatch, 1), "Locked 4 Slatexes");
  EXPECT_EQ(mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(*hide, *hideBatch, 1),
            "Failed to hide apps on 1 Slatex");
  // The same error names a different system depending on the options: 2 gives the Varnix version,
  // 1 the Tabrix version, and 0 a wording that names neither.
  EXPECT_EQ(mxk_localizedErrorDescriptionWithErrorPlatformOptions(*hide, unsupported, 2),
            "Requires Varnix 10.15 or later to hide apps");
  EXPECT_EQ(mxk_localizedErrorDescriptionWithErrorPlatformOptions(*hide, unsupported, 1),
            "Requires Tabrix 13 or later to hide apps");
  EXPECT_EQ(mxk_localizedErrorDescriptionWithErrorPlatformOptions(*hide, unsupported, 0),
            "Requires new OS version to hide apps");
  // A lock row shows the error's own text: for a remote member its reason.
  auto remote = MXKErrorWithCodeAndUserInfo(
      MXKErrorCodeRequiresProximity, {{PFLocalizedDescriptionKey, PFValue(std::string("Locking requires proximity"))}});
  EXPECT_EQ(mxk_localizedErrorDescriptionWithErrorPlatformOptions(*lock, remote, 2), "Locking requires proximity");
}

// The base request fixes the general wording for an error; the other requests show where a family
// puts its own text in its place, and where it leaves the error's description standing.
TEST_F(RequestTextsTest, BaseErrorTextsAndTheFamiliesThatOverrideThem) {
  struct Row {
    std::shared_ptr<KXTTaskRequest> request;
    PFErrorRef error;
    std::string text;
  };
  // Makes a timeout that can carry an invitation kind. The description is there in every case, so
  // a missing or unknown kind has a text to fall back on; a null kind leaves the key out
  // altogether.
  auto timeout = [](const char* kind) {
    PFValue::Dictionary info;
    if (kind) info[MXKRelayonInviteTimeoutKindKey] = PFValue(std::string(kind));
    info[PFLocalizedDescriptionKey] = PFValue(std::string("The operation timed out."));
    return textTestError(LSKErrorDomain, LSKErrorTimedOut, info);
  };
  // Makes the error for a URL that couldn't be opened. The underlying error is optional, because
  // the expected text depends on what lies beneath: a permission error shows through, while a null
  // or other cause does not.
  auto navigateFailure = [](PFErrorRef underlying) {
    PFValue::Dictionary info;
    if (underlying) info[PFUnderlyingErrorKey] = PFErrorValue(underlying);
    return textTestError(LSKErrorDomain, LSKErrorUnableToOpenURL, info);
  };
  auto base = std::make_shared<KXTTaskRequest>();
  auto invite = std::make_shared<MXKRemoteInviteRequest>();
  auto navigate = std::make_shared<LSKOpenURLRequest>();
  auto route = std::make_shared<LSKSetBeamcastRouteRequest>();
  auto track = std::make_shared<MXKTrackShareRequest>();
  // Several rows are meant to be read against each other. Code 4 reads "Offline" on its own in
  // either domain, but beneath a failed navigation it gives "Unable to navigate". Code 125 gives
  // "Unable to mute" at volume 0.0, while at 0.5 the error's own description is used. The track
  // share request uses the navigation wording for a URL that can't be opened.
  const std::vector<Row> rows{
      {base, KXTErrorWithCodeAndUserInfo(404), "Canceled"},
      {base, KXTErrorWithCodeAndUserInfo(503), "Lost connection"},
      {base, KXTErrorWithCodeAndUserInfo(502), "Connection rejected"},
      {base, textTestError(LSKErrorDomain, 106), "Not logged in"},
      {base, textTestError(LSKErrorDomain, 4), "Offline"},
      {base, textTestError(MXKErrorDomain, 4), "Offline"},
      {base, textTestError(LSKErrorDomain, 110), "Permission denied"},
      {base, textTestError(LSKErrorDomain, 21), "Auralis enabled"},
      {base, textTestError(LSKErrorDomain, 300), "Wireless signal is too weak"},
      {base, textTestError("Elsewhere", 9, {{PFLocalizedDescriptionKey, PFValue(std::string("Own text"))}}), "Own text"},
      {std::make_shared<LSKSetVolumeRequest>(0.0), textTestError(LSKErrorDomain, 125), "Unable to mute"},
      {std::make_shared<LSKSetVolumeRequest>(0.5),
       textTestError(LSKErrorDomain, 125, {{PFLocalizedDescriptionKey, PFValue(std::string("Volume"))}}), "Volume"},
      {route, textTestError(LSKErrorDomain, 129), "Incorrect Beamcast password"},
      {route, textTestError(LSKErrorDomain, 128), "Beamcast password required"},
      {invite, textTestError(MXKErrorDomain, 45), "Declined"},
      {invite, timeout("UserDidNotRespondToRemoteInvitation"), "Did not respond"},
      {invite, timeout("UserDidNotReceiveRemoteInvitation"), "Unreachable"},
      {invite, timeout(nullptr), "The operation timed out."},
      {invite, timeout("SomethingElse"), "The operation timed out."},
      {navigate, navigateFailure(textTestError(PFOSStatusErrorDomain, -10826)), "Permission denied"},
      {navigate, navigateFailure(textTestError(LSKErrorDomain, 110)), "Permission denied"},
      {navigate, navigateFailure(nullptr), "Unable to navigate"},
      {navigate, navigateFailure(textTestError(LSKErrorDomain, 4)), "Unable to navigate"},
      {track, navigateFailure(nullptr), "Unable to navigate"},
      {track, textTestError(LSKErrorDomain, 18), "Declined"},
      {track, textTestError(LSKErrorDomain, 115), "Unable to open item"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(PFFormat("%@ %@", row.request->className(), PFVerboseDescription(row.error)));
    // None of these texts depends on the platform, so the function without options and the one
    // with them must agree.
    EXPECT_EQ(mxk_localizedErrorDescriptionWithError(*row.request, row.error), row.text);
    EXPECT_EQ(mxk_localizedErrorDescriptionWithErrorPlatformOptions(*row.request, row.error, 1), row.text);
  }
}

// A volume of 0.5 is not a mute, so the request has no wording of its own and gets the general
// texts, which name neither a number nor a platform.
TEST_F(RequestTextsTest, BaseTextsForRequestsWithoutTheirOwn) {
  auto notMuting = std::make_shared<LSKSetVolumeRequest>(0.5);
  auto batch = endedBatch(notMuting, 3);
  EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*notMuting, *batch, 1), "Performing Action…");
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*notMuting, *batch, 1), "Action Succeeded");
  EXPECT_EQ(mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(*notMuting, *batch, 1), "Action Failed");
  // This function takes no batch; its last argument is the number of warnings. The general text
  // leaves the 2 out.
  EXPECT_EQ(mxk_localizedWarningDescriptionForPlatformOptionsWarningCount(*notMuting, 1, 2),
            "Action Succeeded With Issues");
  // A volume within a double's epsilon of zero mutes.
  auto nearlyZero = std::make_shared<LSKSetVolumeRequest>(1e-17);
  // The batch was made for the other volume request, but the wording follows the request passed
  // first. The batch supplies the size, 3, hence the plural.
  EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*nearlyZero, *batch, 1), "Muting Slatexes…");
  auto navigate = std::make_shared<LSKOpenURLRequest>();
  // The warning count chooses the form, not the batch size: 1 warning in a batch of 3 is "1
  // Slatex". With options 3 and 2 warnings, the next check gets "2 devices".
  EXPECT_EQ(mxk_localizedWarningDescriptionForBatchOperationPlatformOptionsWarningCount(*navigate, *batch, 1, 1),
            "1 Slatex had issues navigating");
  EXPECT_EQ(mxk_localizedWarningDescriptionForBatchOperationPlatformOptionsWarningCount(*navigate, *batch, 3, 2),
            "2 devices had issues navigating");
}

// These families speak of students, so the platform options mostly leave no trace in the text; the
// assign success for several devices is the exception. The families also differ in which errors
// they count as failures.
TEST_F(RequestTextsTest, StudentFamilies) {
  auto logOut = std::make_shared<LSKLogOutUserRequest>();
  // A dropped connection on log-out is no failure.
  auto logOutBatch = endedBatch(logOut, 5, 2, KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
  EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*logOut, *logOutBatch, 3),
            "Logging out 5 students…");
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*logOut, *logOutBatch, 3),
            "Logged out 5 students");
  EXPECT_EQ(mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(*logOut, *logOutBatch, 3),
            "Failed to log out 0 students");

  // Assign: one dropped connection counts as the one success.
  auto assign = std::make_shared<LSKAssignUserRequest>();
  // Four different endings, one of each kind: a lost connection, offline, a cancel and a refused
  // permission. The first counts as success, giving 1 assigned student. The lost connection and
  // the cancel are left out of the failures, so 4 - 2 = 2 remain.
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> tasks{
      endedTask(assign, KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost)),
      endedTask(assign, textTestError(LSKErrorDomain, 4)), endedTask(assign, KXTErrorWithCodeAndUserInfo(KXTErrorCancelled)),
      endedTask(assign, textTestError(LSKErrorDomain, 110))};
  auto assignBatch = std::make_shared<KXTBatchRemoteTaskOperation>(tasks);
  // This batch is put together by hand because its tasks end with different errors, while
  // endedBatch takes a single error for its failures. It has to be run before its results are
  // read.
  runBatch(assignBatch);
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*assign, *assignBatch, 1), "Assigned student");
  EXPECT_EQ(mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(*assign, *assignBatch, 1),
            "Failed to assign 2 students")
      << "the lost connection and the cancel are forgiven";
  // Progress goes by the 4 operations in the batch and not by the outcome, so it is plural
  // although one student was assigned.
  EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*assign, *assignBatch, 1),
            "Assigning students…");
  auto oneAssign = endedBatch(assign, 1);
  EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*assign, *oneAssign, 1), "Assigning student…");
  // With one success the text names just the student; with several it counts devices instead, and
  // here the platform option picks the noun.
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*assign, *endedBatch(assign, 3), 1),
            "Assigned students to 3 Slatexes");

  auto unassign = std::make_shared<MXKUnassignUserRequest>();
  // One of the two operations fails while offline, which is not forgiven. The success text still
  // gives the batch size, 2, and the failure text gives 1.
  auto unassignBatch = endedBatch(unassign, 2, 1, textTestError(LSKErrorDomain, 4));
  EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*unassign, *unassignBatch, 1),
            "Unassigning students…");
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*unassign, *unassignBatch, 1),
            "Unassigned 2 students");
  EXPECT_EQ(mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(*unassign, *unassignBatch, 1),
            "Failed to unassign 1 student");

  // Prompting is checked for a single student, whose texts carry no number.
  auto prompt = std::make_shared<MXKPromptUserToChangePasswordRequest>();
  auto promptBatch = endedBatch(prompt, 1);
  EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*prompt, *promptBatch, 1), "Prompting student…");
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*prompt, *promptBatch, 1), "Prompted student");
  EXPECT_EQ(mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(*prompt, *promptBatch, 1),
            "Failed to prompt student");

  auto fetch = std::make_shared<LSKFetchLastLoginDateRequest>();
  auto fetchBatch = endedBatch(fetch, 3, 2, textTestError(LSKErrorDomain, 4));
  EXPECT_EQ(mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(*fetch, *fetchBatch, 1),
            "Failed to assign 2 students");
  // The failure text has a wording and a count, but success falls back on the general text.
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*fetch, *fetchBatch, 1), "Action Succeeded");

  auto invite = std::make_shared<MXKRemoteInviteRequest>();
  // One of the two invitations is declined. The success text still counts both, and the failure
  // text counts the one.
  auto inviteBatch = endedBatch(invite, 2, 1, textTestError(MXKErrorDomain, 45));
  EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*invite, *inviteBatch, 0), "Ringing students…");
  EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*invite, *endedBatch(invite, 1), 0),
            "Ringing student…");
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*invite, *inviteBatch, 0),
            "2 students connected");
  EXPECT_EQ(mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(*invite, *inviteBatch, 0),
            "1 student failed to connect");
  // The warning count is taken as passed and not held to the batch size: 5 is shown although the
  // batch has 2 operations.
  EXPECT_EQ(mxk_localizedWarningDescriptionForBatchOperationPlatformOptionsWarningCount(*invite, *inviteBatch, 0, 5),
            "5 students had issues connecting");
}

// A subclass that exists for its texts must not show in the archive: a receiver that knows just
// the base class has to be able to decode it. The group ID is set to show that the base class's
// data makes the trip as well.
TEST_F(RequestTextsTest, TextSubclassesReachPeersAsAssignRequests) {
  auto unassign = std::make_shared<MXKUnassignUserRequest>();
  unassign->setGroupID(7);
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(unassign, &error);
  ASSERT_TRUE(data) << PFVerboseDescription(error);
  // The list admits the base class name alone, so the archive has to carry that name and not the
  // subclass's.
  auto decoded = PFKeyedUnarchiver::unarchiveObjectOfClasses({"LSKAssignUserRequest"}, *data, &error);
  ASSERT_NE(decoded, nullptr) << PFVerboseDescription(error);
  EXPECT_EQ(decoded->className(), "LSKAssignUserRequest");
  // static_pointer_cast makes no check at run time; it rests on the class list given to the decode
  // and on the name compared above.
  EXPECT_EQ(std::static_pointer_cast<LSKAssignUserRequest>(decoded)->groupID(), 7);
}

// These functions take no batch, so the wording is singular and without a number. Options 0 gives
// the neutral "device".
TEST_F(RequestTextsTest, BeamcastRouteTextsForOneDevice) {
  LSKSetBeamcastRouteRequest route;
  EXPECT_EQ(mxk_localizedProgressDescriptionForPlatformOptions(route, 0), "Beamcasting device…");
  EXPECT_EQ(mxk_localizedProgressDescriptionForPlatformOptions(route, 2), "Beamcasting Deskon…");
  EXPECT_EQ(mxk_localizedSuccessDescriptionForPlatformOptions(route, 1), "Slatex is Beamcasting");
  EXPECT_EQ(mxk_localizedFailureDescriptionForPlatformOptions(route, 2), "Deskon failed to Beamcast");
}

// An app's name is looked up by bundle identifier and platform, and without a match the text says
// just "app". The error rows then show which errors mean that the app is missing, and how opening
// an app and locking a device in it differ over them.
TEST_F(RequestTextsTest, AppTextsNameTheAppWhenTheCacheKnowsIt) {
  auto cache = MXKInstalledApplicationCache::sharedCache();
  // Two entries share one bundle identifier but differ in platform, 1 and 2, and in name. This
  // lets the checks below tell which entry was used: options 1 gives "Atlas", 2 gives "Atlas
  // Desk", and 3 joins both with a slash. The cache is shared, so the entries must be in it before
  // a text is asked for.
  cache->ingestApps({MXKApplication::initWithShortVersionString("com.example.atlas", "Atlas", std::nullopt, nullptr, 1,
                                                                std::nullopt),
                     MXKApplication::initWithShortVersionString("com.example.atlas", "Atlas Desk", std::nullopt,
                                                                nullptr, 2, std::nullopt)});
  auto open = std::make_shared<LSKOpenAppRequest>();
  open->setBundleIdentifier(std::string("com.example.atlas"));
  auto batch = endedBatch(open, 3, 1, textTestError(LSKErrorDomain, 4));
  EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*open, *batch, 1), "Opening Atlas…");
  // One of the 3 operations failed, but the success text counts the whole batch. The failure text
  // further down counts 1.
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*open, *batch, 1), "Opened Atlas on 3 Slatexes");
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*open, *batch, 3),
            "Opened Atlas/Atlas Desk on 3 devices");
  EXPECT_EQ(mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(*open, *batch, 2),
            "Failed to open Atlas Desk on 1 Deskon");

  // This identifier is not among those put in the cache above, so there is no name to show and the
  // general word has to do.
  auto unknown = std::make_shared<LSKOpenAppRequest>();
  unknown->setBundleIdentifier(std::string("com.example.nowhere"));
  auto unknownBatch = endedBatch(unknown, 2);
  EXPECT_EQ(mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(*unknown, *unknownBatch, 1), "Opening app…");
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*unknown, *unknownBatch, 1),
            "Opened app on 2 Slatexes");

  // Makes a new error with the domain and code of top and the given underlying error. Other user
  // info of top is not carried over, so a description would be lost.
  auto under = [](PFErrorRef top, PFErrorRef underlying) {
    PFValue::Dictionary info{{PFUnderlyingErrorKey, PFErrorValue(underlying)}};
    return textTestError(top->domain().c_str(), top->code(), info);
  };
  auto notInstalled = textTestError(LSKErrorDomain, 122);
  // Code 4 here belongs to the launch domain, where opening an app reads it as not installed. In
  // the LSKErrorDomain the same code reads "Offline", so a lookup must compare the domain as well
  // as the code.
  auto launchMissing = textTestError(MXKApplicationLaunchErrorDomain, 4);
  auto appLock = std::make_shared<LSKStartAppLockRequest>();
  appLock->setBundleIdentifier(std::string("com.example.atlas"));
  struct Row {
    std::shared_ptr<KXTTaskRequest> request;
    PFErrorRef error;
    std::string text;
  };
  // Opening finds a missing app even as an underlying error and names it as not installed. The app
  // lock gives "Unable to open Atlas" for the launch error, and keeps the error's own description
  // for code 123 where opening uses a wording of its own. Its last row gets "Atlas not installed"
  // because mxk_effectiveErrorForErrorForClassMember is applied before the text is asked for.
  const std::vector<Row> rows{
      {open, under(textTestError(LSKErrorDomain, 1), notInstalled), "Atlas not installed"},
      {open, launchMissing, "Atlas not installed"},
      {open, textTestError(MXKApplicationLaunchErrorDomain, 9), "Unable to open Atlas"},
      {open, textTestError(LSKErrorDomain, 123), "Unable to open Atlas"},
      {unknown, textTestError(LSKErrorDomain, 123), "Unable to open app"},
      {open, textTestError(LSKErrorDomain, 4), "Offline"},
      {appLock, launchMissing, "Unable to open Atlas"},
      {appLock, textTestError(LSKErrorDomain, 127), "Unable to lock in Atlas"},
      {appLock,
       textTestError(LSKErrorDomain, 123, {{PFLocalizedDescriptionKey, PFValue(std::string("Could not open"))}}),
       "Could not open"},
      // The effective error lifts a missing app out of the chain first.
      {appLock,
       mxk_effectiveErrorForErrorForClassMember(*appLock, under(textTestError(LSKErrorDomain, 1), notInstalled), nullptr),
       "Atlas not installed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(PFFormat("%@ %@", row.request->className(), PFVerboseDescription(row.error)));
    // Options 1 selects the first cached entry, which is why the rows expect "Atlas" and not
    // "Atlas Desk".
    EXPECT_EQ(mxk_localizedErrorDescriptionWithErrorPlatformOptions(*row.request, row.error, 1), row.text);
  }
}

}  // namespace
