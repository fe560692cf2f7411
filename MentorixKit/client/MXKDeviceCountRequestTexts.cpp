// The texts of the requests counted by device and named by platform: hide
// apps, lock, unlock, mute and navigate.

#include <cfloat>
#include <cmath>

#include "MentorixKit/client/MXKLocalizedCountFormat.h"
#include "MentorixKit/client/MXKOpenAppRequestAdditions.h"
#include "MentorixKit/client/MXKRequestTextFamilies.h"
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKBatchRemoteTaskOperationAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"

// The singular progress forms and every count-formatted form.
PF_LOCALIZED_TABLE("Localizable", {
    {"Hiding apps on device…", "Hiding apps on device…"},
    {"Hiding apps on Slatex…", "Hiding apps on Slatex…"},
    {"Hiding apps on Deskon…", "Hiding apps on Deskon…"},
    {"Locking device…", "Locking device…"},
    {"Locking Slatex…", "Locking Slatex…"},
    {"Locking Deskon…", "Locking Deskon…"},
    {"Unlocking device…", "Unlocking device…"},
    {"Unlocking Slatex…", "Unlocking Slatex…"},
    {"Unlocking Deskon…", "Unlocking Deskon…"},
    {"Muting device…", "Muting device…"},
    {"Muting Slatex…", "Muting Slatex…"},
    {"Muting Deskon…", "Muting Deskon…"},
    {"Navigating device…", "Navigating device…"},
    {"Navigating Slatex…", "Navigating Slatex…"},
    {"Navigating Deskon…", "Navigating Deskon…"},
    {"Requires Varnix 10.15 or later to hide apps", "Requires Varnix 10.15 or later to hide apps"},
    {"Requires Tabrix 13 or later to hide apps", "Requires Tabrix 13 or later to hide apps"},
    {"Requires new OS version to hide apps", "Requires new OS version to hide apps"},
    {"Unable to mute", "Unable to mute"},
    {"Unable to navigate", "Unable to navigate"},
});
// Each key is the plural form itself, and the count picks the variant: "Locked %ld devices" gives
// "Locked 1 device" for 1 and "Locked 3 devices" for 3. The keys are repeated as literals in
// mxk_deviceCountRequestTexts(), so a wording changed in one place must be changed in the other,
// letter for letter, or the lookup no longer finds it.
PF_LOCALIZED_PLURALS("Localizable", {
    {"Hid apps on %ld devices", {{"one", "Hid apps on %ld device"}, {"other", "Hid apps on %ld devices"}}},
    {"Hid apps on %ld Slatexes", {{"one", "Hid apps on %ld Slatex"}, {"other", "Hid apps on %ld Slatexes"}}},
    {"Hid apps on %ld Deskons", {{"one", "Hid apps on %ld Deskon"}, {"other", "Hid apps on %ld Deskons"}}},
    {"Failed to hide apps on %ld devices",
     {{"one", "Failed to hide apps on %ld device"}, {"other", "Failed to hide apps on %ld devices"}}},
    {"Failed to hide apps on %ld Slatexes",
     {{"one", "Failed to hide apps on %ld Slatex"}, {"other", "Failed to hide apps on %ld Slatexes"}}},
    {"Failed to hide apps on %ld Deskons",
     {{"one", "Failed to hide apps on %ld Deskon"}, {"other", "Failed to hide apps on %ld Deskons"}}},
    {"Locked %ld devices", {{"one", "Locked %ld device"}, {"other", "Locked %ld devices"}}},
    {"Locked %ld Slatexes", {{"one", "Locked %ld Slatex"}, {"other", "Locked %ld Slatexes"}}},
    {"Locked %ld Deskons", {{"one", "Locked %ld Deskon"}, {"other", "Locked %ld Deskons"}}},
    {"Failed to lock %ld devices", {{"one", "Failed to lock %ld device"}, {"other", "Failed to lock %ld devices"}}},
    {"Failed to lock %ld Slatexes", {{"one", "Failed to lock %ld Slatex"}, {"other", "Failed to lock %ld Slatexes"}}},
    {"Failed to lock %ld Deskons", {{"one", "Failed to lock %ld Deskon"}, {"other", "Failed to lock %ld Deskons"}}},
    {"Unlocked %ld devices", {{"one", "Unlocked %ld device"}, {"other", "Unlocked %ld devices"}}},
    {"Unlocked %ld Slatexes", {{"one", "Unlocked %ld Slatex"}, {"other", "Unlocked %ld Slatexes"}}},
    {"Unlocked %ld Deskons", {{"one", "Unlocked %ld Deskon"}, {"other", "Unlocked %ld Deskons"}}},
    {"Failed to unlock %ld devices",
     {{"one", "Failed to unlock %ld device"}, {"other", "Failed to unlock %ld devices"}}},
    {"Failed to unlock %ld Slatexes",
     {{"one", "Failed to unlock %ld Slatex"}, {"other", "Failed to unlock %ld Slatexes"}}},
    {"Failed to unlock %ld Deskons",
     {{"one", "Failed to unlock %ld Deskon"}, {"other", "Failed to unlock %ld Deskons"}}},
    {"Muted %ld devices", {{"one", "Muted %ld device"}, {"other", "Muted %ld devices"}}},
    {"Muted %ld Slatexes", {{"one", "Muted %ld Slatex"}, {"other", "Muted %ld Slatexes"}}},
    {"Muted %ld Deskons", {{"one", "Muted %ld Deskon"}, {"other", "Muted %ld Deskons"}}},
    {"Failed to mute %ld devices", {{"one", "Failed to mute %ld device"}, {"other", "Failed to mute %ld devices"}}},
    {"Failed to mute %ld Slatexes", {{"one", "Failed to mute %ld Slatex"}, {"other", "Failed to mute %ld Slatexes"}}},
    {"Failed to mute %ld Deskons", {{"one", "Failed to mute %ld Deskon"}, {"other", "Failed to mute %ld Deskons"}}},
    {"%ld devices navigated", {{"one", "%ld device navigated"}, {"other", "%ld devices navigated"}}},
    {"%ld Slatexes navigated", {{"one", "%ld Slatex navigated"}, {"other", "%ld Slatexes navigated"}}},
    {"%ld Deskons navigated", {{"one", "%ld Deskon navigated"}, {"other", "%ld Deskons navigated"}}},
    {"%ld devices had issues navigating",
     {{"one", "%ld device had issues navigating"}, {"other", "%ld devices had issues navigating"}}},
    {"%ld Slatexes had issues navigating",
     {{"one", "%ld Slatex had issues navigating"}, {"other", "%ld Slatexes had issues navigating"}}},
    {"%ld Deskons had issues navigating",
     {{"one", "%ld Deskon had issues navigating"}, {"other", "%ld Deskons had issues navigating"}}},
    {"Failed to navigate %ld devices",
     {{"one", "Failed to navigate %ld device"}, {"other", "Failed to navigate %ld devices"}}},
    {"Failed to navigate %ld Slatexes",
     {{"one", "Failed to navigate %ld Slatex"}, {"other", "Failed to navigate %ld Slatexes"}}},
    {"Failed to navigate %ld Deskons",
     {{"one", "Failed to navigate %ld Deskon"}, {"other", "Failed to navigate %ld Deskons"}}},
});
// The progress forms of batches of other than one device.
PF_LOCALIZED_TABLE("Plural", {
    {"Hiding apps on devices…", "Hiding apps on devices…"},
    {"Hiding apps on Slatexes…", "Hiding apps on Slatexes…"},
    {"Hiding apps on Deskons…", "Hiding apps on Deskons…"},
    {"Locking devices…", "Locking devices…"},
    {"Locking Slatexes…", "Locking Slatexes…"},
    {"Locking Deskons…", "Locking Deskons…"},
    {"Unlocking devices…", "Unlocking devices…"},
    {"Unlocking Slatexes…", "Unlocking Slatexes…"},
    {"Unlocking Deskons…", "Unlocking Deskons…"},
    {"Muting devices…", "Muting devices…"},
    {"Muting Slatexes…", "Muting Slatexes…"},
    {"Muting Deskons…", "Muting Deskons…"},
    {"Navigating devices…", "Navigating devices…"},
    {"Navigating Slatexes…", "Navigating Slatexes…"},
    {"Navigating Deskons…", "Navigating Deskons…"},
});

