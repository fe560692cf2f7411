#pragma once
// The ordered list of student/device pairs for one set of allowed students:
// the hub keeps one for the students of the active course and, while the
// teacher browses, one for every student of the catalog. Main thread.
//
// The list is observable under "studentDevicePairs" (MXKStudentDevicePairsKey)
// as an ordered to-many key: every change is announced as an insertion,
// removal or replacement at its indexes, with the pairs involved as old and
// new values, synchronously during the call that made it. A device has at
// most one pair, its student is always an allowed one, and the lookup by
// device always answers the pair in the list.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "MentorixKit/classsession/MXKDeviceToStudentMapping.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFIndexSet.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LSKDevice;

inline constexpr const char* MXKStudentDevicePairsKey = "studentDevicePairs";

class MXKStudentDeviceManager : public PFObject, public PFObservable, public MXKDeviceToStudentMapping {
 public:
  MXKStudentDeviceManager() = default;

  const std::vector<std::string>& enrolledStudentIdentifiers() const { return enrolledStudentIdentifiers_; }
  // Stores the allowed students and removes (announced) the pairs of every
  // student no longer among them.
  void setEnrolledStudentIdentifiers(std::vector<std::string> studentIdentifiers);

  // A copy of the list, in order.
  std::vector<MXKStudentDevicePairIdentifierRef> studentDevicePairs() const { return pairs_; }
  std::size_t countOfStudentDevicePairs() const { return pairs_.size(); }
  // The pairs at `indexes`; an index past the end is a programming error.
  std::vector<MXKStudentDevicePairIdentifierRef> studentDevicePairsAtIndexes(const PFIndexSet& indexes) const;

  // When the device's user is an allowed student: gives the device that
  // student's pair (appended for a new device, replaced in place for a
  // device that changed student, untouched when already so) and answers YES.
  // Otherwise drops the device's pair, if it had one, and answers NO. A
  // device of an allowed student without an identifier is a programming error.
  bool upsertDevice(const LSKDevice& device);
  // Drops the device's pair, if it has one.
  void removeDevice(const LSKDevice& device);

  MXKStudentDevicePairIdentifierRef studentDevicePairIdentifierForDeviceWithIdentifier(
      const std::string& deviceIdentifier) const;
  std::optional<std::string> studentIdentifierForDeviceIdentifier(const std::string& deviceIdentifier) const override;

  // "studentDevicePairs": an array of the pairs.
  PFValue valueForKey(std::string_view key) const override;

 private:
  // The list's changes, each announced at its indexes. The map is kept by
  // the callers, so that list and map always change together.
  void insertStudentDevicePairsAtIndexes(std::vector<MXKStudentDevicePairIdentifierRef> pairs, const PFIndexSet& indexes);
  void removeStudentDevicePairsAtIndexes(const PFIndexSet& indexes);
  void replaceObjectInStudentDevicePairsAtIndexWithObject(std::size_t index, MXKStudentDevicePairIdentifierRef pair);
  std::optional<std::size_t> indexOfPair(const MXKStudentDevicePairIdentifierRef& pair) const;
  bool isAllowedStudent(const std::string& studentIdentifier) const;

  std::vector<MXKStudentDevicePairIdentifierRef> pairs_;
  std::unordered_map<std::string, MXKStudentDevicePairIdentifierRef> pairsByDeviceIdentifier_;
  std::vector<std::string> enrolledStudentIdentifiers_;
};
