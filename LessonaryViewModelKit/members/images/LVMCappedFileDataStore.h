#pragma once
// A keyed data store over one folder (one 0600 file per key) that keeps the
// folder under a size: after a write takes it over, the files written
// longest ago are removed first until it fits again. For caches, whose
// entries can always be made anew.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/lessonarykit/configuration/LSKFileBasedKeyedDataStore.h"

class LVMCappedFileDataStore : public LSKKeyedDataStoreProtocol {
 public:
  LVMCappedFileDataStore(std::string directoryPath, std::uint64_t capacityInBytes);

  const std::string& directoryPath() const { return store_.directoryPath(); }
  std::uint64_t capacityInBytes() const { return capacity_; }

  std::optional<PFData> dataForKey(const std::string& key, PFErrorRef* error = nullptr) const override;
  // An entry larger than the whole capacity is refused (POSIX EFBIG).
  [[nodiscard]] bool setDataForKey(const PFData& data, const std::string& key, PFErrorRef* error = nullptr) override;
  [[nodiscard]] bool removeDataForKey(const std::string& key, PFErrorRef* error = nullptr) override;

  // Bytes of the entries in the folder now.
  std::uint64_t sizeOnDisk() const;
  // Removes the oldest entries until the folder fits; whether it does.
  bool trimToCapacity();

 private:
  LSKFileBasedKeyedDataStore store_;
  std::uint64_t capacity_;
  // What the folder holds, counted at the first write and kept since;
  // nothing until then.
  std::optional<std::uint64_t> knownSize_;
};