namespace {
using mxk_request_texts::formForOptions;
using mxk_request_texts::kLocalizable;
using mxk_request_texts::kPlural;

// Keys in the order device, Slatex, Deskon.
struct DeviceCountForms {
  // The three hold localization keys, not finished texts. They point at string literals, so
  // copying the struct is cheap and nothing has to be freed.
  const char* device;
  const char* slatex;
  const char* deskon;
  // Must not be called on a set of forms left null, as warning is by default; batchWarning() tests
  // for that first.
  const char* forOptions(MXKActionTargetPlatformOptions options) const {
    return formForOptions(options, device, slatex, deskon);
  }
};

// The wording of one kind of request. The members are filled by position in
// mxk_deviceCountRequestTexts(), and the groups share one type, so two swapped groups would still
// compile and show the wrong text.
struct DeviceCountFamily {
  // progressOne is looked up in the "Localizable" table and progressOther in "Plural"; neither
  // contains a number. success and failure are count formats, each with one %ld.
  DeviceCountForms progressOne, progressOther, success, failure;
  // Null keys mean that the family has no warning wording of its own, and the base class's text is
  // used instead.
  DeviceCountForms warning{nullptr, nullptr, nullptr};
  // Chooses the number in the success text: false counts the whole batch, true only the operations
  // that mxk_successfulRemoteOperations() returns.
  bool successCountsSuccessfulOnly = false;
};

// Builds the batch texts from a family's keys. Each override first asks applies() and hands
// requests outside the family to MXKRequestTexts, so a subclass can narrow the family by
// overriding that one method. The platform options pick the noun, and the batch or the caller
// supplies the count.
class MXKDeviceCountRequestTexts : public MXKRequestTexts {
 public:
  explicit MXKDeviceCountRequestTexts(DeviceCountFamily family) : family_(family) {}

