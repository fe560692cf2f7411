/*
 * Bundles four optional parts into one value that can be compared, hashed and ordered. The
 * constructor takes the parts over and there are no setters, so a key's place in a sorted table
 * cannot shift. Ordering and equality both go through the private tie(), and a part added to the
 * key has to be added there as well as to the hash.
 */
#pragma once
// The key of one certificate fetch over the relay: teacher account, student
// account, device and course. Immutable; equal when all four are equal (or
// absent in both); ordered, so it can key a table.

#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"

class MXKDeviceCoursePairIdentifier : public PFObject {
 public:
  MXKDeviceCoursePairIdentifier(std::optional<std::string> mentorixVorelID, std::optional<std::string> studentVorelID,
                                std::optional<std::string> deviceIdentifier, FWFControlGroupIdentifierRef courseIdentifier)
      : mentorixVorelID_(std::move(mentorixVorelID)),
        studentVorelID_(std::move(studentVorelID)),
        deviceIdentifier_(std::move(deviceIdentifier)),
        courseIdentifier_(std::move(courseIdentifier)) {}

  const std::optional<std::string>& mentorixVorelID() const { return mentorixVorelID_; }
  const std::optional<std::string>& studentVorelID() const { return studentVorelID_; }
  const std::optional<std::string>& deviceIdentifier() const { return deviceIdentifier_; }
  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  // Compares teacher, student, device and course in that order, the first difference deciding. An
  // absent optional sorts before a present one, so a key without a teacher precedes one whose
  // teacher is "A".
  bool operator<(const MXKDeviceCoursePairIdentifier& other) const { return tie() < other.tie(); }

 private:
  // The course enters as its string value, because the member is a pointer and comparing it
  // directly would compare addresses. An absent course becomes the empty string.
  std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>, std::string> tie() const {
    return {mentorixVorelID_, studentVorelID_, deviceIdentifier_,
            courseIdentifier_ ? courseIdentifier_->stringValue() : std::string()};
  }
  std::optional<std::string> mentorixVorelID_;
  std::optional<std::string> studentVorelID_;
  std::optional<std::string> deviceIdentifier_;
  FWFControlGroupIdentifierRef courseIdentifier_;
};
