#include "platform/foundation/PFUnreadableFile.h"

#include <cerrno>
#include <ctime>

#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"

namespace {

constexpr std::string_view kMarker = ".unreadable-";

const PFLogger& unreadableFileLogger() {
  static const PFLogger log("com.vorel.lessonary", "Storage");
  return log;
}

std::string asideTimestamp() {
  const std::time_t now = static_cast<std::time_t>(PFDate::now().timeIntervalSince1970());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

}  // namespace

std::optional<std::string> PFMoveAsideUnreadableItem(std::string_view path, const PFErrorRef& reason,
                                                     PFErrorRef* error) {
  const auto& files = PFFileManager::defaultManager();
  const std::string base = std::string(path) + std::string(kMarker) + asideTimestamp();
  PFErrorRef moveError;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    if (files.moveItemAtPath(path, target, &moveError)) {
      unreadableFileLogger().error("Could not read %{public}@ (%{public}@); kept it as %{public}@ and started empty",
                     std::string(path), PFVerboseDescription(reason, "unknown reason"), target);
      return target;
    }
    if (!moveError->isErrorWithDomainCode(PFPOSIXErrorDomain, EEXIST)) break;
  }
  unreadableFileLogger().error("Could not read %{public}@ (%{public}@) nor move it aside (%{public}@); it is left as it is",
                 std::string(path), PFVerboseDescription(reason, "unknown reason"), PFVerboseDescription(moveError));
  PFSetError(error, moveError);
  return std::nullopt;
}

bool PFIsUnreadableItemName(std::string_view name) { return name.find(kMarker) != std::string_view::npos; }

bool PFIsPassingReadFailure(const PFErrorRef& error) {
  if (!error || error->domain() != PFPOSIXErrorDomain) return false;
  for (int code : {EMFILE, ENFILE, ENOMEM, EINTR, EAGAIN, EIO})
    if (error->code() == code) return true;
  return false;
}