  std::string batchProgress(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                            Options options) const override {
    // The base is named explicitly: a request that does not belong here must get the general
    // wording, not this family's keys.
    if (!applies(request)) return MXKRequestTexts::batchProgress(request, batch, options);
    // Only a batch of exactly one takes the singular form. An empty batch falls through to the
    // plural one, as does a batch of two or more.
    if (batch.remoteTaskOperations().size() == 1) {
      // A single operation has a single target platform, so its options may not be a combination;
      // the singular nouns could not describe one.
      PF_ASSERT(options <= MXKActionTargetPlatformOptionDeskon,
                "Should not receive multiple platform options for a single operation");
      return PFLocalizedString(family_.progressOne.forOptions(options), kLocalizable);
    }
    // This text shows no count, so it is a plain lookup in the "Plural" table and not a count
    // format.
    return PFLocalizedString(family_.progressOther.forOptions(options), kPlural);
  }
  std::string batchSuccess(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                           Options options) const override {
    if (!applies(request)) return MXKRequestTexts::batchSuccess(request, batch, options);
    // Take a batch of 5 of which mxk_successfulRemoteOperations() returns 3: with the flag set the
    // text says "Hid apps on 3 devices", while a family without it, such as lock, reports all 5.
    const std::size_t count = family_.successCountsSuccessfulOnly ? mxk_successfulRemoteOperations(batch).size()
                                                                  : batch.remoteTaskOperations().size();
    return MXKLocalizedStringWithCount(family_.success.forOptions(options), kLocalizable, count);
  }
  std::string batchFailure(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch,
                           Options options) const override {
    if (!applies(request)) return MXKRequestTexts::batchFailure(request, batch, options);
    // The failure text always counts failed operations only, whatever successCountsSuccessfulOnly
    // says: 2 failures in a batch of 5 give "Failed to lock 2 devices".
    return MXKLocalizedStringWithCount(family_.failure.forOptions(options), kLocalizable,
                                       mxk_failedRemoteOperations(batch).size());
  }
  std::string batchWarning(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch, Options options,
                           std::uint64_t warningCount) const override {
    // Testing the device key alone is enough, because a family gives either all three warning keys
    // or none. Of the families below only navigate gives them.
    if (!applies(request) || !family_.warning.device)
      return MXKRequestTexts::batchWarning(request, batch, options, warningCount);
    // The number is the caller's warningCount; the batch is not counted here.
    return MXKLocalizedStringWithCount(family_.warning.forOptions(options), kLocalizable, warningCount);
  }

