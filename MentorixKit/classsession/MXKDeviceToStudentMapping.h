#pragma once
// Which student a connected device belongs to, for whoever attributes
// something a device sent (shared links, event logs) to a student.

#include <optional>
#include <string>

class MXKDeviceToStudentMapping {
 public:
  virtual ~MXKDeviceToStudentMapping() = default;
  // Nothing for a device that has no student here.
  virtual std::optional<std::string> studentIdentifierForDeviceIdentifier(const std::string& deviceIdentifier) const = 0;
};
