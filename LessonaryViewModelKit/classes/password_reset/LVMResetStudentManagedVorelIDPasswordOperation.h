#pragma once
// One authenticated call of the school web service that resets a student's
// managed-account password: a JSON POST over HTTPS carrying the teacher's
// managed account identifier, alternate account identifier and tokens for
// the reset service. It ends with the temporary password (an
// LVMTemporaryPassword) or an error of MXKErrorDomain. An
// answer of 503 is tried again twice, after the delay its "Retry-After"
// asks for (3 to 10 seconds, on the main run loop's clock).
//
// The URL is "LessonaryPasswordResetOverrideURL" of the user defaults when
// set, else the service's own; an override that is not an https URL fails
// the call (invalid parameter naming the key) rather than send the teacher's
// tokens in the clear. Neither the request body, the tokens nor the
// temporary password is ever logged. Main thread; main() and cancel() may
// run on any thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/client/MXKRequestTexts.h"
#include "platform/foundation/PFAttributedString.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFHTTPSTransport.h"
#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFURL.h"
#include "platform/kestrix/KXTOperation.h"

// The result object of a successful reset.
class LVMTemporaryPassword : public PFObject {
 public:
  explicit LVMTemporaryPassword(std::string password) : password_(std::move(password)) {}
  const std::string& password() const { return password_; }
  // Once it has been handed on: the characters are overwritten, not just
  // released, and the password reads as empty from then on.
  void clear();
  // A secret: the description never shows it.
  std::string description() const override { return "<LVMTemporaryPassword>"; }

 private:
  std::string password_;
};

class LVMResetStudentManagedVorelIDPasswordOperation : public KXTOperation {
 public:
  static constexpr const char* kOverrideURLDefaultsKey = "LessonaryPasswordResetOverrideURL";
  static constexpr double kMinimumRetryDelay = 3;
  static constexpr double kMaximumRetryDelay = 10;
  // A temporary password is read out to the student: one longer than this,
  // or holding control or hidden direction characters, is no password
  // anyone could type, and the answer counts as unreadable.
  static constexpr std::size_t kMaximumTemporaryPasswordCharacters = 128;

  LVMResetStudentManagedVorelIDPasswordOperation(std::string studentManagedVorelID, std::string mentorixManagedVorelID,
                                                 std::string mentorixAlternateDSID,
                                                 std::vector<std::string> mentorixKeystormTokens,
                                                 std::optional<std::string> userAgent, double timeoutInterval,
                                                 PFHTTPSTransportRef transport = PFDefaultHTTPSTransport());
  std::string className() const override { return "LVMResetStudentManagedVorelIDPasswordOperation"; }

  static std::string lessonaryResetPasswordServiceIdentifier() { return "com.vorel.ks.lessonary.pwdchg"; }
  // Nothing when the key is absent or its string is no URL.
  static std::optional<PFURL> overriddenPasswordResetURL();
  static PFURL vipURL();
  static PFURL vipPasswordResetURL();
  // The override when there is one (it must be https), else the service's.
  static PFResult<PFURL> passwordResetURL();

  static PFErrorRef errorFromBodyStatusCode(const std::string& body, long statusCode);
  static PFErrorRef underlyingClientErrorFromBodyStatusCode(const std::string& body, long statusCode);
  // The delay before another try, from a "Retry-After" value.
  static double retryDelayForRetryAfter(const std::optional<std::string>& retryAfter);

  // What an answer means: success (a password or none), or an error; a
  // retry is for error 105 while tries are left. Reads outside bytes.
  struct Reading {
    std::shared_ptr<PFObject> resultObject;
    PFErrorRef error;
  };
  static Reading readResponse(const PFHTTPResponse& response);

  // The request of one try.
  PFHTTPRequest makeRequest(const PFURL& url) const;

  const std::string& studentManagedVorelID() const { return studentManagedVorelID_; }
  const std::string& mentorixManagedVorelID() const { return mentorixManagedVorelID_; }
  const std::string& mentorixAlternateDSID() const { return mentorixAlternateDSID_; }
  const std::vector<std::string>& mentorixKeystormTokens() const { return mentorixKeystormTokens_; }
  const std::optional<std::string>& userAgent() const { return userAgent_; }
  double timeoutInterval() const { return timeoutInterval_; }

  // Progress-sheet texts.
  static std::string localizedProgressDescription();
  std::shared_ptr<PFAttributedString> mxk_localizedSuccessDescriptionForPlatformOptions(
      MXKActionTargetPlatformOptions options) const;
  std::string mxk_localizedFailureDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const;
  // The two-line success text with the password in bold.
  static std::shared_ptr<PFAttributedString> successDescriptionForTemporaryPassword(const std::string& password);

  std::string description() const override;

 protected:
  void main() override;
  void didCancel() override;

 private:
  void startTask();
  void taskDidFinish(PFResult<PFHTTPResponse> result);
  void retryTimerDidFire();
  void cancelIfNeeded();

  std::string studentManagedVorelID_;
  std::string mentorixManagedVorelID_;
  std::string mentorixAlternateDSID_;
  std::vector<std::string> mentorixKeystormTokens_;
  std::optional<std::string> userAgent_;
  double timeoutInterval_;
  PFHTTPSTransportRef transport_;
  PFCancelableRef task_;
  PFCancelableRef retryTimer_;
  unsigned retriesLeft_ = 2;
};
