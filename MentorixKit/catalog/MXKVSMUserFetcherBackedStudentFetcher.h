#pragma once
// Looks students up by identifier through the school directory's user
// fetcher. Identifiers the directory does not know are absent from the
// answer; the completion runs on the fetcher's thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMUserFetcher.h"

class MXKStudent;

class MXKVSMUserFetcherBackedStudentFetcher : public PFObject {
 public:
  using Completion =
      std::function<void(std::map<std::string, std::shared_ptr<MXKStudent>> studentsByIdentifier, PFErrorRef error)>;

  explicit MXKVSMUserFetcherBackedStudentFetcher(LSKVSMUserFetcherRef fetcher) : userFetcher_(std::move(fetcher)) {}

  void fetchStudentsWithIdentifiersCompletion(const std::vector<std::string>& identifiers, Completion completion);

 private:
  LSKVSMUserFetcherRef userFetcher_;
};
