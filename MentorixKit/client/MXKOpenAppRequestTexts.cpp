// The texts of opening an app and of locking devices into one, which name
// the app when the installed-application cache knows it.

#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/client/MXKLocalizedCountFormat.h"
#include "MentorixKit/client/MXKOpenAppRequestAdditions.h"
#include "MentorixKit/client/MXKRequestTextFamilies.h"
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKStartAppLockRequest.h"

// The left-hand strings are the keys that the code below passes as literals, so rewording one
// means changing both places. Texts come in pairs, one naming the app and one for when its name is
// unknown.
PF_LOCALIZED_TABLE("Localizable", {
    {"Opening %@…", "Opening %@…"},
    {"Opening app…", "Opening app…"},
    {"%@ not installed", "%@ not installed"},
    {"App not installed", "App not installed"},
    {"Unable to open %@", "Unable to open %@"},
    {"Unable to open app", "Unable to open app"},
    {"Unable to lock in %@", "Unable to lock in %@"},
    {"Unable to lock in app", "Unable to lock in app"},
});
// With a name the count is argument 1 and the name argument 2.
PF_LOCALIZED_PLURALS("Localizable", {
    {"Opened %@ on %lu devices", {{"one", "Opened %2$@ on %1$lu device"}, {"other", "Opened %2$@ on %1$lu devices"}}},
    {"Opened %@ on %lu Slatexes", {{"one", "Opened %2$@ on %1$lu Slatex"}, {"other", "Opened %2$@ on %1$lu Slatexes"}}},
    {"Opened %@ on %lu Deskons", {{"one", "Opened %2$@ on %1$lu Deskon"}, {"other", "Opened %2$@ on %1$lu Deskons"}}},
    {"Opened app on %lu devices", {{"one", "Opened app on %lu device"}, {"other", "Opened app on %lu devices"}}},
    {"Opened app on %lu Slatexes", {{"one", "Opened app on %lu Slatex"}, {"other", "Opened app on %lu Slatexes"}}},
    {"Opened app on %lu Deskons", {{"one", "Opened app on %lu Deskon"}, {"other", "Opened app on %lu Deskons"}}},
    {"Failed to open %@ on %lu devices",
     {{"one", "Failed to open %2$@ on %1$lu device"}, {"other", "Failed to open %2$@ on %1$lu devices"}}},
    {"Failed to open %@ on %lu Slatexes",
     {{"one", "Failed to open %2$@ on %1$lu Slatex"}, {"other", "Failed to open %2$@ on %1$lu Slatexes"}}},
    {"Failed to open %@ on %lu Deskons",
     {{"one", "Failed to open %2$@ on %1$lu Deskon"}, {"other", "Failed to open %2$@ on %1$lu Deskons"}}},
    {"Failed to open app on %lu devices",
     {{"one", "Failed to open app on %lu device"}, {"other", "Failed to open app on %lu devices"}}},
    {"Failed to open app on %lu Slatexes",
     {{"one", "Failed to open app on %lu Slatex"}, {"other", "Failed to open app on %lu Slatexes"}}},
    {"Failed to open app on %lu Deskons",
     {{"one", "Failed to open app on %lu Deskon"}, {"other", "Failed to open app on %lu Deskons"}}},
});

// One matching link anywhere in the chain is enough, so a launch error wrapped inside a more
// general error is still recognised.
bool mxk_isAppNotInstalledError(const PFErrorRef& error) {
  for (const auto& link : mxk_errorChain(error))
    if (link->isErrorWithDomainCode(LSKErrorDomain, LSKErrorAppNotInstalled) ||
        link->isErrorWithDomainCode(MXKApplicationLaunchErrorDomain, 4))
      return true;
  return false;
}

// Leaving out code 4 keeps a single link from matching both tests, but a whole chain can: an
// LSKErrorUnableToOpenApp error over a launch error with code 4 satisfies both. Callers that need
// one answer must test for "not installed" first.
bool mxk_isUnableToOpenAppError(const PFErrorRef& error) {
  for (const auto& link : mxk_errorChain(error))
    if (link->isErrorWithDomainCode(LSKErrorDomain, LSKErrorUnableToOpenApp) ||
        (link->domain() == MXKApplicationLaunchErrorDomain && link->code() != 4))
      return true;
  return false;
}

bool mxk_isOpenAppError(const PFErrorRef& error) {
  return mxk_isAppNotInstalledError(error) || mxk_isUnableToOpenAppError(error);
}

std::string mxk_openAppErrorDescriptionWithError(const PFErrorRef& error) {
  // Serves only to select the open-app texts; no bundle identifier is set on it here.
  LSKOpenAppRequest open;
  return mxk_localizedErrorDescriptionWithError(open, error);
}

