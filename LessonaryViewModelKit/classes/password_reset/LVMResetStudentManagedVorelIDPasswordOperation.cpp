/*
 * Asks the school web service to reset a student's password and turns the answer into an
 * LVMTemporaryPassword or an error. On the main thread startTask() sends the request and
 * taskDidFinish() reads the answer, then ends the operation or sets a timer that leads back to
 * startTask(). task_ and retryTimer_ hold what is pending, so that cancelling can stop it. Answers
 * in the 400 range become error 106 with the recognised reason as its underlying error, and both
 * the failure text and the operation that signs the teacher in look at that inner code.
 */
#include "LessonaryViewModelKit/classes/password_reset/LVMResetStudentManagedVorelIDPasswordOperation.h"

#include <cmath>
#include <cstdlib>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKAttributedStringPrimitives.h"
#include "MentorixKit/core/primitives/MXKFontPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/kestrix/KXTError.h"

// The first text of each pair is the key that the LVMLocalizedString calls below pass, so the two
// places have to change together.
LVM_LOCALIZED_TABLE("Localizable", {
  {"Resetting password…", "Resetting password…"},
  {"Password reset", "Password reset"},
  {"Temporary password: %@", "Temporary password: %@"},
  {"Password reset failed", "Password reset failed"},
  {"Your Vorel ID is not authorized to reset this student’s password",
   "Your Vorel ID is not authorized to reset this student’s password"},
});

namespace {

// The school web service; a setting of the build.
constexpr const char* kSchoolServicesBaseURL = "https://school-services.vorel.com/";

// Code 0 stands for an unrecognised reason and gives a bare 106; code 100 gives 106 with 100
// underneath.
PFErrorRef clientError(long underlyingCode) {
  if (underlyingCode == 0) return MXKError(106);
  return MXKErrorWithCodeAndUserInfo(106, PFValue::Dictionary{{PFUnderlyingErrorKey, PFErrorValue(MXKError(underlyingCode))}});
}

}  // namespace

LVMResetStudentManagedVorelIDPasswordOperation::LVMResetStudentManagedVorelIDPasswordOperation(
    std::string studentManagedVorelID, std::string mentorixManagedVorelID, std::string mentorixAlternateDSID,
    std::vector<std::string> mentorixKeystormTokens, std::optional<std::string> userAgent, double timeoutInterval,
    PFHTTPSTransportRef transport)
    : studentManagedVorelID_(std::move(studentManagedVorelID)),
      mentorixManagedVorelID_(std::move(mentorixManagedVorelID)),
      mentorixAlternateDSID_(std::move(mentorixAlternateDSID)),
      mentorixKeystormTokens_(std::move(mentorixKeystormTokens)),
      userAgent_(std::move(userAgent)),
      timeoutInterval_(timeoutInterval),
      transport_(std::move(transport)) {
  // The checks read the members because the parameters have been moved from by now. Empty tokens
  // and an empty alternate identifier are let through and go into the request as they are.
  PF_ASSERT(!studentManagedVorelID_.empty(), "Invalid parameter not satisfying: %@", "studentManagedVorelID");
  PF_ASSERT(!mentorixManagedVorelID_.empty(), "Invalid parameter not satisfying: %@", "mentorixManagedVorelID");
  PF_ASSERT(transport_ != nullptr, "Invalid parameter not satisfying: %@", "transport");
}

// A setting that is not a string, or that gives no URL, counts as no override, and the built-in
// address is used.
std::optional<PFURL> LVMResetStudentManagedVorelIDPasswordOperation::overriddenPasswordResetURL() {
  const PFValue value = MXK::P()->userDefaults()->objectForKey(kOverrideURLDefaultsKey);
  if (const std::string* text = value.stringValue()) return PFURL::URLWithString(*text);
  return std::nullopt;
}

PFURL LVMResetStudentManagedVorelIDPasswordOperation::vipURL() { return *PFURL::URLWithString(kSchoolServicesBaseURL); }

PFURL LVMResetStudentManagedVorelIDPasswordOperation::vipPasswordResetURL() {
  // The base ends with a slash, so the path starts without one.
  return *PFURL::URLWithString(vipURL().absoluteString() + "app/lessonary/person/password/reset");
}