 protected:
  // Whether the request is one of this family (a volume request only when it mutes).
  virtual bool applies(const KXTTaskRequest&) const { return true; }

 private:
  // Held by value, so each texts object has its own copy and the family it was built from may go
  // out of scope.
  DeviceCountFamily family_;
};

// Adds to the counted texts an explanation for devices whose system cannot hide apps. The batch
// texts stay those of the family.
class MXKHideAppsRequestTexts : public MXKDeviceCountRequestTexts {
 public:
  using MXKDeviceCountRequestTexts::MXKDeviceCountRequestTexts;
  // Works per platform and not per batch: memberOptions selects which system version the text
  // names, so members of a mixed batch can get different explanations for the same error code.
  std::string errorTextForOptions(const KXTTaskRequest& request, const PFErrorRef& error,
                                  Options memberOptions) const override {
    // Both domain and code must match, since a code has a meaning only within its domain. A null
    // error goes to the base class.
    if (error && error->isErrorWithDomainCode(MXKErrorDomain, MXKErrorCodeHideUnsupported))
      return PFLocalizedString(formForOptions(memberOptions, "Requires new OS version to hide apps",
                                              "Requires Tabrix 13 or later to hide apps",
                                              "Requires Varnix 10.15 or later to hide apps"),
                               kLocalizable);
    return MXKRequestTexts::errorTextForOptions(request, error, memberOptions);
  }
};

// A volume request mutes when its volume is zero (within a double's epsilon)
// or below, which the device takes as zero.
bool mutesDevice(const KXTTaskRequest& request) {
  // The pointer form of the cast gives null for any other request class, so such a request simply
  // does not count as muting.
  const auto* volume = dynamic_cast<const LSKSetVolumeRequest*>(&request);
  // The tolerance is tiny, about 2.2e-16: a volume of 0.0 passes, while 0.01 counts as muting only
  // if isMuteRequest() says so.
  return volume && (volume->isMuteRequest() || std::fabs(volume->volume()) <= DBL_EPSILON);
}

// Volume requests share one class name whether they mute or set a level, so this class is
// registered for all of them and sorts them by mutesDevice(). The ones that only set a level get
// the base class's texts throughout.
class MXKMuteRequestTexts : public MXKDeviceCountRequestTexts {
 public:
  using MXKDeviceCountRequestTexts::MXKDeviceCountRequestTexts;
  // Repeats the mutesDevice() test because applies() guards only the batch texts. Without it, a
  // failed change to an audible level could be reported as "Unable to mute".
  std::string errorText(const KXTTaskRequest& request, const PFErrorRef& error) const override {
    if (mutesDevice(request) && error && error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorUnableToMute))
      return PFLocalizedString("Unable to mute", kLocalizable);
    return MXKRequestTexts::errorText(request, error);
  }

 protected:
  // This one override redirects progress, success, failure and warning together, as each of them
  // asks applies() first.
  bool applies(const KXTTaskRequest& request) const override { return mutesDevice(request); }
};

// The family with warning forms, and with error texts that look beneath the outer error:
// LSKErrorUnableToOpenURL says only that opening failed, and the underlying error gives the
// reason.
class MXKNavigateRequestTexts : public MXKDeviceCountRequestTexts {
 public:
  using MXKDeviceCountRequestTexts::MXKDeviceCountRequestTexts;
  // The checks run from specific to general, and the first match decides. Only an error that
  // matches none of them ends at "Unable to navigate".
  std::string errorText(const KXTTaskRequest& request, const PFErrorRef& error) const override {
    if (!error || !error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorUnableToOpenURL))
      return MXKRequestTexts::errorText(request, error);
    // May be null, hence the test in each branch below; an outer error with nothing beneath it
    // gets the general text.
    const PFErrorRef underlying = error->underlyingError();
    // The text is made from the underlying error and not the outer one, so the user reads about
    // the permission and not about the URL.
    if (underlying && underlying->isErrorWithDomainCode(LSKErrorDomain, LSKErrorPermissionDenied))
      return baseErrorText(underlying);
    // Errors that the open-app code recognizes keep that code's description, so the same cause
    // reads alike for both kinds of request.
    if (underlying && mxk_isOpenAppError(underlying)) return mxk_openAppErrorDescriptionWithError(underlying);
    // The domain is tested with the number, since the same number in another domain would mean
    // something else.
    if (underlying && underlying->isErrorWithDomainCode(PFOSStatusErrorDomain, -10826))
      return PFLocalizedString("Permission denied", kLocalizable);
    return PFLocalizedString("Unable to navigate", kLocalizable);
  }
};
}  // namespace

