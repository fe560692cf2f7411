#pragma once
// One student on one device while a class is open, as a tile shows it: the
// name that fits, the status line of the first rule that holds (with its
// colour, icon and, while the screen is cast, a ring), the avatar and its
// alpha, the icons of the four most recent apps, and identity fields that
// stay stable while the member's pair is briefly incomplete.
//
// Each derived value has its own change coalescer over the member keys that
// affect it: any number of changes within one turn of the main run loop
// recompute it once, on a later turn. updateWithClassMember rebinds to a
// newer record of the same student. Observable keys: observableKeys() in the
// .cpp; "online", "beingRemoved" and "remote" follow the member record, and a
// rebinding announces them. Main thread.

#include <array>
#include <memory>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/members/images/LVMFaceholeFetcher.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModel.h"
#include "MentorixKit/core/observation/MXKAffectingKeysKVOAccumulator.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class MXKCourse;
class MXKMentorixDaemonProxy;
class LVMFaceholeProperties;

class LVMConcreteClassMemberViewModel : public PFObject,
                                        public PFObservable,
                                        public LVMClassMemberViewModel,
                                        public MXKAffectingKeysKVOAccumulatorDelegate {
 public:
  static std::shared_ptr<LVMConcreteClassMemberViewModel> initWithClassMemberCourseDaemonProxy(
      const std::shared_ptr<MXKClassMember>& member, std::shared_ptr<MXKCourse> course,
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  LVMConcreteClassMemberViewModel(std::shared_ptr<MXKCourse> course, std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  ~LVMConcreteClassMemberViewModel() override;

  // LVMClassMemberViewModel.
  const MXKStudentDevicePairIdentifierRef& studentDevicePairIdentifier() const override { return pair_; }
  std::string studentIdentifier() const override;
  const std::optional<std::string>& deviceIdentifier() const override { return deviceIdentifier_; }
  const std::string& name() const override { return name_; }
  const std::optional<std::string>& fullName() const override { return fullName_; }
  const std::optional<std::string>& phoneticName() const override { return phoneticName_; }
  const std::shared_ptr<LVMClassMemberStatusViewModel>& status() const override { return status_; }
  bool showsRing() const override { return showsRing_; }
  const std::shared_ptr<MXKColor>& ringColor() const override { return ringColor_; }
  bool showsIconOutline() const override { return showsIconOutline_; }
  // The avatar, or the user silhouette while none was drawn yet.
  std::shared_ptr<MXKImage> faceholeImage() const override;
  double faceholeAlpha() const override { return faceholeAlpha_; }
  std::uint64_t displayMode() const override { return displayMode_; }
  void setDisplayMode(std::uint64_t mode) override;
  bool isBeamcasting() const override { return beamcasting_; }
  bool isBeingRemoved() const override;
  bool isOnline() const override;
  bool isRemovable() const override;
  bool isRemote() const override;
  const std::vector<std::shared_ptr<MXKImage>>& appThumbnailImages() const override { return appThumbnailImages_; }
  // Made on first read and kept for the life of this view model.
  std::shared_ptr<LVMScreenViewModel> screenViewModel() override;
  const std::shared_ptr<MXKClassMember>& backingClassMember() const override { return classMember_; }
  PFObservable& observable() override { return *this; }
  void updateWithClassMember(const std::shared_ptr<MXKClassMember>& member) override;
  void setScreenshotPollInterval(double seconds) override;
  bool alwaysShowsFullName() const override { return alwaysShowsFullName_; }
  void setAlwaysShowsFullName(bool value) override;
  bool isValidDropDestination() const override { return isOnline(); }
  MXKStudentDevicePairIdentifierRef listIdentifier() const override {
    return lastNondegeneratePair_ ? lastNondegeneratePair_ : pair_;
  }

  // The status line for a width, font and direction; also sets the ring.
  std::shared_ptr<LVMClassMemberStatusViewModel> statusTextWithAvailableWidthFontIsRightToLeft(
      double width, const std::shared_ptr<MXKFont>& font, bool isRightToLeft);
  std::string nameThatFitsAvailableWidthWithFont(double width, const std::shared_ptr<MXKFont>& font) const;

  const MXKStudentDevicePairIdentifierRef& lastNondegenerateStudentDevicePair() const {
    return lastNondegeneratePair_;
  }
  const std::shared_ptr<MXKClassMember>& classMember() const { return classMember_; }
  const std::shared_ptr<MXKCourse>& course() const { return course_; }
  const std::shared_ptr<MXKMentorixDaemonProxy>& daemonProxy() const { return daemonProxy_; }
  const LVMFaceholePropertiesRef& previouslyFetchedFaceholeProperties() const {
    return fetcher_.previouslyFetchedFaceholeProperties();
  }

  // How often the status line was worked out since creation: once at each
  // binding and once per turn in which its keys changed.
  std::uint64_t statusRecomputationCount() const { return statusRecomputations_; }

  void accumulatorDidDrainWithAffectedKeyPaths(MXKAffectingKeysKVOAccumulator& accumulator,
                                               const std::set<std::string>& affectedKeyPaths) override;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  std::shared_ptr<PFObject> copyObject() const override;
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void setStudentDevicePairIdentifier(MXKStudentDevicePairIdentifierRef pair);
  void updateStatus();
  void updateFaceholeImage();
  void updateFaceholeAlpha();
  void updateName();
  void updateAppThumbnailImages();
  void updateBeamcasting();
  void updateDeviceIdentifier();
  std::string appStatusTextWithAvailableWidthFontIsRightToLeft(double width, const std::shared_ptr<MXKFont>& font,
                                                               bool isRightToLeft, std::uint64_t* lineBreakMode) const;

  bool alwaysShowsFullName_ = false;
  bool beamcasting_ = false;
  bool showsRing_ = false;
  bool showsIconOutline_ = true;
  MXKStudentDevicePairIdentifierRef pair_;
  std::shared_ptr<LVMScreenViewModel> screenViewModel_;
  std::uint64_t displayMode_ = 0;
  MXKStudentDevicePairIdentifierRef lastNondegeneratePair_;
  std::shared_ptr<MXKClassMember> classMember_;
  std::shared_ptr<MXKCourse> course_;
  std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy_;
  std::shared_ptr<MXKImage> faceholeImage_;
  std::string name_;
  std::optional<std::string> fullName_, phoneticName_;
  std::shared_ptr<LVMClassMemberStatusViewModel> status_;
  std::vector<std::shared_ptr<MXKImage>> appThumbnailImages_;
  std::optional<std::string> deviceIdentifier_;
  double faceholeAlpha_ = 1.0;
  std::shared_ptr<MXKColor> ringColor_;
  LVMFaceholeFetcher fetcher_{true};
  // status, facehole image, facehole alpha, name, app thumbnails,
  // beamcasting, device identifier.
  std::array<std::shared_ptr<MXKAffectingKeysKVOAccumulator>, 7> accumulators_;
  std::uint64_t statusRecomputations_ = 0;
  LVMObservableKeys keys_{*this, observableKeys()};
};