PFResult<PFURL> LVMResetStudentManagedVorelIDPasswordOperation::passwordResetURL() {
  auto overridden = overriddenPasswordResetURL();
  if (!overridden) return vipPasswordResetURL();
  // The request carries the teacher's tokens, so an override has to be https and name a host. One
  // that does not ends the operation with an error; falling back to the built-in address would
  // hide the wrong setting.
  if (overridden->scheme() != "https" || overridden->host().empty())
    return KXTErrorWithCodeAndUserInfo(KXTErrorInvalidParameter,
                                       {{kKXTInvalidParameterErrorKey, PFValue(kOverrideURLDefaultsKey)}});
  return *overridden;
}

// Status and body must both match exactly. The body is what tells the two 403 cases apart:
// FORBIDDEN gives 101 and REQUESTER_NOT_AUTHORIZED gives 102, while a 401 with the body FORBIDDEN
// gives null.
PFErrorRef LVMResetStudentManagedVorelIDPasswordOperation::underlyingClientErrorFromBodyStatusCode(const std::string& body,
                                                                                                   long statusCode) {
  if (statusCode == 400 && body == "MALFORMED_REQUEST_BODY") return MXKError(103);
  if (statusCode == 401 && body == "UNAUTHORIZED") return MXKError(100);
  if (statusCode == 403 && body == "FORBIDDEN") return MXKError(101);
  if (statusCode == 403 && body == "REQUESTER_NOT_AUTHORIZED") return MXKError(102);
  return nullptr;
}

// Two examples: 404 gives a bare 106, and 401 with UNAUTHORIZED gives 106 around 100. Of these
// codes only 105, from a 503, leads to another try; a status not listed, such as 502, gives 1.
PFErrorRef LVMResetStudentManagedVorelIDPasswordOperation::errorFromBodyStatusCode(const std::string& body,
                                                                                   long statusCode) {
  if (statusCode >= 400 && statusCode <= 499) {
    auto underlying = underlyingClientErrorFromBodyStatusCode(body, statusCode);
    return underlying ? clientError(underlying->code()) : clientError(0);
  }
  if (statusCode == 500) return MXKError(104);
  if (statusCode == 503) return MXKError(105);
  return MXKError(1);
}

double LVMResetStudentManagedVorelIDPasswordOperation::retryDelayForRetryAfter(const std::optional<std::string>& retryAfter) {
  if (!retryAfter || retryAfter->empty()) return kMinimumRetryDelay;
  const char* begin = retryAfter->c_str();
  char* end = nullptr;
  const double seconds = std::strtod(begin, &end);
  // The whole text must be one finite number. "5 minutes" stops at the space, a date does not
  // start with a number, and "inf" parses but is not finite; all three give the minimum delay.
  if (end == begin || *end != '\0' || !std::isfinite(seconds)) return kMinimumRetryDelay;
  // A zero or negative number is raised to the minimum, and a very long wait is cut to the
  // maximum.
  return std::min(kMaximumRetryDelay, std::max(kMinimumRetryDelay, seconds));
}

// Has three outcomes: a password, an error, or neither.
LVMResetStudentManagedVorelIDPasswordOperation::Reading LVMResetStudentManagedVorelIDPasswordOperation::readResponse(
    const PFHTTPResponse& response) {
  if (response.statusCode == 200) {
    PFErrorRef error;
    auto json = PFJSON::parse(response.body, 0, &error);
    if (!json) return {nullptr, error ? error : MXKError(1)};
    const PFValue& password = (*json)["temporary_password"];
    if (const std::string* text = password.stringValue()) {
      // Shown as sent or not at all: a cleaned copy would be a wrong password.
      if (PFStringByCleaningOutsideText(*text, kMaximumTemporaryPasswordCharacters) != *text) return {nullptr, MXKError(1)};
      return {std::make_shared<LVMTemporaryPassword>(*text), nullptr};
    }
    // A member of another type is not a password the teacher could read out.
    if (!password.isNull()) return {nullptr, MXKError(1)};
    // Neither password nor error: the service accepted the reset but sent no password, and
    // taskDidFinish() ends this as a success with a null result.
    return {nullptr, nullptr};
  }
  // Text that is not UTF-8 counts as no recognised text: only exact ASCII
  // words are recognised, which never match bytes that are not UTF-8.
  return {nullptr, errorFromBodyStatusCode(std::string(response.body.begin(), response.body.end()), response.statusCode)};
}

