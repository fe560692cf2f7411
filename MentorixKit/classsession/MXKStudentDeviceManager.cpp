/*
 * Keeps the list of student and device pairs for enrolled students, and tells observers about each
 * change to it. The same pair objects sit in an ordered list, which observers see under one key,
 * and in a map by device identifier, which answers lookups. Device records come in through
 * upsertDevice and removeDevice, while a new enrollment list prunes the pairs it no longer covers.
 * These callers update the map first and then change the list through the insert, remove and
 * replace methods, which touch only the list and send the notifications. An observer told of a
 * change therefore finds the map already up to date.
 */
#include "MentorixKit/classsession/MXKStudentDeviceManager.h"

#include <algorithm>
#include <set>

#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/values/LSKDevice.h"

// Only removes pairs: a newly enrolled student's device gets its pair at the next upsertDevice for
// it. An empty list prunes every pair.
void MXKStudentDeviceManager::setEnrolledStudentIdentifiers(std::vector<std::string> studentIdentifiers) {
  PF_ASSERT_MAIN_THREAD();
  enrolledStudentIdentifiers_ = std::move(studentIdentifiers);
  const std::set<std::string> allowed(enrolledStudentIdentifiers_.begin(), enrolledStudentIdentifiers_.end());
  PFIndexSet pruned;
  for (std::size_t i = 0; i < pairs_.size(); ++i)
    if (!allowed.count(pairs_[i]->studentIdentifier())) pruned.addIndex(i);
  // Without this return, observers would be notified of a removal of nothing.
  if (pruned.empty()) return;
  // The map entries go while the indexes still match the list; after the removal below they would
  // point at other pairs or past the end.
  for (std::size_t i : pruned)
    if (const auto& device = pairs_[i]->deviceIdentifier()) pairsByDeviceIdentifier_.erase(*device);
  removeStudentDevicePairsAtIndexes(pruned);
}

bool MXKStudentDeviceManager::isAllowedStudent(const std::string& studentIdentifier) const {
  return std::find(enrolledStudentIdentifiers_.begin(), enrolledStudentIdentifiers_.end(), studentIdentifier) !=
         enrolledStudentIdentifiers_.end();
}

std::vector<MXKStudentDevicePairIdentifierRef> MXKStudentDeviceManager::studentDevicePairsAtIndexes(
    const PFIndexSet& indexes) const {
  std::vector<MXKStudentDevicePairIdentifierRef> pairs;
  for (std::size_t i : indexes) {
    PF_ASSERT(i < pairs_.size(), "Index %zu beyond the %zu student device pairs", i, pairs_.size());
    pairs.push_back(pairs_[i]);
  }
  return pairs;
}

// Returns true when the device ends up paired with an enrolled student, also when nothing had to
// change.
bool MXKStudentDeviceManager::upsertDevice(const LSKDevice& device) {
  PF_ASSERT_MAIN_THREAD();
  const auto user = device.userIdentifier();
  const auto deviceIdentifier = device.identifier();
  // The record comes from the device: one without an identifier names no
  // device, so it can join no pair.
  if (!deviceIdentifier) return false;
  if (user && isAllowedStudent(*user)) {
    auto pair = std::make_shared<MXKStudentDevicePairIdentifier>(*user, *deviceIdentifier);
    auto entry = pairsByDeviceIdentifier_.find(*deviceIdentifier);
    if (entry != pairsByDeviceIdentifier_.end()) {
      // A repeated record with the same student and device stops here, so observers get no
      // notification for it.
      if (entry->second->isEqual(*pair)) return true;
      // The device now belongs to another student: same place in the list.
      auto index = indexOfPair(entry->second);
      // The index has to be looked up before this assignment, because the list still holds the old
      // pair object and the new one would not be found in it.
      entry->second = pair;
      if (index) replaceObjectInStudentDevicePairsAtIndexWithObject(*index, std::move(pair));
      return true;
    }
    pairsByDeviceIdentifier_.emplace(*deviceIdentifier, pair);
    // The current size as the index appends the pair at the end.
    insertStudentDevicePairsAtIndexes({std::move(pair)}, PFIndexSet(pairs_.size()));
    return true;
  }
  // A device with no user, or with one who is not enrolled, also loses the pair it had from an
  // earlier record.
  removeDevice(device);
  return false;
}

