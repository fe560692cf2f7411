#pragma once
// What a running PIN invitation session reports of itself: whether it is
// complete, the students it enrolled and how many answers it refused (a
// wrong PIN, one that is not all digits, any answer once the session's
// wrong PINs are used up). Secure-coded ("isSessionComplete" as a number,
// "studentIdentifiers" as an array of strings, "refusedAnswerCount" as a
// number, absent from older archives) and as a dictionary
// ("IsSessionComplete", "StudentIdenfiers", "RefusedAnswerCount").

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class MXKInvitationSessionState : public PFObject {
 public:
  MXKInvitationSessionState() = default;
  // A key holding anything else fails the decode.
  explicit MXKInvitationSessionState(PFCoder& coder);

  bool isSessionComplete() const { return sessionComplete_; }
  void setSessionComplete(bool complete) { sessionComplete_ = complete; }
  const std::vector<std::string>& studentIdentifiers() const { return studentIdentifiers_; }
  void setStudentIdentifiers(std::vector<std::string> identifiers) { studentIdentifiers_ = std::move(identifiers); }
  std::int64_t refusedAnswerCount() const { return refusedAnswerCount_; }
  void setRefusedAnswerCount(std::int64_t count) { refusedAnswerCount_ = count; }

  PFValue::Dictionary dictionaryRepresentation() const;
  // Entries of the wrong kind are left out.
  static std::shared_ptr<MXKInvitationSessionState> instanceFromDictionary(const PFValue::Dictionary& dictionary);

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;
  std::string description() const override;

 private:
  bool sessionComplete_ = false;
  std::vector<std::string> studentIdentifiers_;
  std::int64_t refusedAnswerCount_ = 0;
};

using MXKInvitationSessionStateRef = std::shared_ptr<MXKInvitationSessionState>;
