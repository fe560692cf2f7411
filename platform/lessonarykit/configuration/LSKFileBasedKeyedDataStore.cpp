/*
 * Stores each key's data in its own file inside one folder, with file names derived by hashing the
 * key. Reads, writes and removals hold the same mutex while they touch the disk, so operations on
 * one store object run one after another. The folder is created lazily by the two write paths;
 * reading and removing work without it.
 */
#include "platform/lessonarykit/configuration/LSKFileBasedKeyedDataStore.h"

#include <cerrno>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"

LSKFileBasedKeyedDataStore::LSKFileBasedKeyedDataStore(std::string directoryPath)
    : directory_(std::move(directoryPath)) {}

// Takes no lock, which lets the methods below call it while they already hold the non-recursive
// mutex.
std::string LSKFileBasedKeyedDataStore::pathForKey(const std::string& key) const {
  return PFPathByAppendingComponent(directory_, PFSHA256Hex(key) + ".data");
}

std::optional<PFData> LSKFileBasedKeyedDataStore::dataForKey(const std::string& key, PFErrorRef* error) const {
  std::lock_guard lock(mutex_);
  PFErrorRef readError;
  auto data = PFFileManager::defaultManager().contentsAtPath(pathForKey(key), kMaximumDataLength, &readError);
  // ENOENT means the key has no entry, which is not a failure, so only other read errors reach the
  // caller.
  if (!data && readError && readError->code() != ENOENT) PFSetError(error, readError);
  return data;
}

bool LSKFileBasedKeyedDataStore::setDataForKey(const PFData& data, const std::string& key, PFErrorRef* error) {
  std::lock_guard lock(mutex_);
  auto& files = PFFileManager::defaultManager();
  // Creation is tried only if nothing exists at the path; if it fails, the error is already filled
  // in and no write is attempted.
  if (!files.fileExistsAtPath(directory_) && !files.createDirectoryAtPath(directory_, true, 0700, error)) return false;
  return files.writeDataAtomically(data, pathForKey(key), 0600, error);
}

bool LSKFileBasedKeyedDataStore::setDatasForKeys(const std::vector<std::pair<std::string, PFData>>& entries,
                                                 PFErrorRef* error) {
  std::lock_guard lock(mutex_);
  auto& files = PFFileManager::defaultManager();
  if (!files.fileExistsAtPath(directory_) && !files.createDirectoryAtPath(directory_, true, 0700, error)) return false;
  // Keys are turned into file paths first so that the file manager gets the whole batch in a
  // single call.
  std::vector<std::pair<std::string, PFData>> paths;
  paths.reserve(entries.size());
  for (const auto& [key, data] : entries) paths.emplace_back(pathForKey(key), data);
  return files.writeDatasAtomically(paths, 0600, error);
}

bool LSKFileBasedKeyedDataStore::removeDataForKey(const std::string& key, PFErrorRef* error) {
  std::lock_guard lock(mutex_);
  auto& files = PFFileManager::defaultManager();
  const std::string path = pathForKey(key);
  if (!files.fileExistsAtPath(path)) return true;
  return files.removeItemAtPath(path, error);
}
