/*
 * All the work funnels into rebuild, which makes the stream map match the provider's current
 * members. Starting, stopping, swapping the provider and a change of its member list each end in
 * that call, so the provider may be set before or after sending starts: until both are in place
 * the map is just emptied.
 */
#include "LessonaryViewModelKit/members/screens/LVMScreenshotSessionKeepAlive.h"

#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModel.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModelProviding.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKScreenshotStream.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFObservable.h"

LVMScreenshotSessionKeepAlive::~LVMScreenshotSessionKeepAlive() {
  if (providerObservation_) providerObservation_->cancel();
}

void LVMScreenshotSessionKeepAlive::startSendingKeepAlives() {
  PF_ASSERT_MAIN_THREAD();
  if (sending_) return;
  sending_ = true;
  rebuild();
}

void LVMScreenshotSessionKeepAlive::stopSendingKeepAlives() {
  PF_ASSERT_MAIN_THREAD();
  if (!sending_) return;
  sending_ = false;
  rebuild();
}

void LVMScreenshotSessionKeepAlive::setClassMemberViewModelProvider(
    std::shared_ptr<LVMClassMemberViewModelProviding> provider) {
  PF_ASSERT_MAIN_THREAD();
  if (provider == provider_) return;
  if (providerObservation_) providerObservation_->cancel();
  providerObservation_.reset();
  provider_ = std::move(provider);
  if (provider_) {
    // The observer holds a weak reference so that it does not keep this object alive.
    std::weak_ptr<LVMScreenshotSessionKeepAlive> weak = sharedAs<LVMScreenshotSessionKeepAlive>();
    providerObservation_ = provider_->classMemberViewModelsObservable().addObserver(
        "classMemberViewModels", 0, [weak](const PFKeyValueChange&) {
          if (auto self = weak.lock()) self->rebuild();
        });
  }
  rebuild();
}

void LVMScreenshotSessionKeepAlive::rebuild() {
  if (!sending_ || !provider_) {
    streams_.clear();
    return;
  }
  // The new map is filled while the old one still holds its streams, so a member that stays
  // carries its stream over without a gap. A member listed twice gets one stream.
  decltype(streams_) streams;
  auto delegate = sharedAs<LVMScreenshotSessionKeepAlive>();
  for (const auto& viewModel : provider_->classMemberViewModels()) {
    const auto& member = viewModel ? viewModel->backingClassMember() : nullptr;
    if (!member || streams.contains(member)) continue;
    if (auto kept = streams_.find(member); kept != streams_.end()) {
      streams.emplace(member, kept->second);
      continue;
    }
    auto stream = member->screenshotStreamWithPreferredWidthPreferredHeightDelegate(0, 0, delegate);
    // A member without a stream is left out of the map, so the next rebuild asks it again.
    if (!stream) continue;
    stream->promptIfNeeded();
    streams.emplace(member, std::move(stream));
  }
  // The streams of members that are gone end here.
  streams_ = std::move(streams);
}

// The result points into the map, which every rebuild replaces, so it must not be kept across one,
// even for a member that stays.
const std::shared_ptr<MXKScreenshotStream>* LVMScreenshotSessionKeepAlive::streamForClassMember(
    const MXKClassMember& member) const {
  for (const auto& [candidate, stream] : streams_)
    if (candidate.get() == &member) return &stream;
  return nullptr;
}

std::string LVMScreenshotSessionKeepAlive::description() const {
  const std::size_t count = provider_ ? provider_->classMemberViewModels().size() : 0;
  return PFFormat("<%@: %p { %lu members }>", className(), static_cast<const void*>(this), count);
}
