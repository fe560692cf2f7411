#pragma once
// A keyed data store over one folder: one file per key, named by the SHA-256
// of the key (so any string is a key, and no key can name a path or leave the
// folder). Files are written atomically with mode 0600; the folder is made
// (mode 0700) on the first write. Safe from any thread.

#include <mutex>
#include <string>

#include "platform/lessonarykit/configuration/LSKKeyedDataStoreProtocol.h"

class LSKFileBasedKeyedDataStore : public LSKKeyedDataStoreProtocol {
 public:
  // initWithDirectoryURL: (the folder's path)
  explicit LSKFileBasedKeyedDataStore(std::string directoryPath);

  const std::string& directoryPath() const { return directory_; }
  // The file that holds a key's data.
  std::string pathForKey(const std::string& key) const;

  std::optional<PFData> dataForKey(const std::string& key, PFErrorRef* error = nullptr) const override;
  [[nodiscard]] bool setDataForKey(const PFData& data, const std::string& key, PFErrorRef* error = nullptr) override;
  // One wait for the disk for all of them; each file is still replaced whole.
  [[nodiscard]] bool setDatasForKeys(const std::vector<std::pair<std::string, PFData>>& entries,
                                     PFErrorRef* error = nullptr) override;
  [[nodiscard]] bool removeDataForKey(const std::string& key, PFErrorRef* error = nullptr) override;

  // The largest entry read back (64 MiB); a bigger file reads as an error.
  static constexpr std::size_t kMaximumDataLength = 64u << 20;

 private:
  std::string directory_;
  mutable std::mutex mutex_;
};
