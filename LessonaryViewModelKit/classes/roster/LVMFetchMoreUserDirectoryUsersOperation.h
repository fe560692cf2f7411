#pragma once
// One page of a directory search: asks the iterator for its next users on
// the main thread and ends with them (an array of MXKStudent as an
// LVMUserDirectoryPage), with the iterator's error, or, once cancelled while
// running, with error 404; an answer that comes after the end is ignored.

#include <memory>
#include <vector>

#include "MentorixKit/catalog/MXKUserDirectoryIterator.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTOperation.h"

class MXKStudent;

// The result object of a page fetch.
class LVMUserDirectoryPage : public PFObject {
 public:
  explicit LVMUserDirectoryPage(std::vector<std::shared_ptr<MXKStudent>> users) : users_(std::move(users)) {}
  const std::vector<std::shared_ptr<MXKStudent>>& users() const { return users_; }

 private:
  std::vector<std::shared_ptr<MXKStudent>> users_;
};

class LVMFetchMoreUserDirectoryUsersOperation : public KXTOperation {
 public:
  explicit LVMFetchMoreUserDirectoryUsersOperation(MXKUserDirectoryIteratorRef iterator)
      : userDirectoryIterator_(std::move(iterator)) {}

  const MXKUserDirectoryIteratorRef& userDirectoryIterator() const { return userDirectoryIterator_; }

 protected:
  void main() override;
  void didCancel() override;

 private:
  void fetch();

  MXKUserDirectoryIteratorRef userDirectoryIterator_;
};
