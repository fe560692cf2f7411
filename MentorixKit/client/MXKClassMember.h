#pragma once
// One student on one device in an open class, as the app shows it: the
// student's roster values, the state the device reports, and what the app
// derives for display (names that fit a width, the picture, the open apps and
// their top four). The class members controller makes one per pair, keeps it
// for reuse and feeds it with updateWithStudent and updateWithDevice. Every
// property announces its changes (key-value observation) through its setter,
// and only when the value changes; "sharedLinks" likewise. Main thread; never
// archived.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKApplicationClassMember.h"
#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/core/values/MXKBeamcastRoute.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/core/values/MXKDeviceVersion.h"
#include "MentorixKit/core/values/MXKLSKDeviceAdditions.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFLocale.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFURL.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class KXTOperation;
class MXKFont;
class MXKImageDescriptor;
class MXKMentorixDaemonProxy;
class MXKScreenshotStream;
class MXKScreenshotStreamDelegate;
class MXKScreenshotStreamManager;
class MXKStudent;

using MXKSharedLinkSet = std::optional<std::vector<std::shared_ptr<MXKSharedLink>>>;

class MXKClassMember : public PFObject, public PFObservable, public MXKApplicationClassMember {
 public:
  // A member of a class, with its screen-stream manager.
  static std::shared_ptr<MXKClassMember> initWithDaemonProxyStudentDevicePairIdentifier(
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, MXKStudentDevicePairIdentifierRef pair);
  // A member known by its student alone: no proxy, no device, no screens.
  static std::shared_ptr<MXKClassMember> initWithStudentIdentifier(const std::string& studentIdentifier);

  MXKClassMember(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, MXKStudentDevicePairIdentifierRef pair);
  ~MXKClassMember() override;

  // The bundle identifiers the platform's setup assistant and login window
  // report as open apps.
  static const char* setupAssistantBundleIdentifier() { return "com.vorel.setupassistant"; }
  static const char* loginWindowBundleIdentifier() { return "com.vorel.loginwindow"; }
  // Rewrites of reported open apps: nothing (dropped) or a replacement.
  static const std::map<std::string, std::optional<std::string>>& bundleIdentifierOverrides();

  // Where pictures known by URL are downloaded from (an LSKFetchResourceRequest
  // each); without one, such pictures come only from the image store.
  static void setResourceRequestPerformer(std::shared_ptr<LSKRequestPerformingProtocol> performer);
  static std::shared_ptr<LSKRequestPerformingProtocol> resourceRequestPerformer();
  // The process's descriptors of pictures by URL identifier.
  static std::map<std::string, std::shared_ptr<MXKImageDescriptor>>& sharedImageDescriptorCache();

  // Updates.
  void updateWithStudent(const MXKStudent& student);
  void updateWithDevice(const MXKDeviceRef& device);
  void prepareForReuse() { lastNondegenerateStudentDevicePair_.reset(); }

  // Identity.
  const MXKStudentDevicePairIdentifierRef& studentDevicePairIdentifier() const { return pair_; }
  void setStudentDevicePairIdentifier(MXKStudentDevicePairIdentifierRef pair);
  const std::string& studentIdentifier() const { return pair_->studentIdentifier(); }
  std::optional<std::string> deviceIdentifier() const override { return pair_->deviceIdentifier(); }
  const MXKStudentDevicePairIdentifierRef& lastNondegenerateStudentDevicePair() const {
    return lastNondegenerateStudentDevicePair_;
  }

  // Screens: a new stream (nothing for a member without a manager).
  std::shared_ptr<MXKScreenshotStream> screenshotStreamWithPreferredWidthPreferredHeightDelegate(
      std::uint64_t width, std::uint64_t height, const std::shared_ptr<MXKScreenshotStreamDelegate>& delegate);
  void setScreenshotPollInterval(double seconds);
  const std::shared_ptr<MXKScreenshotStreamManager>& screenshotStreamManager() const { return screenshotManager_; }
  const std::shared_ptr<MXKMentorixDaemonProxy>& daemonProxy() const { return daemonProxy_; }

  // Names.
  std::string nameThatFitsInWidthWithFont(double width, const std::shared_ptr<MXKFont>& font);
  static bool areNamesInLanguageDisambiguatable(std::string_view languageCode);
  static bool nameFitsInWidthWithFont(const std::string& name, double width, MXKFont& font);

