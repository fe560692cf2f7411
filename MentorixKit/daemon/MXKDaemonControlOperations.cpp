// The handlers of the requests that control the daemon itself.
#include <unistd.h>

#include <cstdio>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/daemon/MXKApplicationActivityAssertionOperation.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/daemon/MXKFetchMentorixDaemonStateOperation.h"
#include "MentorixKit/daemon/MXKQuitMentorixdOperation.h"
#include "MentorixKit/daemon/MXKSetMentorixConfigurationOperation.h"
#include "MentorixKit/daemon/MXKSuppressDaemonNotificationsOperation.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/configuration/LSKEDUPayloadKeys.h"

namespace {
// Both are keys into the request's configurationsByType dictionary. filteredConfigurationsByType
// looks up the first, and runWithRequest goes through both by way of its table of targets.
constexpr const char* kProfileConfigurationType = "1";
constexpr const char* kSampleConfigurationType = "8";

// The operations that stay open until they are cancelled end with this one error, so a client sees
// the same code whichever of them it cancels.
PFErrorRef cancelledError() { return KXTErrorWithCodeAndUserInfo(KXTErrorCancelled); }
}  // namespace

// --- Quit -------------------------------------------------------------------

void MXKQuitMentorixdOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  // Written first, as the call below ends the process and leaves no later chance to log.
  mxk_lessonaryGeneral().info("Quitting at the request of an admin session");
  // No result: the process ends here.
  MXKEndProcessNow(0);
}

// --- Fetch daemon state -------------------------------------------------------

void MXKFetchMentorixDaemonStateOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  // The operation ends within this call, with the state the daemon reports at that moment.
  auto result = std::make_shared<MXKFetchMentorixDaemonStateResultObject>();
  result->setDaemonState(MXKDaemon::sharedDaemon()->currentState());
  endOperationWithResultObject(result);
}

// --- Activity assertion -------------------------------------------------------

bool MXKApplicationActivityAssertionOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                               PFErrorRef* error) {
  // The class check has to come first: the static_cast after it checks nothing, and a request of
  // another class would be read as the wrong type.
  if (!validateRequestOfClass<MXKApplicationActivityAssertionRequest>(request, error)) return false;
  const auto& assertion = static_cast<const MXKApplicationActivityAssertionRequest&>(*request);
  // Only asks whether the assertion could be acquired. Nothing is held yet, so a refusal here has
  // nothing to release.
  return MXKDaemon::sharedDaemon()->lessonaryManager()->canAcquireApplicationActivityAssertion(assertion, error);
}

// On success this does not end the operation: it stays executing, and the assertion is held for as
// long as it does. The client lets go by cancelling, which reaches endOperationIfNeeded through
// didCancel.
void MXKApplicationActivityAssertionOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  if (isCanceled()) return endOperationWithError(cancelledError());
  // Checked again here: another request with the same identifier may have
  // been acquired since this one was validated.
  PFErrorRef error;
  if (!MXKDaemon::sharedDaemon()->lessonaryManager()->acquireApplicationActivityAssertion(
          std::static_pointer_cast<MXKApplicationActivityAssertionRequest>(request), &error))
    return endOperationWithError(error);
  // Set only after a successful acquire. An operation refused because its identifier was already
  // taken must not release the assertion that another request holds under the same identifier.
  acquiredActivityAssertion_ = true;
}

// Moves the ending to the main run loop, where the daemon is used. The block holds a shared
// pointer, so the operation still exists when the block runs.
void MXKApplicationActivityAssertionOperation::didCancel() {
  auto operation = sharedAs<MXKApplicationActivityAssertionOperation>();
  PFRunLoop::main().performBlock([operation] { operation->endOperationIfNeeded(); });
}

// Gives back a held assertion before ending, so the release has been tried by the time the client
// sees the cancelled error. A failed release is only logged and does not keep the operation open.
void MXKApplicationActivityAssertionOperation::endOperationIfNeeded() {
  // The block was queued, so the operation may have ended before it runs, for example because
  // acquiring failed. This keeps it from being ended twice.
  if (!isExecuting()) return;
  if (acquiredActivityAssertion_) {
    auto& assertion = static_cast<MXKApplicationActivityAssertionRequest&>(*request());
    PFErrorRef error;
    if (!MXKDaemon::sharedDaemon()->lessonaryManager()->releaseApplicationActivityAssertionWithIdentifier(
            assertion.assertionIdentifier(), &error))
      mxk_lessonaryGeneral().error("Failed to release the activity assertion of an ended request: %{public}@",
                                   PFVerboseDescription(error));
    // Cleared after a failed release too, so the release is tried once and not repeated.
    acquiredActivityAssertion_ = false;
  }
  endOperationWithError(cancelledError());
}

// --- Suppress notifications ---------------------------------------------------

void MXKSuppressDaemonNotificationsOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  // Leaves the operation executing at 1 of 2 units. Nothing here completes the second one; the
  // operation stays open until it is cancelled.
  setTotalUnitCount(2);
  setCompletedUnitCount(1);
}

