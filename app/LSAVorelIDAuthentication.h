#pragma once
// The stand-in app's account sign-in: each sign-in takes the next scripted
// outcome (results or an error), in order, and the record keeps the user
// name each one was shown with. A successful sign-in makes its user name
// the signed-in account. With nothing scripted a sign-in fails as if the
// teacher cancelled it. Completions arrive from another thread, as the
// platform's do. Main thread.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/core/primitives/MXKVorelIDAuthenticationPrimitives.h"

class LSAVorelIDAuthentication : public MXKVorelIDAuthenticationPrimitives,
                                 public std::enable_shared_from_this<LSAVorelIDAuthentication> {
 public:
  struct Outcome {
    PFValue::Dictionary results;
    PFErrorRef error;
  };
  // A sign-in of `username` that gives `tokensByServiceIdentifier`.
  static Outcome signIn(const std::string& username, const std::string& alternateDSID,
                        const PFValue::Dictionary& tokensByServiceIdentifier);
  // The error a cancelled sign-in gives.
  static PFErrorRef cancelledError();

  void scriptNext(Outcome outcome) { outcomes_.push_back(std::move(outcome)); }
  void setSignedInUsername(std::optional<std::string> username) { signedInUsername_ = std::move(username); }
  // The user name each sign-in was shown with (nothing: an empty field).
  const std::vector<std::optional<std::string>>& shownUsernames() const { return shown_; }
  std::size_t unusedOutcomeCount() const { return outcomes_.size(); }

  std::shared_ptr<MXKVorelIDAuthenticationController> makeAuthenticationController() override;
  std::shared_ptr<PFObject> makePasswordResetAuthenticationContextForUsername(const std::string& username) override;
  std::optional<std::string> signedInUsername() override { return signedInUsername_; }

  // The controller's side.
  Outcome takeOutcomeShownWith(const std::shared_ptr<PFObject>& context);

 private:
  std::deque<Outcome> outcomes_;
  std::vector<std::optional<std::string>> shown_;
  std::optional<std::string> signedInUsername_;
};
