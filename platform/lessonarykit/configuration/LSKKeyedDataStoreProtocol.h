#pragma once
// Data kept by string key.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"

class LSKKeyedDataStoreProtocol {
 public:
  virtual ~LSKKeyedDataStoreProtocol() = default;
  // The data stored under `key`; nothing without an error when there is none.
  virtual std::optional<PFData> dataForKey(const std::string& key, PFErrorRef* error = nullptr) const = 0;
  [[nodiscard]] virtual bool setDataForKey(const PFData& data, const std::string& key, PFErrorRef* error = nullptr) = 0;
  // Several keys' data; a store may write them together. False with the
  // first error.
  [[nodiscard]] virtual bool setDatasForKeys(const std::vector<std::pair<std::string, PFData>>& entries,
                                             PFErrorRef* error = nullptr) {
    for (const auto& [key, data] : entries)
      if (!setDataForKey(data, key, error)) return false;
    return true;
  }
  // Removing a key that holds nothing succeeds.
  [[nodiscard]] virtual bool removeDataForKey(const std::string& key, PFErrorRef* error = nullptr) = 0;
};
