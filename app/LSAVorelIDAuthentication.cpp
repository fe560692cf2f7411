/*
 * Plays account sign-ins from a queue of scripted outcomes. A controller holds its service weakly;
 * on authenticate it takes the front outcome, which also records the user name shown and may
 * change the signed-in one, and then passes the outcome to the completion on a worker thread. The
 * service must be owned by a shared_ptr before it makes a controller, or weak_from_this() is empty
 * and the sign-in ends as cancelled.
 */
#include "app/LSAVorelIDAuthentication.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFWorkerPool.h"

namespace {

class Context : public PFObject {
 public:
  explicit Context(std::string username) : username(std::move(username)) {}
  std::string username;
};

class Controller : public MXKVorelIDAuthenticationController {
 public:
  explicit Controller(std::weak_ptr<LSAVorelIDAuthentication> service) : service_(std::move(service)) {}
  void authenticateWithContextCompletion(const std::shared_ptr<PFObject>& context, Completion completion) override {
    PF_ASSERT_MAIN_THREAD();
    auto service = service_.lock();
    // Taken before the hop to the pool, so the queue and the records are touched here on the main
    // thread. With the service gone the sign-in ends as cancelled.
    auto outcome = service ? service->takeOutcomeShownWith(context)
                           : LSAVorelIDAuthentication::Outcome{{}, LSAVorelIDAuthentication::cancelledError()};
    // Outcome and completion move into the task, so it needs neither the controller nor the
    // service alive.
    PFWorkerPool::shared().submit([outcome = std::move(outcome), completion = std::move(completion)] {
      completion(outcome.results, outcome.error);
    });
  }

 private:
  std::weak_ptr<LSAVorelIDAuthentication> service_;
};

}  // namespace

LSAVorelIDAuthentication::Outcome LSAVorelIDAuthentication::signIn(const std::string& username,
                                                                   const std::string& alternateDSID,
                                                                   const PFValue::Dictionary& tokensByServiceIdentifier) {
  return {{{MXKVorelIDAuthenticationUsernameKey, PFValue(username)},
           {MXKVorelIDAuthenticationAlternateDSIDKey, PFValue(alternateDSID)},
           {MXKVorelIDAuthenticationTokensByServiceIdentifierKey, PFValue(tokensByServiceIdentifier)}},
          nullptr};
}

PFErrorRef LSAVorelIDAuthentication::cancelledError() {
  return PFError::errorWithDomain("LSAVorelIDAuthenticationErrorDomain", -7003,
                                  {{PFLocalizedDescriptionKey, PFValue("The sign-in was cancelled.")}});
}

std::shared_ptr<MXKVorelIDAuthenticationController> LSAVorelIDAuthentication::makeAuthenticationController() {
  return std::make_shared<Controller>(weak_from_this());
}

std::shared_ptr<PFObject> LSAVorelIDAuthentication::makePasswordResetAuthenticationContextForUsername(
    const std::string& username) {
  return std::make_shared<Context>(username);
}

LSAVorelIDAuthentication::Outcome LSAVorelIDAuthentication::takeOutcomeShownWith(
    const std::shared_ptr<PFObject>& context) {
  auto shown = std::dynamic_pointer_cast<Context>(context);
  // A null context, or one of another type, is recorded as nullopt; the entry is added even when
  // no outcome is left.
  shown_.push_back(shown ? std::optional<std::string>(shown->username) : std::nullopt);
  if (outcomes_.empty()) return {{}, cancelledError()};
  auto outcome = std::move(outcomes_.front());
  outcomes_.pop_front();
  // An error leaves the signed-in account as it was, as do results without a string user name.
  if (!outcome.error) {
    auto it = outcome.results.find(MXKVorelIDAuthenticationUsernameKey);
    if (it != outcome.results.end() && it->second.stringValue()) signedInUsername_ = *it->second.stringValue();
  }
  return outcome;
}