// Builds a fresh table on each call, from request class name to the object that words it. Each
// family lists its groups in the order of DeviceCountFamily: progress for one, progress for
// others, success, failure and, for navigate, warning. Within a group the order is device, Slatex,
// Deskon.
MXKRequestTextsByClassName mxk_deviceCountRequestTexts() {
  DeviceCountFamily hide{{"Hiding apps on device…", "Hiding apps on Slatex…", "Hiding apps on Deskon…"},
                         {"Hiding apps on devices…", "Hiding apps on Slatexes…", "Hiding apps on Deskons…"},
                         {"Hid apps on %ld devices", "Hid apps on %ld Slatexes", "Hid apps on %ld Deskons"},
                         {"Failed to hide apps on %ld devices", "Failed to hide apps on %ld Slatexes",
                          "Failed to hide apps on %ld Deskons"}};
  // Set for hide alone; the other families keep the default and put the size of the whole batch in
  // their success text.
  hide.successCountsSuccessfulOnly = true;
  DeviceCountFamily lock{{"Locking device…", "Locking Slatex…", "Locking Deskon…"},
                         {"Locking devices…", "Locking Slatexes…", "Locking Deskons…"},
                         {"Locked %ld devices", "Locked %ld Slatexes", "Locked %ld Deskons"},
                         {"Failed to lock %ld devices", "Failed to lock %ld Slatexes", "Failed to lock %ld Deskons"}};
  DeviceCountFamily unlock{
      {"Unlocking device…", "Unlocking Slatex…", "Unlocking Deskon…"},
      {"Unlocking devices…", "Unlocking Slatexes…", "Unlocking Deskons…"},
      {"Unlocked %ld devices", "Unlocked %ld Slatexes", "Unlocked %ld Deskons"},
      {"Failed to unlock %ld devices", "Failed to unlock %ld Slatexes", "Failed to unlock %ld Deskons"}};
  DeviceCountFamily mute{{"Muting device…", "Muting Slatex…", "Muting Deskon…"},
                         {"Muting devices…", "Muting Slatexes…", "Muting Deskons…"},
                         {"Muted %ld devices", "Muted %ld Slatexes", "Muted %ld Deskons"},
                         {"Failed to mute %ld devices", "Failed to mute %ld Slatexes", "Failed to mute %ld Deskons"}};
  // The fifth group fills warning, which turns on the family's own text in batchWarning(). In the
  // success and warning forms the number comes first: "2 devices navigated".
  DeviceCountFamily navigate{
      {"Navigating device…", "Navigating Slatex…", "Navigating Deskon…"},
      {"Navigating devices…", "Navigating Slatexes…", "Navigating Deskons…"},
      {"%ld devices navigated", "%ld Slatexes navigated", "%ld Deskons navigated"},
      {"Failed to navigate %ld devices", "Failed to navigate %ld Slatexes", "Failed to navigate %ld Deskons"},
      {"%ld devices had issues navigating", "%ld Slatexes had issues navigating", "%ld Deskons had issues navigating"}};
  // The keys are class names written as strings, which the compiler cannot check; renaming a
  // request class means changing its entry here too. Lock and unlock need no error wording of
  // their own and use the shared class directly.
  return {
      {"LSKHideAppsRequest", std::make_shared<MXKHideAppsRequestTexts>(hide)},
      {"LSKLockRequest", std::make_shared<MXKDeviceCountRequestTexts>(lock)},
      {"LSKUnlockRequest", std::make_shared<MXKDeviceCountRequestTexts>(unlock)},
      {"LSKSetVolumeRequest", std::make_shared<MXKMuteRequestTexts>(mute)},
      {"LSKOpenURLRequest", std::make_shared<MXKNavigateRequestTexts>(navigate)},
  };
}
