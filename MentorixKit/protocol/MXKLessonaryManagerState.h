#pragma once
// A read-only picture of the class session for diagnosis: idle and browsing,
// the school directory's data, the enrolled and nearby counts, the session
// and teacher identities, this computer's address, every device connection
// and the invitation session. Secure-coded, and as a dictionary for the
// state dump (which has no address entry).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/protocol/MXKComponentState.h"
#include "MentorixKit/protocol/MXKDeviceConnectionManagerState.h"
#include "MentorixKit/protocol/MXKInvitationSessionState.h"
#include "platform/foundation/PFObject.h"

class MXKLessonaryManagerState : public PFObject, public MXKComponentState {
 public:
  MXKLessonaryManagerState() = default;
  // A key holding anything else fails the decode; a missing number reads as
  // NO or 0, a missing object as none.
  explicit MXKLessonaryManagerState(PFCoder& coder);

  bool isIdle() const { return idle_; }
  void setIdle(bool idle) { idle_ = idle; }
  bool isBrowsing() const { return browsing_; }
  void setBrowsing(bool browsing) { browsing_ = browsing; }
  bool hasPopulatedVSMData() const { return populatedVSMData_; }
  void setPopulatedVSMData(bool populated) { populatedVSMData_ = populated; }
  std::int64_t enrolledDeviceCount() const { return enrolledDeviceCount_; }
  void setEnrolledDeviceCount(std::int64_t count) { enrolledDeviceCount_ = count; }
  std::int64_t enrolledStudentCount() const { return enrolledStudentCount_; }
  void setEnrolledStudentCount(std::int64_t count) { enrolledStudentCount_ = count; }
  std::int64_t nearbyDeviceCount() const { return nearbyDeviceCount_; }
  void setNearbyDeviceCount(std::int64_t count) { nearbyDeviceCount_ = count; }
  const std::optional<std::string>& activeSessionIdentifier() const { return activeSessionIdentifier_; }
  void setActiveSessionIdentifier(std::optional<std::string> value) { activeSessionIdentifier_ = std::move(value); }
  const std::optional<std::string>& activeIdentityFingerprint() const { return activeIdentityFingerprint_; }
  void setActiveIdentityFingerprint(std::optional<std::string> value) { activeIdentityFingerprint_ = std::move(value); }
  const std::optional<std::string>& stagedIdentityFingerprint() const { return stagedIdentityFingerprint_; }
  void setStagedIdentityFingerprint(std::optional<std::string> value) { stagedIdentityFingerprint_ = std::move(value); }
  const std::optional<std::string>& IPAddress() const { return IPAddress_; }
  void setIPAddress(std::optional<std::string> value) { IPAddress_ = std::move(value); }
  const std::optional<std::string>& commonName() const { return commonName_; }
  void setCommonName(std::optional<std::string> value) { commonName_ = std::move(value); }
  const std::vector<MXKDeviceConnectionManagerStateRef>& deviceConnectionManagerStates() const {
    return deviceConnectionManagerStates_;
  }
  void setDeviceConnectionManagerStates(std::vector<MXKDeviceConnectionManagerStateRef> states) {
    deviceConnectionManagerStates_ = std::move(states);
  }
  // App activity assertions held (the tool's "fetchState" shows it; not a
  // field the apps read).
  std::int64_t activityAssertionCount() const { return activityAssertionCount_; }
  void setActivityAssertionCount(std::int64_t count) { activityAssertionCount_ = count; }
  const MXKInvitationSessionStateRef& invitationSessionState() const { return invitationSessionState_; }
  void setInvitationSessionState(MXKInvitationSessionStateRef state) { invitationSessionState_ = std::move(state); }

  PFValue::Dictionary dictionaryRepresentation() const override;
  static std::shared_ptr<MXKLessonaryManagerState> instanceFromDictionary(const PFValue::Dictionary& dictionary);

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;

 private:
  bool idle_ = false;
  bool browsing_ = false;
  bool populatedVSMData_ = false;
  std::int64_t enrolledDeviceCount_ = 0;
  std::int64_t enrolledStudentCount_ = 0;
  std::int64_t nearbyDeviceCount_ = 0;
  std::int64_t activityAssertionCount_ = 0;
  std::optional<std::string> activeSessionIdentifier_;
  std::optional<std::string> activeIdentityFingerprint_;
  std::optional<std::string> stagedIdentityFingerprint_;
  std::optional<std::string> IPAddress_;
  std::optional<std::string> commonName_;
  std::vector<MXKDeviceConnectionManagerStateRef> deviceConnectionManagerStates_;
  MXKInvitationSessionStateRef invitationSessionState_;
};
