#pragma once
// Keeps one class member's avatar at one size up to date: the picture is
// asked of the avatar cache at creation and again 0.1 s after the member's
// photo, colour (full name), monogram or online state last changed, so a
// burst of changes draws once. `image` is the empty image until the first
// avatar arrives; "image" and "rendered" are observable (observableKeys()
// in the .cpp; "rendered" changes once). Controllers asked
// for through the class methods are shared while the process keeps them.
// Main thread.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LessonaryViewModelKit/foundation/avatars/LVMFaceholeProperties.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class MXKClassMember;
class MXKImage;

class LVMClassMemberImageController : public PFObject, public PFObservable {
 public:
  static std::shared_ptr<LVMClassMemberImageController> imageControllerForClassMemberImageSizeShowOfflineDimmed(
      const std::shared_ptr<MXKClassMember>& classMember, PFSize imageSize, bool showOffline, bool dimmed);
  static std::shared_ptr<LVMClassMemberImageController> imageControllerForClassMemberImageSize(
      const std::shared_ptr<MXKClassMember>& classMember, PFSize imageSize) {
    return imageControllerForClassMemberImageSizeShowOfflineDimmed(classMember, imageSize, false, false);
  }
  static std::shared_ptr<LVMClassMemberImageController> imageControllerForClassMemberImageSizeShowOffline(
      const std::shared_ptr<MXKClassMember>& classMember, PFSize imageSize, bool showOffline) {
    return imageControllerForClassMemberImageSizeShowOfflineDimmed(classMember, imageSize, showOffline, false);
  }
  static std::shared_ptr<LVMClassMemberImageController> imageControllerForClassMemberImageSizeDimmed(
      const std::shared_ptr<MXKClassMember>& classMember, PFSize imageSize, bool dimmed) {
    return imageControllerForClassMemberImageSizeShowOfflineDimmed(classMember, imageSize, false, dimmed);
  }
  // A controller of its own, not shared.
  static std::shared_ptr<LVMClassMemberImageController> initWithClassMemberImageSizeShowOfflineDimmed(
      const std::shared_ptr<MXKClassMember>& classMember, PFSize imageSize, bool showOffline, bool dimmed);
  // What memory pressure does to the shared controllers.
  static void removeAllSharedControllers();

  LVMClassMemberImageController(std::shared_ptr<MXKClassMember> classMember, PFSize imageSize, bool showOffline,
                                bool dimmed);
  ~LVMClassMemberImageController() override;

  const std::shared_ptr<MXKClassMember>& classMember() const { return classMember_; }
  PFSize size() const { return size_; }
  bool showOffline() const { return showOffline_; }
  bool isDimmed() const { return dimmed_; }
  const std::shared_ptr<MXKImage>& image() const { return image_; }
  bool isRendered() const { return rendered_; }

  // The avatar's properties for the member as it is now, with its photo.
  LVMFaceholePropertiesRef faceholePropertiesWithImage(const std::shared_ptr<MXKImage>& photo) const;
  // The same for any member and size: the photo's identifier (or its URL),
  // the student's colour (the disabled colour while offline when
  // `showOffline`), the monogram, and the dimming overlay when `dimmed`.
  static LVMFaceholePropertiesRef faceholePropertiesForClassMember(const MXKClassMember& member,
                                                                   const std::shared_ptr<MXKImage>& photo,
                                                                   PFSize size, bool showOffline, bool dimmed);

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void start();
  void requestImage();
  void scheduleRequest();
  void deliver(const LVMFaceholePropertiesRef& requested, const std::shared_ptr<MXKImage>& image);

  std::shared_ptr<MXKClassMember> classMember_;
  PFSize size_;
  bool showOffline_;
  bool dimmed_;
  std::shared_ptr<MXKImage> image_;
  bool rendered_ = false;
  std::shared_ptr<MXKImage> photo_;  // the member's photo as last resolved
  std::vector<PFCancelableRef> observations_;
  PFCancelableRef pendingRequest_;
  std::uint64_t photoRequests_ = 0;
  LVMObservableKeys keys_{*this, observableKeys()};
};
