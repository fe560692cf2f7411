#pragma once
// The person at a simulated device: what they type when an invitation shows
// and how they answer a teacher who asks to connect over the relay. The
// device asks it on the main thread; tests substitute their own.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/lessonarykit/values/LSKCourseInvitation.h"
#include "platform/lessonarykit/requests/LSKRemoteConnectionResultObject.h"

class LSKSimulatedStudentUser {
 public:
  virtual ~LSKSimulatedStudentUser() = default;
  // Whether the student turns the invitation down.
  virtual bool declinesInvitation(const LSKCourseInvitation& invitation) = 0;
  // The PIN the student types; nothing leaves the invitation on the screen
  // unanswered.
  virtual std::optional<std::string> PINForInvitation(const LSKCourseInvitation& invitation) = 0;
  // An LSKRemoteConnectionResultObject response value.
  virtual std::int64_t answerToRemoteConnection() = 0;
  // Whether the student goes to an invitation the device sees at all.
  virtual bool answersInvitations() const { return true; }
};

// Answers the same way every time.
class LSKScriptedStudentUser : public LSKSimulatedStudentUser {
 public:
  LSKScriptedStudentUser() = default;
  explicit LSKScriptedStudentUser(std::optional<std::string> PIN, bool declines = false,
                                  std::int64_t remoteConnectionAnswer = LSKRemoteConnectionResultObject::Accepted)
      : PIN_(std::move(PIN)), declines_(declines), remoteConnectionAnswer_(remoteConnectionAnswer) {}

  bool declinesInvitation(const LSKCourseInvitation&) override { return declines_; }
  std::optional<std::string> PINForInvitation(const LSKCourseInvitation&) override { return PIN_; }
  std::int64_t answerToRemoteConnection() override { return remoteConnectionAnswer_; }
  // One who has a PIN to type, or one who will turn it down.
  bool answersInvitations() const override { return PIN_.has_value() || declines_; }

  void setPIN(std::optional<std::string> PIN) { PIN_ = std::move(PIN); }
  void setDeclines(bool declines) { declines_ = declines; }
  void setRemoteConnectionAnswer(std::int64_t answer) { remoteConnectionAnswer_ = answer; }

 private:
  std::optional<std::string> PIN_;
  bool declines_ = false;
  std::int64_t remoteConnectionAnswer_ = LSKRemoteConnectionResultObject::Accepted;
};