namespace {
using mxk_request_texts::formForOptions;
using mxk_request_texts::kLocalizable;

// Returns a reference, so the empty answer is a static that outlives the call. Requests of other
// classes get that empty answer and end up with the unnamed texts.
const std::optional<std::string>& bundleIdentifierOfAppRequest(const KXTTaskRequest& request) {
  static const std::optional<std::string> none;
  if (const auto* open = dynamic_cast<const LSKOpenAppRequest*>(&request)) return open->bundleIdentifier();
  if (const auto* lock = dynamic_cast<const LSKStartAppLockRequest*>(&request)) return lock->bundleIdentifier();
  return none;
}

// The app's names on the platforms of `options`, or nothing when unknown.
std::optional<std::string> appNameForOptions(const KXTTaskRequest& request, MXKActionTargetPlatformOptions options) {
  const auto& bundleIdentifier = bundleIdentifierOfAppRequest(request);
  if (!bundleIdentifier) return std::nullopt;
  auto name = MXKInstalledApplicationCache::sharedCache()->nameOfApplicationWithBundleIdentifierPlatforms(
      *bundleIdentifier, options);
  // An empty name counts as unknown; otherwise a text would show a gap where the app's name
  // belongs.
  if (!name || name->empty()) return std::nullopt;
  return name;
}

// Both literals are table keys. The key is localized first and the name filled in afterwards, so a
// translation can place the name where its grammar wants it: "Opening %@…" with the name Quiz
// gives "Opening Quiz…".
std::string nameOrAppText(const std::optional<std::string>& name, const char* withName, const char* without) {
  return name ? PFFormat(PFLocalizedString(withName, kLocalizable), *name) : PFLocalizedString(without, kLocalizable);
}

// Holds the batch texts shared by open and app-lock requests, so both report progress and outcome
// in terms of opening the app. The subclasses differ only in how they read an error.
class MXKAppRequestTexts : public MXKRequestTexts {
 public:
  std::string batchProgress(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation&,
                            Options options) const override {
    return nameOrAppText(appNameForOptions(request, options), "Opening %@…", "Opening app…");
  }
  // Counts every operation in the batch without looking at how each one ended.
  std::string batchSuccess(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                           Options options) const override {
    return countedText(request, options, batch.remoteTaskOperations().size(),
                       {"Opened %@ on %lu devices", "Opened %@ on %lu Slatexes", "Opened %@ on %lu Deskons"},
                       {"Opened app on %lu devices", "Opened app on %lu Slatexes", "Opened app on %lu Deskons"});
  }
  // Counts only the failed operations: with 2 failures among 5 devices and no known name, the
  // English text is "Failed to open app on 2 devices".
  std::string batchFailure(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                           Options options) const override {
    return countedText(
        request, options, mxk_failedRemoteOperations(batch).size(),
        {"Failed to open %@ on %lu devices", "Failed to open %@ on %lu Slatexes", "Failed to open %@ on %lu Deskons"},
        {"Failed to open app on %lu devices", "Failed to open app on %lu Slatexes",
         "Failed to open app on %lu Deskons"});
  }

 private:
  // One plural key for each platform wording; formForOptions chooses among them.
  struct Forms {
    const char* device;
    const char* slatex;
    const char* deskon;
  };
  // The count is passed as argument 1 and the name as argument 2, although the named keys read
  // name first. The named plural forms therefore need their positions: for 3 devices and the name
  // Quiz, "Opened %2$@ on %1$lu devices" gives "Opened Quiz on 3 devices". A form without
  // positions would put the count where the name belongs. The unnamed forms take the count alone
  // and need none.
  static std::string countedText(const KXTTaskRequest& request, Options options, std::size_t count, Forms named,
                                 Forms unnamed) {
    auto name = appNameForOptions(request, options);
    if (name)
      return MXKLocalizedStringWithCount(formForOptions(options, named.device, named.slatex, named.deskon),
                                         kLocalizable, count, {*name});
    return MXKLocalizedStringWithCount(formForOptions(options, unnamed.device, unnamed.slatex, unnamed.deskon),
                                       kLocalizable, count);
  }
};

class MXKOpenAppRequestTexts : public MXKAppRequestTexts {
 public:
  // Reads the whole error chain through the shared predicates, so these texts agree with
  // mxk_isOpenAppError about what counts as an open-app failure.
  std::string errorTextForOptions(const KXTTaskRequest& request, const PFErrorRef& error,
                                  Options memberOptions) const override {
    auto name = appNameForOptions(request, memberOptions);
    // Comes first because a chain can satisfy both tests, and a missing app is the more specific
    // cause.
    if (mxk_isAppNotInstalledError(error)) return nameOrAppText(name, "%@ not installed", "App not installed");
    if (mxk_isUnableToOpenAppError(error)) return nameOrAppText(name, "Unable to open %@", "Unable to open app");
    // Errors unrelated to opening an app keep the general request text.
    return MXKRequestTexts::errorTextForOptions(request, error, memberOptions);
  }
};

// Only the error itself is read: the effective error has already lifted a
// "not installed" out of the chain.
class MXKAppLockRequestTexts : public MXKAppRequestTexts {
 public:
  // The cases run from specific to general: app missing, lock refused, then launch failure. A null
  // error fails every check and goes to the general text.
  std::string errorTextForOptions(const KXTTaskRequest& request, const PFErrorRef& error,
                                  Options memberOptions) const override {
    auto name = appNameForOptions(request, memberOptions);
    if (error && error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorAppNotInstalled))
      return nameOrAppText(name, "%@ not installed", "App not installed");
    // The lock has its own error code, which lets the text say that locking failed and not
    // opening.
    if (error && error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorUnableToLockInApp))
      return nameOrAppText(name, "Unable to lock in %@", "Unable to lock in app");
    if (error && error->domain() == MXKApplicationLaunchErrorDomain)
      return nameOrAppText(name, "Unable to open %@", "Unable to open app");
    return MXKRequestTexts::errorTextForOptions(request, error, memberOptions);
  }
};
}  // namespace

// The keys are class names as strings, so renaming a request class means changing its key here
// too. One instance serves all requests of its class, which works because these text classes add
// no fields and take the request and batch as arguments.
MXKRequestTextsByClassName mxk_openAppRequestTexts() {
  return {
      {"LSKOpenAppRequest", std::make_shared<MXKOpenAppRequestTexts>()},
      {"LSKStartAppLockRequest", std::make_shared<MXKAppLockRequestTexts>()},
  };
}