  // Student values.
  const std::optional<std::string>& displayName() const { return displayName_; }
  const std::optional<std::string>& givenName() const { return givenName_; }
  const std::optional<std::string>& familyName() const { return familyName_; }
  const std::optional<std::string>& phoneticGivenName() const { return phoneticGivenName_; }
  const std::optional<std::string>& phoneticFamilyName() const { return phoneticFamilyName_; }
  const std::optional<std::string>& fullName() const { return fullName_; }
  const std::optional<std::string>& phoneticName() const { return phoneticName_; }
  const std::optional<std::string>& monogram() const { return monogram_; }
  std::int64_t enrollmentState() const { return enrollmentState_; }
  bool requestingUnenroll() const { return requestingUnenroll_; }
  const std::shared_ptr<MXKImageDescriptor>& studentImageDescriptor() const { return studentImageDescriptor_; }
  std::uint64_t studentColorIndex() const { return studentColorIndex_; }
  void setStudentColorIndex(std::uint64_t index) { set("studentColorIndex", studentColorIndex_, index); }
  const std::optional<std::string>& vorelID() const { return vorelID_; }
  const std::optional<std::string>& passcodeType() const { return passcodeType_; }
  bool isBeingRemoved() const { return beingRemoved_; }
  const std::optional<PFURL>& imageURL() const { return imageURL_; }
  const std::optional<std::string>& imageIdentifier() const { return imageIdentifier_; }
  bool nameNeedsDisambiguation() const { return nameNeedsDisambiguation_; }
  void setNameNeedsDisambiguation(bool value) { setIfDifferent("nameNeedsDisambiguation", nameNeedsDisambiguation_, value); }

  // Device values.
  bool isOnline() const override { return online_; }
  // Devices set it; a screen showing students who are not in the class yet
  // (the invite sheet's waiting students) marks its device-less members.
  void setOnline(bool online) { setIfDifferent("online", online_, online); }
  const std::optional<std::string>& deviceName() const { return deviceName_; }
  std::uint64_t platform() const override { return platform_; }
  bool isAppLocked() const { return appLocked_; }
  bool isBeamcasting() const { return beamcasting_; }
  bool isPasscodeEnabled() const { return passcodeEnabled_; }
  float batteryLevel() const { return batteryLevel_; }
  std::uint64_t chargingState() const { return chargingState_; }
  std::uint64_t lockState() const { return lockState_; }
  std::uint64_t screenState() const { return screenState_; }
  bool isScreenSaverActive() const { return screenSaverActive_; }
  std::uint64_t loginState() const { return loginState_; }
  const std::optional<std::string>& mentorixLockPasscode() const { return mentorixLockPasscode_; }
  const std::shared_ptr<MXKBeamcastRoute>& activeBeamcastRoute() const { return activeBeamcastRoute_; }
  const std::vector<std::shared_ptr<MXKBeamcastRoute>>& pickableBeamcastRoutes() const { return pickableRoutes_; }
  const std::vector<MXKApplicationRef>& openApplications() const { return openApplications_; }
  const std::vector<MXKApplicationRef>& topFourOpenApplications() const { return topFour_; }
  bool isEphemeralMultiUser() const { return ephemeralMultiUser_; }
  std::uint64_t deviceOrientation() const { return deviceOrientation_; }
  std::uint64_t interfaceOrientation() const { return interfaceOrientation_; }
  bool hasLowBattery() const { return lowBattery_; }
  bool isReady() const { return ready_; }
  const std::shared_ptr<const MXKDeviceVersion>& deviceVersion() const { return deviceVersion_; }
  MXKApplicationVersionsByBundleIdentifier installedApplicationVersionByBundleIdentifier() const override {
    return installedVersions_;
  }
  std::int64_t deviceCapabilities() const { return deviceCapabilities_; }
  std::optional<PFLocale> locale() const override { return locale_; }
  bool isAuthorizing() const { return authorizing_; }
  const MXKDeviceRef& device() const { return device_; }
  bool isRemote() const { return remote_; }
  bool isMuted() const { return muted_; }

