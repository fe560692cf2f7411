/*
 * Turns the teacher's photo into the small toolbar icon and keeps it current as the photo changes.
 * The observation set up in make() calls updateIcon(), which either puts up the default symbol at
 * once or queues an avatar drawing whose answer arrives later. Both paths end in setIcon(), so
 * observers of the icon hear of it the same way. A running sequence number ties each answer to the
 * request that asked for it.
 */
#include "LessonaryViewModelKit/classes/mentorix/LVMMentorixButtonViewModel.h"

#include "LessonaryViewModelKit/classes/mentorix/LVMMentorixViewModel.h"
#include "LessonaryViewModelKit/foundation/avatars/LVMFaceholeProperties.h"
#include "LessonaryViewModelKit/foundation/avatars/LVMGenerateFaceholeImageOperation.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {
constexpr PFSize kLVMMentorixButtonIconSize{22, 22};
}

LVMMentorixButtonViewModel::LVMMentorixButtonViewModel(std::shared_ptr<LVMMentorixViewModel> mentorixViewModel)
    : mentorixViewModel_(std::move(mentorixViewModel)) {
  PF_PARAMETER_ASSERT(mentorixViewModel_ != nullptr);
}

std::shared_ptr<LVMMentorixButtonViewModel> LVMMentorixButtonViewModel::make(
    std::shared_ptr<LVMMentorixViewModel> mentorixViewModel) {
  // Observing starts here and not in the constructor, because the weak reference needs an object
  // already owned by a shared pointer. The initial option runs updateIcon() once straight away, so
  // a button without a photo leaves make() with the default icon set.
  auto button = std::make_shared<LVMMentorixButtonViewModel>(std::move(mentorixViewModel));
  auto weak = button->weakAs<LVMMentorixButtonViewModel>();
  button->observation_ = button->mentorixViewModel_->addObserver("image", PFKeyValueObservingOptionInitial,
                                                                 [weak](const PFKeyValueChange&) {
                                                                   if (auto self = weak.lock()) self->updateIcon();
                                                                 });
  return button;
}

LVMMentorixButtonViewModel::~LVMMentorixButtonViewModel() {
  if (observation_) observation_->cancel();
}

std::string LVMMentorixButtonViewModel::accessibilityString() {
  return LVMLocalizedString("Teacher Info", "The teacher button");
}

std::shared_ptr<MXKImage> LVMMentorixButtonViewModel::defaultIcon() { return MXKImages::systemImageNamed("person.crop.circle"); }

// Null means there is no photo to draw, which updateIcon() takes as the signal for the default
// icon.
std::shared_ptr<LVMFaceholeProperties> LVMMentorixButtonViewModel::makeFaceholeProperties() const {
  if (!mentorixViewModel_->image()) return nullptr;
  return std::make_shared<LVMFaceholeProperties>(mentorixViewModel_->image(), mentorixViewModel_->imageIdentifier(), nullptr,
                                                 std::nullopt, kLVMMentorixButtonIconSize, nullptr);
}

void LVMMentorixButtonViewModel::updateIcon() {
  PF_ASSERT_MAIN_THREAD();
  // The number goes up before the photo is looked at, so removing a photo also outdates a drawing
  // under way. If photo A took 1 and its removal takes 2, A's late answer compares 1 with 2 and
  // cannot replace the default icon.
  const std::uint64_t sequence = ++iconSequenceNumber_;
  auto properties = makeFaceholeProperties();
  if (!properties) {
    displayDefaultIcon();
    return;
  }
  // Only success is listened for, so a failed drawing leaves the icon as it was.
  auto operation = std::make_shared<LVMGenerateFaceholeImageOperation>(properties);
  auto weak = weakAs<LVMMentorixButtonViewModel>();
  operation->addTargetSelectorForOperationEvents(
      sharedAs<LVMMentorixButtonViewModel>(),
      [weak, sequence](const std::shared_ptr<KXTOperation>& ended) {
        auto self = weak.lock();
        // An answer to an earlier photo is dropped.
        if (!self || sequence != self->iconSequenceNumber_) return;
        auto image = std::dynamic_pointer_cast<MXKImage>(ended->resultObject());
        if (!image) return;
        auto resized = image->imageByResizingToSize(kLVMMentorixButtonIconSize);
        // Original rendering keeps the photo's own colours; as a template image it would be tinted
        // to a single colour.
        if (resized) resized = resized->imageWithRenderingModeOriginal();
        if (resized) self->displayIcon(std::move(resized));
      },
      KXTOperationEventSucceeded);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void LVMMentorixButtonViewModel::displayIcon(std::shared_ptr<MXKImage> icon) {
  PF_PARAMETER_ASSERT(icon != nullptr);
  setIcon(std::move(icon), false);
}

void LVMMentorixButtonViewModel::displayDefaultIcon() {
  // Skips a needless announcement when one photoless record follows another. The flag starts out
  // false, so the first call does set the icon.
  if (displayingDefaultIcon_) return;
  setIcon(defaultIcon(), true);
}

// An observer of the icon reads the flag that goes with it.
void LVMMentorixButtonViewModel::setIcon(std::shared_ptr<MXKImage> icon, bool isDefault) {
  // Icon and flag both change between the two calls.
  willChangeValueForKey(LVMMentorixButtonIconKey);
  icon_ = std::move(icon);
  displayingDefaultIcon_ = isDefault;
  didChangeValueForKey(LVMMentorixButtonIconKey);
}

const LVMObservableKeyTable& LVMMentorixButtonViewModel::observableKeys() {
  using Button = LVMMentorixButtonViewModel;
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Button>().key(LVMMentorixButtonIconKey, &Button::icon).done("LVMMentorixButtonViewModel");
  return table;
}

PFValue LVMMentorixButtonViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return LVMMentorixButtonIconSource::valueForKey(key);
}

// The icon is computed from no other key, so the set is empty.
std::set<std::string> LVMMentorixButtonViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}