void MXKStudentDeviceManager::removeDevice(const LSKDevice& device) {
  PF_ASSERT_MAIN_THREAD();
  const auto deviceIdentifier = device.identifier();
  if (!deviceIdentifier) return;
  auto entry = pairsByDeviceIdentifier_.find(*deviceIdentifier);
  if (entry == pairsByDeviceIdentifier_.end()) return;
  // Taken out of the map before the erase destroys the entry, since the list search needs this
  // very object.
  auto pair = std::move(entry->second);
  pairsByDeviceIdentifier_.erase(entry);
  if (auto index = indexOfPair(pair)) removeStudentDevicePairsAtIndexes(PFIndexSet(*index));
}

MXKStudentDevicePairIdentifierRef MXKStudentDeviceManager::studentDevicePairIdentifierForDeviceWithIdentifier(
    const std::string& deviceIdentifier) const {
  auto entry = pairsByDeviceIdentifier_.find(deviceIdentifier);
  return entry == pairsByDeviceIdentifier_.end() ? nullptr : entry->second;
}

std::optional<std::string> MXKStudentDeviceManager::studentIdentifierForDeviceIdentifier(
    const std::string& deviceIdentifier) const {
  auto pair = studentDevicePairIdentifierForDeviceWithIdentifier(deviceIdentifier);
  return pair ? std::optional<std::string>(pair->studentIdentifier()) : std::nullopt;
}

PFValue MXKStudentDeviceManager::valueForKey(std::string_view key) const {
  if (key != MXKStudentDevicePairsKey) return PFObservable::valueForKey(key);
  PFValue::Array pairs(pairs_.begin(), pairs_.end());
  return PFValue(std::move(pairs));
}

// Compares pointers, not contents, so it finds only the object shared by the map and the list; an
// equal pair built separately gives nullopt.
std::optional<std::size_t> MXKStudentDeviceManager::indexOfPair(const MXKStudentDevicePairIdentifierRef& pair) const {
  auto it = std::find(pairs_.begin(), pairs_.end(), pair);
  if (it == pairs_.end()) return std::nullopt;
  return static_cast<std::size_t>(it - pairs_.begin());
}

void MXKStudentDeviceManager::insertStudentDevicePairsAtIndexes(std::vector<MXKStudentDevicePairIdentifierRef> pairs,
                                                                const PFIndexSet& indexes) {
  PF_ASSERT(pairs.size() == indexes.count(), "%zu pairs for %zu indexes", pairs.size(), indexes.count());
  willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Insertion, indexes, MXKStudentDevicePairsKey);
  auto pair = pairs.begin();
  // Each index is a position in the finished list: X and Y at indexes 0 and 2 of [A, B] give [X,
  // A, B], then [X, A, Y, B].
  for (std::size_t i : indexes) {
    PF_ASSERT(i <= pairs_.size(), "Insertion index %zu beyond the %zu student device pairs", i, pairs_.size());
    pairs_.insert(pairs_.begin() + static_cast<std::ptrdiff_t>(i), std::move(*pair++));
  }
  didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Insertion, indexes, MXKStudentDevicePairsKey);
}

void MXKStudentDeviceManager::removeStudentDevicePairsAtIndexes(const PFIndexSet& indexes) {
  willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Removal, indexes, MXKStudentDevicePairsKey);
  // From the back, so the earlier indexes stay valid.
  for (auto it = indexes.end(); it != indexes.begin();) {
    // Indexes 0 and 2 of [A, B, C] erase C, then A, and leave [B].
    const std::size_t i = *--it;
    PF_ASSERT(i < pairs_.size(), "Removal index %zu beyond the %zu student device pairs", i, pairs_.size());
    pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Removal, indexes, MXKStudentDevicePairsKey);
}

void MXKStudentDeviceManager::replaceObjectInStudentDevicePairsAtIndexWithObject(std::size_t index,
                                                                                 MXKStudentDevicePairIdentifierRef pair) {
  PF_ASSERT(index < pairs_.size(), "Replacement index %zu beyond the %zu student device pairs", index, pairs_.size());
  const PFIndexSet at(index);
  willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Replacement, at, MXKStudentDevicePairsKey);
  pairs_[index] = std::move(pair);
  didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Replacement, at, MXKStudentDevicePairsKey);
}
