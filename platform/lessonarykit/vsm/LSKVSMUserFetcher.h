#pragma once
// Looks directory users up by identifier.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/lessonarykit/vsm/LSKVSMUser.h"

class LSKVSMUserFetcher {
 public:
  // The users found, by identifier (identifiers the directory does not know
  // are absent), or an error.
  using Completion = std::function<void(std::map<std::string, LSKVSMUserRef> usersByIdentifier, PFErrorRef error)>;

  virtual ~LSKVSMUserFetcher() = default;

  // Calls `completion` once, on the main thread.
  virtual void fetchVSMUsersWithIdentifiersCompletion(const std::vector<std::string>& identifiers,
                                                      Completion completion) = 0;
};

using LSKVSMUserFetcherRef = std::shared_ptr<LSKVSMUserFetcher>;
