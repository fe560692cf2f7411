/*
 * Keeps an avatar picture current for one class member and publishes it to key observers. A
 * factory builds the object and then calls start(), which registers the observers and makes the
 * first request. Later changes pass through a short timer into requestImage(), which resolves the
 * photo, builds the avatar's properties, asks the shared avatar cache and ends in deliver(). The
 * callbacks hold weak pointers, so a controller can go away while an answer is on its way. A
 * process-wide map keeps the shared controllers until they are all removed.
 */
#include "LessonaryViewModelKit/members/images/LVMClassMemberImageController.h"

#include <map>

#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "LessonaryViewModelKit/members/colors/MXKClassMemberLVMAdditions.h"
#include "LessonaryViewModelKit/members/images/LVMFaceholeImageCache.h"
#include "LessonaryViewModelKit/members/images/LVMImageDescriptorResolver.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFProcessWideState.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"

namespace {

constexpr double kRequestDelay = 0.1;

using ControllerRef = std::shared_ptr<LVMClassMemberImageController>;

// Keyed by the member's address. Each controller in a list owns its member, so that address can't
// pass to another member while the list has a controller in it.
std::map<const MXKClassMember*, std::vector<ControllerRef>>& sharedControllers() {
  static std::map<const MXKClassMember*, std::vector<ControllerRef>> controllers;
  return controllers;
}

}  // namespace

ControllerRef LVMClassMemberImageController::imageControllerForClassMemberImageSizeShowOfflineDimmed(
    const std::shared_ptr<MXKClassMember>& classMember, PFSize imageSize, bool showOffline, bool dimmed) {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(classMember, "Invalid parameter not satisfying: %@", std::string("classMember"));
  static const bool registered = [] {
    PFRegisterProcessWideStateReset([] { removeAllSharedControllers(); });
    return true;
  }();
  (void)registered;
  // operator[] makes an empty list for a member not seen before. The reference stays valid while
  // lists for other members are added, as std::map doesn't move its elements.
  auto& controllers = sharedControllers()[classMember.get()];
  for (const auto& controller : controllers) {
    // Size and both flags must match: the same member at 40 by 40, once plain and once dimmed,
    // gets two controllers.
    if (controller->size() == imageSize && controller->showOffline() == showOffline && controller->isDimmed() == dimmed) {
      return controller;
    }
  }
  auto controller = initWithClassMemberImageSizeShowOfflineDimmed(classMember, imageSize, showOffline, dimmed);
  controllers.push_back(controller);
  return controller;
}

void LVMClassMemberImageController::removeAllSharedControllers() {
  // Moved out first: a controller freed here may not reach the map itself.
  auto released = std::move(sharedControllers());
  // A moved-from map is valid but its contents are unspecified, so it is emptied explicitly.
  // Controllers still held elsewhere go on working, but the next request makes a new one.
  sharedControllers().clear();
}

ControllerRef LVMClassMemberImageController::initWithClassMemberImageSizeShowOfflineDimmed(
    const std::shared_ptr<MXKClassMember>& classMember, PFSize imageSize, bool showOffline, bool dimmed) {
  PF_ASSERT(classMember, "Invalid parameter not satisfying: %@", std::string("classMember"));
  auto controller = std::make_shared<LVMClassMemberImageController>(classMember, imageSize, showOffline, dimmed);
  // start() takes a shared pointer to this object through sharedAs(), so it runs after make_shared
  // has returned and not in the constructor.
  controller->start();
  return controller;
}

LVMClassMemberImageController::LVMClassMemberImageController(std::shared_ptr<MXKClassMember> classMember,
                                                             PFSize imageSize, bool showOffline, bool dimmed)
    : classMember_(std::move(classMember)), size_(imageSize), showOffline_(showOffline), dimmed_(dimmed),
      image_(MXKImages::emptyImage()) {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(classMember_, "Invalid parameter not satisfying: %@", std::string("classMember"));
}

LVMClassMemberImageController::~LVMClassMemberImageController() {
  if (pendingRequest_) pendingRequest_->cancel();
  for (auto& observation : observations_) observation->cancel();
}

void LVMClassMemberImageController::start() {
  std::weak_ptr<LVMClassMemberImageController> weak = sharedAs<LVMClassMemberImageController>();
  auto changed = [weak](const PFKeyValueChange&) {
    if (auto self = weak.lock()) self->scheduleRequest();
  };
  for (const char* key : {"studentImageDescriptor", "monogram", "online"}) {
    observations_.push_back(classMember_->addObserver(key, 0, changed));
  }
  observations_.push_back(lvm_observeStudentColor(*classMember_, [weak] {
    if (auto self = weak.lock()) self->scheduleRequest();
  }));
  // The first picture is asked for without the timer's delay, and after the observers are in place
  // so that a change from here on is noticed.
  requestImage();
}

