/*
 * Carries the values of one sign-in as plain data: a caller fills the members through the setters,
 * and the coding set up by PF_CODED_FIELDS takes them across. The setters check nothing and do not
 * look at one another, so a half-filled request can exist and the reader has to cope with absent
 * values.
 */
#pragma once
// Assigns a student to a shared device: who logs in next and in which
// courses they are. Subclasses that exist only for their texts reach peers
// as this class.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKAssignUserRequest : public KXTTaskRequest {
 public:
  // A fresh request has 0 in both integers and nothing in the optionals.
  LSKAssignUserRequest() = default;
  PF_CODED_FIELDS(LSKAssignUserRequest)

 public:
  // The device group.
  std::int64_t groupID() const { return groupID_; }
  void setGroupID(std::int64_t value) { groupID_ = value; }
  // The reference points into the request, so it must not outlive it, and a later setter call
  // changes what it shows.
  const std::optional<std::string>& userIdentifier() const { return userIdentifier_; }
  // Taken by value and moved in, so a caller can hand over its string without a copy; std::nullopt
  // clears the member again.
  void setUserIdentifier(std::optional<std::string> value) { userIdentifier_ = std::move(value); }
  const std::optional<std::string>& displayName() const { return displayName_; }
  void setDisplayName(std::optional<std::string> value) { displayName_ = std::move(value); }
  const std::optional<std::string>& givenName() const { return givenName_; }
  void setGivenName(std::optional<std::string> value) { givenName_ = std::move(value); }
  const std::optional<std::string>& familyName() const { return familyName_; }
  void setFamilyName(std::optional<std::string> value) { familyName_ = std::move(value); }
  const std::optional<std::string>& imageURL() const { return imageURL_; }
  void setImageURL(std::optional<std::string> value) { imageURL_ = std::move(value); }
  // The account name.
  const std::optional<std::string>& vorelID() const { return vorelID_; }
  void setVorelID(std::optional<std::string> value) { vorelID_ = std::move(value); }
  // A temporary password the student continues the sign-in with; a secret,
  // never in a description.
  const std::optional<std::string>& password() const { return password_; }
  void setPassword(std::optional<std::string> value) { password_ = std::move(value); }
  std::int64_t passcodeType() const { return passcodeType_; }
  void setPasscodeType(std::int64_t value) { passcodeType_ = value; }
  // No list and an empty list are different states: std::nullopt means none was set, an empty
  // vector means a list naming no courses.
  const std::optional<std::vector<FWFControlGroupIdentifierRef>>& enrolledCourseIdentifiers() const {
    return enrolledCourseIdentifiers_;
  }
  void setEnrolledCourseIdentifiers(std::optional<std::vector<FWFControlGroupIdentifierRef>> value) {
    enrolledCourseIdentifiers_ = std::move(value);
  }

  // A fixed text, not derived from the runtime type: a subclass that does not override it is coded
  // under this name.
  std::string classNameForCoder() const override { return "LSKAssignUserRequest"; }
  std::string description() const override;

 private:
  // Not optional, so 0 can mean either never set or set to 0.
  std::int64_t groupID_ = 0;
  std::optional<std::string> userIdentifier_;
  std::optional<std::string> displayName_;
  std::optional<std::string> givenName_;
  std::optional<std::string> familyName_;
  std::optional<std::string> imageURL_;
  std::optional<std::string> vorelID_;
  std::optional<std::string> password_;
  std::int64_t passcodeType_ = 0;
  std::optional<std::vector<FWFControlGroupIdentifierRef>> enrolledCourseIdentifiers_;
};
