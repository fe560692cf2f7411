#pragma once
// The daemon's side of a directory search session: it opens an iterator over
// the school directory (students or teachers of the teacher's sites), tells
// the client the session's identifier with the task notification
// "MXKDirectorySearchSessionNotification", and keeps running, serving pages
// to advance requests, until the client cancels it (then it ends with 404).
// Main thread.

#include <cstddef>
#include <memory>
#include <optional>

#include "MentorixKit/catalog/MXKUserDirectoryIterator.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/foundation/PFUUID.h"

class MXKSearchDirectoryOperation : public MXKMentorixTaskOperation {
 public:
  // Larger pages are cut to this size, so that one request cannot make the
  // daemon build and send an unbounded page.
  static constexpr std::int64_t kMaximumPageSize = 200;

  explicit MXKSearchDirectoryOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}

  // The framework's check, then an MXKSearchDirectoryRequest ("request")
  // with a page size of at least 1 ("pageSize").
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  // Main thread. Without a directory (the school directory is switched off)
  // every page is empty.
  void fetchNextUsersWithCompletion(MXKUserDirectoryIterator::Completion completion);

  const std::optional<PFUUID>& searchSessionID() const { return searchSessionID_; }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;

 private:
  std::optional<PFUUID> searchSessionID_;
  MXKUserDirectoryIteratorRef userDirectoryIterator_;
};
