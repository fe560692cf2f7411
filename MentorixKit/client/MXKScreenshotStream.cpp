#include "MentorixKit/client/MXKScreenshotStream.h"

#include "MentorixKit/client/MXKScreenshotStreamManager.h"

MXKScreenshotStream::MXKScreenshotStream(std::uint64_t preferredWidth, std::uint64_t preferredHeight,
                                         std::weak_ptr<MXKScreenshotStreamManager> manager,
                                         std::weak_ptr<MXKScreenshotStreamDelegate> delegate, std::uint64_t status)
    : preferredWidth_(preferredWidth),
      preferredHeight_(preferredHeight),
      manager_(std::move(manager)),
      delegate_(std::move(delegate)),
      status_(status) {}

MXKScreenshotStream::~MXKScreenshotStream() {
  if (auto manager = manager_.lock()) manager->screenshotStreamDidInvalidate(this);
}

void MXKScreenshotStream::setStatus(std::uint64_t status) {
  if (status_ == status) return;
  setValueAnnouncing("status", status_, status);
}

void MXKScreenshotStream::promptIfNeeded() {
  if (auto manager = manager_.lock()) manager->screenshotStreamDidRequestPromptIfNeeded(*this);
}

PFValue MXKScreenshotStream::valueForKey(std::string_view key) const {
  if (key == "status") return PFValue(static_cast<std::int64_t>(status_));
  return PFObservable::valueForKey(key);
}