PFHTTPRequest LVMResetStudentManagedVorelIDPasswordOperation::makeRequest(const PFURL& url) const {
  PFValue::Array tokens;
  for (const auto& token : mentorixKeystormTokens_) tokens.push_back(PFValue(token));
  // The tokens are declared for the same service identifier under which the calling operation
  // looked them up in the credential.
  PFValue body = PFValue::Dictionary{
      {"requested_by",
       PFValue::Dictionary{
           {"managed_vorel_id", PFValue(mentorixManagedVorelID_)},
           {"ks_token_info", PFValue::Dictionary{{"usage_for", PFValue(lessonaryResetPasswordServiceIdentifier())},
                                                 {"alternate_ds_id", PFValue(mentorixAlternateDSID_)},
                                                 {"ks_tokens", PFValue(tokens)}}}}},
      {"requested_for_managed_vorel_id", PFValue(studentManagedVorelID_)}};
  PFHTTPRequest request;
  request.method = "POST";
  request.url = url;
  // Applies to one try, since the request is built anew for each; the waits between tries come on
  // top.
  request.timeoutSeconds = timeoutInterval_;
  if (userAgent_) request.headers.emplace_back("User-Agent", *userAgent_);
  request.headers.emplace_back("X-Server-Protocol-Version", "1");
  request.headers.emplace_back("Content-Type", "application/json;charset=UTF8");
  PFErrorRef error;
  auto data = PFJSON::serializeData(body, 0, &error);
  PF_ASSERT(data.has_value(), "The password-reset body cannot be written: %@", error);
  request.body = std::move(*data);
  return request;
}

void LVMResetStudentManagedVorelIDPasswordOperation::main() {
  // The strong pointer keeps the operation alive until the block has run.
  auto self = sharedAs<LVMResetStudentManagedVorelIDPasswordOperation>();
  PFRunLoop::main().performBlock([self] { self->startTask(); });
}

void LVMResetStudentManagedVorelIDPasswordOperation::didCancel() {
  auto self = sharedAs<LVMResetStudentManagedVorelIDPasswordOperation>();
  PFRunLoop::main().performBlock([self] { self->cancelIfNeeded(); });
}

// Stops whichever of the request and the retry timer is pending, then ends the operation. One that
// is not executing is left alone, so a late cancel cannot replace a result already given.
void LVMResetStudentManagedVorelIDPasswordOperation::cancelIfNeeded() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  if (task_) task_->cancel();
  task_ = nullptr;
  if (retryTimer_) retryTimer_->cancel();
  retryTimer_ = nullptr;
  endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
}

// Runs for the first try and for each retry, and asks for the address every time, so an override
// changed in between takes effect.
void LVMResetStudentManagedVorelIDPasswordOperation::startTask() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  // The cancelled mark can be set while the block posted by didCancel() still waits behind this
  // one; checking it here keeps the request from being sent at all.
  if (isCanceled()) {
    endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    return;
  }
  auto url = passwordResetURL();
  if (!url) {
    endOperationWithError(url.error());
    return;
  }
  std::weak_ptr<LVMResetStudentManagedVorelIDPasswordOperation> weak =
      weakAs<LVMResetStudentManagedVorelIDPasswordOperation>();
  // The operation keeps the task, so the completion holds the operation only weakly and no cycle
  // arises.
  task_ = transport_->send(makeRequest(*url), [weak](PFResult<PFHTTPResponse> result) {
    if (auto self = weak.lock()) self->taskDidFinish(std::move(result));
  });
}

void LVMResetStudentManagedVorelIDPasswordOperation::taskDidFinish(PFResult<PFHTTPResponse> result) {
  PF_ASSERT_MAIN_THREAD();
  // Cleared before the executing check, so a finished task is not kept or cancelled later.
  task_ = nullptr;
  if (!isExecuting()) return;
  // No HTTP answer arrived at all, for instance after a timeout; this ends the operation without a
  // retry.
  if (!result) {
    endOperationWithError(result.error());
    return;
  }
  Reading reading = readResponse(*result);
  if (!reading.error) {
    endOperationWithResultObject(reading.resultObject);
    return;
  }
  // An unusable body in a 200 answer ends here, ahead of the retry, because the service has
  // already accepted the reset.
  if (result->statusCode == 200) {
    endOperationWithError(reading.error);
    return;
  }
  const std::string requestUUID = result->headerValue("X-Vorel-Request-UUID").value_or("");
  lvm_lessonaryGeneral().error(
      "Password reset failed. Request UUID: %{public}@. HTTP response code: %{public}@. Error: %{public}@.", requestUUID,
      std::to_string(result->statusCode), reading.error->verboseDescription());
  // Only a 503 is tried again, and only while tries are left. The count drops before the timer is
  // set, so a service that stays unavailable ends the operation with 105.
  if (reading.error->isErrorWithDomainCode(MXKErrorDomain, 105) && retriesLeft_ > 0) {
    --retriesLeft_;
    const double delay = retryDelayForRetryAfter(result->headerValue("Retry-After"));
    lvm_lessonaryGeneral().info("Retrying password reset after %.0f seconds", delay);
    std::weak_ptr<LVMResetStudentManagedVorelIDPasswordOperation> weak =
        weakAs<LVMResetStudentManagedVorelIDPasswordOperation>();
    retryTimer_ = PFRunLoop::main().scheduleTimer(delay, [weak] {
      if (auto self = weak.lock()) self->retryTimerDidFire();
    });
    return;
  }
  endOperationWithError(reading.error);
}

