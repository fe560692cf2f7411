#pragma once
// Turns each page of a school-directory search into student records; errors
// pass through unchanged, on the thread the wrapped iterator answers on.

#include "MentorixKit/catalog/MXKUserDirectoryIterator.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMUserDirectoryIterator.h"

class MXKVSMUserDirectoryIteratorBackedUserIterator : public PFObject, public MXKUserDirectoryIterator {
 public:
  explicit MXKVSMUserDirectoryIteratorBackedUserIterator(LSKVSMUserDirectoryIteratorRef iterator)
      : userDirectoryIterator_(std::move(iterator)) {}

  void fetchNextUsersWithCompletion(Completion completion) override;

 private:
  LSKVSMUserDirectoryIteratorRef userDirectoryIterator_;
};
