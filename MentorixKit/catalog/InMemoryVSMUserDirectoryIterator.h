#pragma once
// Pages through a fixed list of directory users: consecutive slices of at
// most the page size, then empty pages; never an error. The completion runs
// inside the call.

#include <cstddef>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMUserDirectoryIterator.h"

class InMemoryVSMUserDirectoryIterator : public PFObject, public LSKVSMUserDirectoryIterator {
 public:
  InMemoryVSMUserDirectoryIterator(std::vector<LSKVSMUserRef> users, std::size_t pageSize);

  void fetchNextUsersWithCompletion(Completion completion) override;

  std::size_t pageSize() const { return pageSize_; }
  std::size_t fetchIndex() const { return fetchIndex_; }
  std::string description() const override;

 private:
  std::vector<LSKVSMUserRef> users_;
  std::size_t pageSize_;
  std::size_t fetchIndex_ = 0;
};