void MXKSuppressDaemonNotificationsOperation::didCancel() {
  auto operation = sharedAs<MXKSuppressDaemonNotificationsOperation>();
  PFRunLoop::main().performBlock([operation] { operation->endOperationIfNeeded(); });
}

// This operation acquired nothing itself, so ending it is all there is to do. The check covers one
// that ended before the queued block ran.
void MXKSuppressDaemonNotificationsOperation::endOperationIfNeeded() {
  if (isExecuting()) endOperationWithError(cancelledError());
}

// --- Set configuration --------------------------------------------------------

bool MXKSetMentorixConfigurationOperation::isMentorixConfiguration(const PFValue& configuration) {
  // Both parts are required: the certificate's persistent ID as data, and at least one member
  // anchor. A missing array and an empty one fail alike.
  const PFValue& persistentID = configuration[kLSKEDUPayloadCertificatePersistentIDKey];
  const auto* anchors = configuration[kLSKEDUPayloadMemberCertificateAnchorPersistentIDKey].arrayValue();
  return persistentID.isData() && anchors && !anchors->empty();
}

// Works on a copy and drops at most the profile entry; a sample entry passes unchecked. For
// example, {"1": profile without anchors, "8": sample} becomes {"8": sample}, and runWithRequest
// then installs a null managed catalog and parses the sample one.
PFValue::Dictionary MXKSetMentorixConfigurationOperation::filteredConfigurationsByType(
    const std::optional<PFValue::Dictionary>& configurations) {
  // No dictionary counts as an empty one, so both catalogs are then installed as null.
  if (!configurations) return {};
  PFValue::Dictionary filtered = *configurations;
  auto profile = filtered.find(kProfileConfigurationType);
  if (profile != filtered.end() && !isMentorixConfiguration(profile->second)) {
    mxk_lessonaryGeneral().info("Profile configuration is not an mentorix configuration");
    filtered.erase(profile);
  }
  return filtered;
}

void MXKSetMentorixConfigurationOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto& configurationRequest = static_cast<MXKSetMentorixConfigurationRequest&>(*request);
  const auto configurations = filteredConfigurationsByType(configurationRequest.configurationsByType());
  const auto& controller = MXKDaemon::sharedDaemon()->courseCatalogController();
  PF_ASSERT(controller != nullptr, "The daemon has no course catalog controller");

  struct Target {
    const char* type;
    MXKCourseCatalog::ProfileOptions options;
    void (MXKCourseCatalogController::*install)(std::shared_ptr<MXKCourseCatalog>);
  };
  // The school's profile first, then the sample classes.
  const Target targets[] = {
      {kProfileConfigurationType,
       {.sharedSlatexFeaturesSupported = true, .loggingPrefix = MXKCourseManagedLoggingPrefix},
       &MXKCourseCatalogController::setManagedCourseCatalog},
      {kSampleConfigurationType,
       {.modifiable = true,
        .subtitleModifiable = true,
        .backgroundModifiable = true,
        .mascotModifiable = true,
        .loggingPrefix = MXKCourseSampleLoggingPrefix},
       &MXKCourseCatalogController::setSampleCourseCatalog},
  };
  // Shared, because the change block writes it and finish, which has its own copy of the pointer,
  // reads it afterwards.
  auto invalid = std::make_shared<PFErrorRef>();
  auto operation = sharedAs<KXTOperation>();
  // The order of the checks decides which error the client sees: a failed save hides an invalid
  // configuration, and whether the app is allowed is asked only when neither occurred. An
  // operation that has already ended is left alone.
  auto finish = [operation, controller, invalid](PFErrorRef saveError) {
    if (!operation->isExecuting()) return;
    if (saveError) return operation->endOperationWithError(saveError);
    if (*invalid) return operation->endOperationWithError(*invalid);
    PFErrorRef error;
    if (!controller->isLessonaryAppAllowedWithError(&error)) return operation->endOperationWithError(error);
    operation->endOperationWithResultObject(nullptr);
  };
  // Both installations are one change: a configuration that cannot be
  // saved leaves the classes as they were.
  controller->performChanges([&] {
    // The enclosing block uses this function's locals by reference, so it has to run before
    // performChanges returns.
    for (const Target& target : targets) {
      auto entry = configurations.find(target.type);
      // A type without an entry gives a null pointer: nothing is parsed, and that is not an error.
      const PFValue* configuration = entry == configurations.end() ? nullptr : &entry->second;
      PFErrorRef error;
      auto catalog = configuration ? MXKCourseCatalog::initWithDictionary(configuration, target.options, &error) : nullptr;
      // Nothing clears the slot: a configuration that is gone takes its classes along.
      ((*controller).*target.install)(catalog);
      // A null catalog is an error only if a configuration was given. The general code stands in
      // when parsing reports no error of its own, so that finish still sees a failure.
      if (configuration && !catalog) {
        *invalid = error ? error : MXKError(MXKErrorCodeInvalidConfiguration);
        // Leaves the whole block, not just this round: after an invalid profile the sample catalog
        // is not touched.
        return;
      }
    }
  }, finish);
}
