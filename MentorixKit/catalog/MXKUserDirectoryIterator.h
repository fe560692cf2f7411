#pragma once
// One search through a directory of students or teachers, page by page.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/PFError.h"

class MXKStudent;

class MXKUserDirectoryIterator {
 public:
  // The next page (nothing on failure) and an error. A page shorter than the
  // page size means the search is exhausted.
  using Completion =
      std::function<void(std::optional<std::vector<std::shared_ptr<MXKStudent>>> users, PFErrorRef error)>;

  virtual ~MXKUserDirectoryIterator() = default;
  // Calls `completion` once.
  virtual void fetchNextUsersWithCompletion(Completion completion) = 0;
};

using MXKUserDirectoryIteratorRef = std::shared_ptr<MXKUserDirectoryIterator>;
