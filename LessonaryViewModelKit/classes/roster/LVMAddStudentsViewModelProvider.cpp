/*
 * Prepares a roster picker ahead of time and swaps it when the class changes. Observers of the
 * class session, the first fill and each handover all lead to updateCachedViewModel(), which
 * compares a fresh descriptor with that of the cached picker and rebuilds only on a difference or
 * when none is cached.
 */
#include "LessonaryViewModelKit/classes/roster/LVMAddStudentsViewModelProvider.h"

#include "LessonaryViewModelKit/classes/roster/LVMConcreteUserDirectoryViewModel.h"
#include "MentorixKit/catalog/MXKRequestPerformerBackedUserDirectory.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTOperationQueue.h"

LVMAddStudentsViewModelProvider::LVMAddStudentsViewModelProvider(std::shared_ptr<MXKClassSessionController> controller,
                                                                 std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy)
    : classSessionController_(std::move(controller)), daemonProxy_(std::move(daemonProxy)) {
  PF_PARAMETER_ASSERT(classSessionController_ != nullptr);
  PF_PARAMETER_ASSERT(daemonProxy_ != nullptr);
}

std::shared_ptr<LVMAddStudentsViewModelProvider> LVMAddStudentsViewModelProvider::make(
    std::shared_ptr<MXKClassSessionController> controller, std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy) {
  // Observers need a weak pointer to an object already owned by a shared pointer, so they are
  // added here and not in the constructor. A strong capture would keep the provider alive through
  // its own observations.
  auto provider = std::make_shared<LVMAddStudentsViewModelProvider>(std::move(controller), std::move(daemonProxy));
  auto weak = provider->weakAs<LVMAddStudentsViewModelProvider>();
  for (const char* key : {"classMembers", "active"})
    provider->observations_.push_back(
        provider->classSessionController_->addObserver(key, PFKeyValueObservingOptionNew, [weak](const PFKeyValueChange&) {
          if (auto self = weak.lock()) self->updateCachedViewModel();
        }));
  // The first fill makes the assertion in viewModel() hold from the start.
  provider->updateCachedViewModel();
  return provider;
}

LVMAddStudentsViewModelProvider::~LVMAddStudentsViewModelProvider() {
  for (auto& observation : observations_) observation->cancel();
}

void LVMAddStudentsViewModelProvider::updateCachedViewModel() {
  Descriptor descriptor;
  // A set drops order and duplicates: members b, a and later a, b both give {a, b}, so a mere
  // reordering keeps the prepared picker.
  for (const auto& member : classSessionController_->classMembers())
    if (member) descriptor.studentIdentifiers.insert(member->studentIdentifier());
  descriptor.active = classSessionController_->isActive();
  if (cachedViewModel_ && cachedViewModelDescriptor_ == descriptor) return;
  cachedViewModelDescriptor_ = descriptor;
  if (cachedViewModel_) cachedViewModel_->cancel();  // its first page is no longer wanted
  cachedViewModel_ = LVMConcreteUserDirectoryViewModel::studentsViewModel(
      MXKRequestPerformerBackedUserDirectory::studentDirectoryWithRequestPerformerOperationQueue(
          daemonProxy_, KXTOperationQueue::lsk_backgroundQueue()),
      descriptor.studentIdentifiers, classSessionController_->course(), daemonProxy_);
}

std::shared_ptr<LVMConcreteUserDirectoryViewModel> LVMAddStudentsViewModelProvider::viewModel() {
  PF_ASSERT(cachedViewModel_ != nullptr, "Cached view model is nil");
  // The picker must leave the cache before the update: updateCachedViewModel() would otherwise
  // keep it for an equal descriptor, or cancel it for a changed one.
  auto captured = std::move(cachedViewModel_);
  cachedViewModel_ = nullptr;
  cachedViewModelDescriptor_.reset();
  updateCachedViewModel();
  return captured;
}
