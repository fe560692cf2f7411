/*
 * Stores each value as an archive in a file named after its key and protects files it cannot read
 * back. A successful read passes the bytes to noteSnapshot for the journal code and lifts any hold
 * on the key, while a failed one goes to setAsideUnreadableFile, which moves the file away or
 * holds the key. Writes and removals ask refuseHeldKey before they touch the file. heldMutex_
 * guards the holds and journalMutex_ the journal states; neither is taken while the other is held.
 */
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"

#include <sys/stat.h>

#include <cerrno>

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/storage/MXKObjectArchiving.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFUnreadableFile.h"

namespace {
bool refuseKey(const std::string& key, PFErrorRef* error) {
  return PFSetError(error, MXKErrorWithCodeAndUserInfo(
                               MXKErrorCodeUnexpectedValue,
                               {{MXKUnexpectedValueErrorKey, key}, {MXKIdentifierErrorKey, "key"}}));
}

}  // namespace

MXKFileBackedObjectStore::MXKFileBackedObjectStore()
    : MXKFileBackedObjectStore(PFURL::fileURLWithPath(
          PFPathByAppendingComponent(PFFileManager::defaultManager().temporaryDirectory(), PFUUID::UUID().UUIDString()),
          true)) {}

MXKFileBackedObjectStore::MXKFileBackedObjectStore(PFURL directoryURL) : directoryURL_(std::move(directoryURL)) {
  PF_PARAMETER_ASSERT(directoryURL_.isFileURL());
  PFFileManager::defaultManager().removeStaleStagingItemsInDirectory(directoryURL_.path());
}

bool MXKFileBackedObjectStore::isValidKey(std::string_view key) {
  // The empty test must come first, since front() on an empty view is undefined. Refusing a
  // leading dot also keeps keys apart from the journal and undo names, and refusing a slash keeps
  // the path inside the folder.
  return !key.empty() && key.front() != '.' && key.find('/') == std::string_view::npos &&
         key.find('\0') == std::string_view::npos && !PFIsUnreadableItemName(key);
}

std::string MXKFileBackedObjectStore::pathForKey(const std::string& key) const {
  PF_ASSERT(isValidKey(key), "key \"%@\" is invalid", key);
  return PFPathByAppendingComponent(directoryURL_.path(), key);
}

PFValue MXKFileBackedObjectStore::storedValueForKeyOfClasses(const std::string& key, const PFAllowedClasses& classes,
                                                             PFErrorRef* error) {
  // The empty key names no file: nothing is stored under it.
  if (key.empty()) return PFValue();
  if (!isValidKey(key)) {
    refuseKey(key, error);
    return PFValue();
  }
  PFErrorRef readError;
  // The bound is 64u << 20, or 67108864 bytes, the same at every snapshot read of this store.
  auto data = PFFileManager::defaultManager().contentsAtPath(pathForKey(key), 64u << 20, &readError);
  if (!data) {
    // A key that was never written is simply absent.
    if (readError && !readError->isErrorWithDomainCode(PFPOSIXErrorDomain, ENOENT))
      setAsideUnreadableFile(key, readError, error);
    return PFValue();
  }
  PFErrorRef decodeError;
  PFValue value = MXKStoredValueFromArchivedData(data, classes, &decodeError);
  // The error decides, not the value, so an archive that decodes to null without an error is not
  // set aside.
  if (decodeError) {
    setAsideUnreadableFile(key, decodeError, error);
    return PFValue();
  }
  noteSnapshot(key, *data);
  std::lock_guard lock(heldMutex_);
  heldKeys_.erase(key);
  return value;
}

// The reason reaches the caller whether or not the move works. A failure classed as passing skips
// the move, so the file stays in place and the key is held until a later read succeeds.
void MXKFileBackedObjectStore::setAsideUnreadableFile(const std::string& key, const PFErrorRef& reason,
                                                      PFErrorRef* error) {
  PFSetError(error, reason);
  if (!PFIsPassingReadFailure(reason) && PFMoveAsideUnreadableItem(pathForKey(key), reason)) {
    std::lock_guard lock(heldMutex_);
    heldKeys_.erase(key);
    return;
  }
  std::lock_guard lock(heldMutex_);
  heldKeys_.insert_or_assign(key, reason);
}

// True means refused, the reverse of the other bool methods here: PFSetError answers false and the
// negation turns that into a refusal.
bool MXKFileBackedObjectStore::refuseHeldKey(const std::string& key, PFErrorRef* error) {
  std::lock_guard lock(heldMutex_);
  auto held = heldKeys_.find(key);
  if (held == heldKeys_.end()) return false;
  return !PFSetError(error, PFError::errorWithDomain(
                                PFPOSIXErrorDomain, EBUSY,
                                {{PFFilePathErrorKey, pathForKey(key)},
                                 {PFLocalizedFailureReasonErrorKey,
                                  "The file could not be read and is kept as it is until it can be."},
                                 {PFUnderlyingErrorKey, PFErrorValue(held->second)}}));
}

bool MXKFileBackedObjectStore::setStoredValueForKey(const PFValue& value, const std::string& key, PFErrorRef* error) {
  PF_ASSERT(!key.empty(), "key \"%@\" is invalid", key);
  if (!isValidKey(key)) return refuseKey(key, error);
  if (value.isNull()) return removeStoredValueForKey(key, error);
  // Archiving comes before any file is touched, so a value that cannot be archived leaves the
  // stored one in place.
  auto data = MXKArchivedDataForStoredValue(value, error);
  if (!data) return false;
  return setArchivedDataForKey(*data, key, error);
}

bool MXKFileBackedObjectStore::removeStoredValueForKey(const std::string& key, PFErrorRef* error) {
  if (key.empty()) return true;
  if (!isValidKey(key)) return refuseKey(key, error);
  if (refuseHeldKey(key, error)) return false;
  if (!mxk_safeRemoveItemAtURL(PFFileManager::defaultManager(), PFURL::fileURLWithPath(pathForKey(key)), error))
    return false;
  // A journal left behind follows no snapshot: it is never read again.
  ::unlink(journalPathForKey(key).c_str());
  std::lock_guard lock(journalMutex_);
  // An empty digest with a known length of 0 records that there is no snapshot. An append that
  // meets this state looks for a snapshot on disk again before it gives up.
  journals_[key] = JournalState{PFData(), true, 0, {}};
  return true;
}

std::optional<std::set<std::string>> MXKFileBackedObjectStore::allKeys(PFErrorRef* error) {
  PFErrorRef listError;
  auto names = PFFileManager::defaultManager().contentsOfDirectoryAtPath(directoryURL_.path(), false, &listError);
  if (!names) {
    // The first write makes the folder, so a missing one means no keys yet rather than a failure.
    if (listError && listError->isErrorWithDomainCode(PFPOSIXErrorDomain, ENOENT)) return std::set<std::string>{};
    PFSetError(error, listError);
    return std::nullopt;
  }
  std::set<std::string> keys;
  for (auto& name : *names)
    if (!PFIsUnreadableItemName(name)) keys.insert(std::move(name));
  return keys;
}
