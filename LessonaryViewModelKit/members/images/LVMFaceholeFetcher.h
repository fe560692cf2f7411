#pragma once
// Fetches one member's avatar for a view model that shows it: the photo is
// resolved (off the main thread for a file), the avatar's properties built
// from the member as it is then, and the picture asked of the shared avatar
// cache unless those properties are the ones already shown. An answer is
// applied only while the member still gives the same properties, so a late
// answer for outdated ones (the member went offline meanwhile, say) is
// dropped; only the newest fetch counts. Main thread.

#include <cstdint>
#include <functional>
#include <memory>

#include "LessonaryViewModelKit/foundation/avatars/LVMFaceholeProperties.h"

class MXKClassMember;
class MXKImage;

class LVMFaceholeFetcher {
 public:
  using Apply = std::function<void(const std::shared_ptr<MXKImage>& image)>;

  // `showOffline`: the disabled colour while the member is offline.
  explicit LVMFaceholeFetcher(bool showOffline) : showOffline_(showOffline) {}

  // `apply` runs on the main thread with the new picture, never after this
  // fetcher is gone.
  void fetch(const std::shared_ptr<MXKClassMember>& member, PFSize size, Apply apply);

  const LVMFaceholePropertiesRef& previouslyFetchedFaceholeProperties() const { return state_->shown; }

 private:
  struct State {
    LVMFaceholePropertiesRef shown;
    std::uint64_t generation = 0;
  };
  bool showOffline_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
