#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"

#include <cerrno>

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/storage/MXKObjectArchiving.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFUUID.h"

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
}

bool MXKFileBackedObjectStore::isValidKey(std::string_view key) {
  return !key.empty() && key.front() != '.' && key.find('/') == std::string_view::npos &&
         key.find('\0') == std::string_view::npos;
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
  auto data = PFFileManager::defaultManager().contentsAtPath(pathForKey(key), 64u << 20, &readError);
  if (!data) {
    // A key that was never written is simply absent.
    if (readError && !readError->isErrorWithDomainCode(PFPOSIXErrorDomain, ENOENT)) PFSetError(error, readError);
    return PFValue();
  }
  return MXKStoredValueFromArchivedData(data, classes, error);
}

bool MXKFileBackedObjectStore::setStoredValueForKey(const PFValue& value, const std::string& key, PFErrorRef* error) {
  PF_ASSERT(!key.empty(), "key \"%@\" is invalid", key);
  if (!isValidKey(key)) return refuseKey(key, error);
  if (value.isNull()) return removeStoredValueForKey(key, error);
  const auto& files = PFFileManager::defaultManager();
  if (!files.createDirectoryAtPath(directoryURL_.path(), true, 0755, error)) return false;
  auto data = MXKArchivedDataForStoredValue(value, error);
  if (!data) return false;
  return files.writeDataAtomically(*data, pathForKey(key), 0644, error);
}

bool MXKFileBackedObjectStore::removeStoredValueForKey(const std::string& key, PFErrorRef* error) {
  if (key.empty()) return true;
  if (!isValidKey(key)) return refuseKey(key, error);
  return mxk_safeRemoveItemAtURL(PFFileManager::defaultManager(), PFURL::fileURLWithPath(pathForKey(key)), error);
}

std::optional<std::set<std::string>> MXKFileBackedObjectStore::allKeys(PFErrorRef* error) {
  PFErrorRef listError;
  auto names = PFFileManager::defaultManager().contentsOfDirectoryAtPath(directoryURL_.path(), false, &listError);
  if (!names) {
    if (listError && listError->isErrorWithDomainCode(PFPOSIXErrorDomain, ENOENT)) return std::set<std::string>{};
    PFSetError(error, listError);
    return std::nullopt;
  }
  return std::set<std::string>(names->begin(), names->end());
}
