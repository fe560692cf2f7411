/*
 * Converts each fetched page to students before handing it on. A failed page arrives as no list at
 * all, which callers can tell from an empty one.
 */
#include "MentorixKit/catalog/MXKVSMUserDirectoryIteratorBackedUserIterator.h"

#include "MentorixKit/catalog/MXKStudent.h"

void MXKVSMUserDirectoryIteratorBackedUserIterator::fetchNextUsersWithCompletion(Completion completion) {
  userDirectoryIterator_->fetchNextUsersWithCompletion(
      [completion = std::move(completion)](std::vector<LSKVSMUserRef> users, PFErrorRef error) {
        if (error) {
          completion(std::nullopt, std::move(error));
          return;
        }
        std::vector<std::shared_ptr<MXKStudent>> students;
        students.reserve(users.size());
        // Null users are skipped, so a page of three with one null yields two students.
        for (const auto& user : users)
          if (user) students.push_back(MXKStudent::studentFromVSMUser(*user));
        completion(std::move(students), nullptr);
      });
}
