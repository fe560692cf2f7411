#pragma once
// A newer toolbar whose title and items mirror an older toolbar model, so
// the newer toolbar views can show either kind. It follows the older
// model's four keys from creation on (mirroring it when made) and wraps
// every older item anew on each change; the wrappers compare equal to the
// earlier ones. It keeps the older model alive, not the other way round.
// Its search item is always absent; its own refresh() empties it until the
// older model next changes.

#include <memory>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNewNavigationToolbarViewModel.h"
#include "platform/foundation/PFCancelable.h"

class LVMNavigationToolbarViewModel;

class LVMLegacyBackedNewNavigationToolbarViewModel : public LVMNewNavigationToolbarViewModel {
  LVM_NO_OBSERVABLE_KEYS("a view follows the publishers of its base");

 public:
  explicit LVMLegacyBackedNewNavigationToolbarViewModel(std::shared_ptr<LVMNavigationToolbarViewModel> backingViewModel);
  ~LVMLegacyBackedNewNavigationToolbarViewModel() override;

  const std::shared_ptr<LVMNavigationToolbarViewModel>& backingViewModel() const { return backingViewModel_; }

 private:
  void subscribeToBackingToolbar(LVMNavigationToolbarViewModel& toolbar);

  std::shared_ptr<LVMNavigationToolbarViewModel> backingViewModel_;
  std::vector<PFCancelableRef> cancellables_;
};
