/*
 * Moves the start, the iterator's answer and a cancel onto the main thread, where each first
 * checks that the operation is still executing. The one that ends it first wins; those that come
 * later find it no longer executing and do nothing.
 */
#include "LessonaryViewModelKit/classes/roster/LVMFetchMoreUserDirectoryUsersOperation.h"

#include "MentorixKit/catalog/MXKStudent.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"

void LVMFetchMoreUserDirectoryUsersOperation::main() {
  auto weak = weakAs<LVMFetchMoreUserDirectoryUsersOperation>();
  PFDispatchMain([weak] {
    if (auto self = weak.lock()) self->fetch();
  });
}

void LVMFetchMoreUserDirectoryUsersOperation::fetch() {
  PF_ASSERT_MAIN_THREAD();
  if (!isExecuting()) return;
  auto self = sharedAs<LVMFetchMoreUserDirectoryUsersOperation>();
  // The completion's strong reference keeps the operation alive while the iterator holds it; the
  // hops in main() and didCancel() are weak and may find it gone.
  userDirectoryIterator_->fetchNextUsersWithCompletion(
      [self](std::optional<std::vector<std::shared_ptr<MXKStudent>>> users, PFErrorRef error) {
        // Always a later turn of the main loop, so a cancel made meanwhile
        // ends the operation first.
        PFDispatchMain([self, users = std::move(users), error]() mutable {
          if (!self->isExecuting()) return;
          if (error) {
            self->endOperationWithError(error);
            return;
          }
          // Neither users nor an error ends as an empty page, not as a failure.
          self->endOperationWithResultObject(
              std::make_shared<LVMUserDirectoryPage>(users ? std::move(*users) : std::vector<std::shared_ptr<MXKStudent>>{}));
        });
      });
}

void LVMFetchMoreUserDirectoryUsersOperation::didCancel() {
  auto weak = weakAs<LVMFetchMoreUserDirectoryUsersOperation>();
  PFDispatchMain([weak] {
    auto self = weak.lock();
    if (self && self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}
