#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/PFAssert.h"

namespace {
// Errors attached to requests, by request. An entry counts only while its
// request lives (the weak owner), so a new request at a reused address never
// sees an old error; dead entries are swept on every change.
struct Attachment {
  std::weak_ptr<const PFObject> owner;
  PFErrorRef error;
};

std::mutex& attachmentsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<const KXTTaskRequest*, Attachment>& attachments() {
  static auto* map = new std::unordered_map<const KXTTaskRequest*, Attachment>();
  return *map;
}

bool isOwnedBy(const Attachment& attachment, const KXTTaskRequest& request) {
  auto owner = attachment.owner.lock();
  return owner && owner.get() == &request;
}
}  // namespace

PFErrorRef mxk_customError(const KXTTaskRequest& request) {
  std::lock_guard lock(attachmentsMutex());
  auto& map = attachments();
  auto it = map.find(&request);
  if (it == map.end()) return nullptr;
  if (!isOwnedBy(it->second, request)) {
    map.erase(it);
    return nullptr;
  }
  return it->second.error;
}

void setMxk_customError(KXTTaskRequest& request, PFErrorRef error) {
  std::weak_ptr<const PFObject> owner = request.weak_from_this();
  PF_ASSERT(!owner.expired() || !error, "%@ needs a request held by a shared pointer", "setMxk_customError");
  std::lock_guard lock(attachmentsMutex());
  auto& map = attachments();
  std::erase_if(map, [](const auto& entry) { return entry.second.owner.expired(); });
  if (error) map.insert_or_assign(&request, Attachment{std::move(owner), std::move(error)});
  else map.erase(&request);
}

bool mxk_isRetryable(const KXTTaskRequest& request) {
  if (const auto* volume = dynamic_cast<const LSKSetVolumeRequest*>(&request)) return mxk_isRetryable(*volume);
  return true;
}

bool mxk_isRetryable(const LSKSetVolumeRequest& request) { return mxk_customError(request) == nullptr; }