  // Shared links of the student; announced only when the set changes.
  const MXKSharedLinkSet& sharedLinks() const { return sharedLinks_; }
  void setSharedLinks(MXKSharedLinkSet links);

  // The cached name variants (computed on the first fitting that needs them).
  const std::optional<std::string>& shortName() const { return shortName_; }
  const std::optional<std::string>& mediumName() const { return mediumName_; }
  const std::optional<std::string>& longName() const { return longName_; }

  PFCancelableRef addOnlineObserver(std::function<void()> handler) override;

  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;
  std::string description() const override;

 private:
  template <class T, class U>
  void setIfDifferent(std::string_view key, T& member, U&& value) {
    if (member == value) return;
    setValueAnnouncing(key, member, std::forward<U>(value));
  }
  template <class T, class U>
  void set(std::string_view key, T& member, U&& value) {
    setValueAnnouncing(key, member, std::forward<U>(value));
  }
  void applyDevice(const MXKDeviceRef& device);
  void setStudentImageDescriptor(std::shared_ptr<MXKImageDescriptor> descriptor);
  std::shared_ptr<MXKImageDescriptor> fetchStudentImageForURL(const std::optional<PFURL>& url,
                                                              bool* isFetchingOutOfProcess);
  void fetchStudentImageOperationDidFinish(const std::shared_ptr<KXTOperation>& operation, const PFURL& url,
                                           const std::string& key);
  void updateOpenApplicationsWithDevice(const MXKDevice& device);
  void fetchApplicationsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void setOpenApplications(std::vector<MXKApplicationRef> applications);
  void updateTopFourOpenApplications();
  void computeNameVariants();
  std::optional<std::string> disambiguatingName() const;
  std::optional<std::string> fittingName(double width, MXKFont& font);

  std::shared_ptr<MXKScreenshotStreamManager> screenshotManager_;
  std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy_;
  MXKStudentDevicePairIdentifierRef pair_;
  MXKStudentDevicePairIdentifierRef lastNondegenerateStudentDevicePair_;

  std::optional<std::string> displayName_, givenName_, familyName_, phoneticGivenName_, phoneticFamilyName_;
  std::optional<std::string> fullName_, phoneticName_, monogram_, deviceName_;
  std::uint64_t platform_ = 0;
  std::int64_t enrollmentState_ = 0;
  bool requestingUnenroll_ = false;
  std::shared_ptr<MXKImageDescriptor> studentImageDescriptor_;
  std::uint64_t studentColorIndex_ = 0;
  std::optional<std::string> vorelID_, passcodeType_;
  bool online_ = false, appLocked_ = false, beamcasting_ = false, passcodeEnabled_ = false;
  float batteryLevel_ = -1.0f;
  std::uint64_t chargingState_ = 0, lockState_ = 0, screenState_ = 0;
  bool screenSaverActive_ = false;
  std::uint64_t loginState_ = 0;
  std::optional<std::string> mentorixLockPasscode_;
  std::shared_ptr<MXKBeamcastRoute> activeBeamcastRoute_;
  std::vector<std::shared_ptr<MXKBeamcastRoute>> pickableRoutes_;
  std::vector<MXKApplicationRef> openApplications_, topFour_;
  bool ephemeralMultiUser_ = false;
  std::uint64_t deviceOrientation_ = 0, interfaceOrientation_ = 0;
  bool lowBattery_ = false, ready_ = false;
  MXKSharedLinkSet sharedLinks_;
  std::shared_ptr<const MXKDeviceVersion> deviceVersion_;
  MXKApplicationVersionsByBundleIdentifier installedVersions_;
  std::int64_t deviceCapabilities_ = 0;
  std::optional<PFLocale> locale_;
  bool authorizing_ = false, beingRemoved_ = false, remote_ = false, muted_ = false;
  MXKDeviceRef device_;
  std::optional<std::string> shortName_, mediumName_, longName_;
  std::optional<PFURL> imageURL_;
  std::optional<std::string> imageIdentifier_;
  bool nameNeedsDisambiguation_ = false;
  // The open apps last asked for, so an unchanged list starts no fetch.
  std::optional<std::vector<std::string>> requestedOpenApplications_;
  std::shared_ptr<KXTOperation> applicationsOperation_;
};

using MXKClassMemberRef = std::shared_ptr<MXKClassMember>;