// A timer event that arrives after the operation has ended sends nothing.
void LVMResetStudentManagedVorelIDPasswordOperation::retryTimerDidFire() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  retryTimer_ = nullptr;
  startTask();
}

// Needs no instance, so the operation that makes this call can show the text before the call
// exists.
std::string LVMResetStudentManagedVorelIDPasswordOperation::localizedProgressDescription() {
  return LVMLocalizedString("Resetting password…", "Reset password progress description");
}

std::shared_ptr<PFAttributedString> LVMResetStudentManagedVorelIDPasswordOperation::successDescriptionForTemporaryPassword(
    const std::string& password) {
  const std::string firstLine = LVMLocalizedString("Password reset", "Password reset success confirmation") + "\n";
  const std::string format =
      LVMLocalizedString("Temporary password: %@", "Temporary password prefix (%@ is the temporary password)");
  auto text = std::make_shared<PFMutableAttributedString>(firstLine + PFFormat(format, password));
  const auto placeholder = format.find("%@");
  // The bold range is worked out from the format, as a search for a password such as "reset" would
  // hit the first line. With the English texts the first line takes 15 characters and the
  // placeholder stands at 20, so an 8-character password is bold from 35 for 8. A translation
  // without the placeholder gets no bold part.
  if (placeholder != std::string::npos) {
    auto ui = MXK::P()->UI();
    ui->attributedString()->addAttributeForFontToRangeOfString(ui->font()->boldSystemFontOfSize(16),
                                                               PFRange{firstLine.size() + placeholder, password.size()}, text);
  }
  return text;
}

std::shared_ptr<PFAttributedString> LVMResetStudentManagedVorelIDPasswordOperation::mxk_localizedSuccessDescriptionForPlatformOptions(
    MXKActionTargetPlatformOptions) const {
  // Null before a successful end and after a 200 answer without a password; the text then has
  // nothing after its prefix.
  auto password = std::dynamic_pointer_cast<LVMTemporaryPassword>(resultObject());
  return successDescriptionForTemporaryPassword(password ? password->password() : std::string());
}

std::string LVMResetStudentManagedVorelIDPasswordOperation::mxk_localizedFailureDescriptionForPlatformOptions(
    MXKActionTargetPlatformOptions) const {
  auto failure = error();
  if (failure && failure->isErrorWithDomainCode(MXKErrorDomain, 106)) {
    auto underlying = failure->underlyingError();
    // 101 and 102 both mean that the teacher may not do this, so they share one text. Expired
    // tokens, 100, fall through to the general one. The domain is compared too, because another
    // domain may use the same numbers.
    if (underlying && underlying->domain() == MXKErrorDomain && (underlying->code() == 101 || underlying->code() == 102))
      return LVMLocalizedString("Your Vorel ID is not authorized to reset this student’s password",
                                "Reset password not authorized progress description");
  }
  return LVMLocalizedString("Password reset failed", "Reset password failed progress description");
}

std::string LVMResetStudentManagedVorelIDPasswordOperation::description() const {
  // The identifiers name whose password; the tokens stay out.
  return PFFormat("<LVMResetStudentManagedVorelIDPasswordOperation: student %@, %lu tokens>", studentManagedVorelID_,
                  mentorixKeystormTokens_.size());
}

void LVMTemporaryPassword::clear() {
  // Through a volatile pointer, so the overwrite of memory about to be
  // released is not optimised away.
  volatile char* bytes = password_.data();
  // The overwrite has to come before password_.clear(), which sets the size to 0 and would leave
  // this loop nothing to cover.
  for (std::size_t index = 0; index < password_.size(); ++index) bytes[index] = 0;
  password_.clear();
}
