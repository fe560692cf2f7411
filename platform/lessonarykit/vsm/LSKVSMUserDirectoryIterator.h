#pragma once
// One search through a user directory, handed out page by page.

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/lessonarykit/vsm/LSKVSMUser.h"

class LSKVSMUserDirectoryIterator {
 public:
  // The next page, or an error (then `users` is empty and means nothing). A
  // page shorter than the page size ends the search; every later call gives
  // an empty page.
  using Completion = std::function<void(std::vector<LSKVSMUserRef> users, PFErrorRef error)>;

  virtual ~LSKVSMUserDirectoryIterator() = default;

  // Calls `completion` once, on the main thread.
  virtual void fetchNextUsersWithCompletion(Completion completion) = 0;
};

using LSKVSMUserDirectoryIteratorRef = std::shared_ptr<LSKVSMUserDirectoryIterator>;
