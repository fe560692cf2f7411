/*
 * Converts the directory's answer to students under the same identifiers, leaving out null users.
 */
#include "MentorixKit/catalog/MXKVSMUserFetcherBackedStudentFetcher.h"

#include "MentorixKit/catalog/MXKStudent.h"

void MXKVSMUserFetcherBackedStudentFetcher::fetchStudentsWithIdentifiersCompletion(
    const std::vector<std::string>& identifiers, Completion completion) {
  userFetcher_->fetchVSMUsersWithIdentifiersCompletion(
      identifiers, [completion = std::move(completion)](std::map<std::string, LSKVSMUserRef> users, PFErrorRef error) {
        std::map<std::string, std::shared_ptr<MXKStudent>> students;
        for (const auto& [identifier, user] : users)
          if (user) students.emplace(identifier, MXKStudent::studentFromVSMUser(*user));
        // Students and error are passed on together, so a caller must check the error before
        // trusting the map to be complete.
        completion(std::move(students), std::move(error));
      });
}