void LVMClassMemberImageController::scheduleRequest() {
  // Each change restarts the wait: changes at 0, 0.05 and 0.09 s lead to one request at about 0.19
  // s.
  if (pendingRequest_) pendingRequest_->cancel();
  std::weak_ptr<LVMClassMemberImageController> weak = sharedAs<LVMClassMemberImageController>();
  pendingRequest_ = MXK::P()->timer()->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "LVMClassMemberImageController", kRequestDelay, [weak] {
        if (auto self = weak.lock()) {
          self->pendingRequest_.reset();
          self->requestImage();
        }
      });
}

LVMFaceholePropertiesRef LVMClassMemberImageController::faceholePropertiesWithImage(
    const std::shared_ptr<MXKImage>& photo) const {
  return faceholePropertiesForClassMember(*classMember_, photo, size_, showOffline_, dimmed_);
}

LVMFaceholePropertiesRef LVMClassMemberImageController::faceholePropertiesForClassMember(
    const MXKClassMember& member, const std::shared_ptr<MXKImage>& photo, PFSize size, bool showOffline, bool dimmed) {
  std::optional<std::string> identifier = member.imageIdentifier();
  if (!identifier && member.imageURL()) identifier = member.imageURL()->absoluteString();
  // Without showOffline the online state is not looked at, and the student's colour is used.
  auto color = showOffline && !member.isOnline() ? LVMColors::disabledAvatarColor() : lvm_studentColor(member);
  return std::make_shared<LVMFaceholeProperties>(photo, identifier, color, member.monogram(), size,
                                                 dimmed ? LVMColors::faceholeDimmingOverlayColor() : nullptr);
}

void LVMClassMemberImageController::requestImage() {
  std::weak_ptr<LVMClassMemberImageController> weak = sharedAs<LVMClassMemberImageController>();
  // A photo read from a file arrives later; only the newest request counts.
  const std::uint64_t request = ++photoRequests_;
  // The counter is raised before this call because a photo that needs no file or background
  // decoding is delivered before the call returns.
  lvm_imageWithCompletion(classMember_->studentImageDescriptor(), [weak, request](const std::shared_ptr<MXKImage>& photo) {
    auto self = weak.lock();
    if (!self || request != self->photoRequests_) return;
    // Kept before the cache is asked: the cache may answer at once, and deliver() compares against
    // photo_.
    self->photo_ = photo;
    auto properties = self->faceholePropertiesWithImage(photo);
    LVMFaceholeImageCache::sharedCache()->generateFaceholeWithPropertiesCompletion(
        properties, [weak, properties](const std::shared_ptr<MXKImage>& image) {
          if (auto controller = weak.lock()) controller->deliver(properties, image);
        });
  },
                          LVMImageDescriptorResolver::kStudentPicturePixelSide);
}

void LVMClassMemberImageController::deliver(const LVMFaceholePropertiesRef& requested,
                                            const std::shared_ptr<MXKImage>& image) {
  // The avatar's properties are rebuilt from the member and photo as they are now; if they differ
  // from those asked for, the answer is out of date and dropped. A null image leaves the previous
  // picture in place.
  if (!image || !faceholePropertiesWithImage(photo_)->isEqualToFaceholeProperties(*requested)) return;
  // A member change that leaves the avatar as it was (a new device record,
  // a colour that came back) gets the cache's same picture: nothing to redraw.
  if (image != image_) setValueAnnouncing("image", image_, image);
  // Set after the image, so an observer of "rendered" finds the avatar already there.
  if (!rendered_) setValueAnnouncing("rendered", rendered_, true);
}

const LVMObservableKeyTable& LVMClassMemberImageController::observableKeys() {
  using Controller = LVMClassMemberImageController;
  // Both are set by the avatar's delivery.
  static const LVMObservableKeyTable table = LVMObservableKeyList<Controller>()
                                                 .key("image", &Controller::image)
                                                 .key("rendered", &Controller::isRendered)
                                                 .done("LVMClassMemberImageController");
  return table;
}

PFValue LVMClassMemberImageController::valueForKey(std::string_view key) const {
  // The controller's own table answers first; keys it doesn't know go to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMClassMemberImageController::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}
