#pragma once
// Who is authorizing: a student at an address. Immutable; equal when both
// fields are equal (or both absent). stringValue "Authorizing:<id>-<address>"
// names the student's placeholder device.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFObject.h"

class MXKAuthorizingStudentIdentifier : public PFObject {
 public:
  MXKAuthorizingStudentIdentifier(std::optional<std::string> studentIdentifier,
                                  std::optional<std::string> studentIPAddress)
      : studentIdentifier_(std::move(studentIdentifier)), studentIPAddress_(std::move(studentIPAddress)) {}

  const std::optional<std::string>& studentIdentifier() const { return studentIdentifier_; }
  const std::optional<std::string>& studentIPAddress() const { return studentIPAddress_; }
  std::string stringValue() const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override { return stringValue(); }

 private:
  std::optional<std::string> studentIdentifier_;
  std::optional<std::string> studentIPAddress_;
};

using MXKAuthorizingStudentIdentifierRef = std::shared_ptr<const MXKAuthorizingStudentIdentifier>;
