/*
 * Keeps the observable state of one student and device pair, and derives from it the names,
 * pictures and open applications that a screen shows. Student records enter through
 * updateWithStudent and device reports through updateWithDevice, and both must match the pair set
 * beforehand. Device state passes through applyDevice, which either clears the session or copies
 * the report and then looks at the open applications. Pictures and applications may come later
 * from background operations, whose handlers drop an answer that is no longer wanted. The picture
 * cache, the fitted names and the resource performer are shared by the members of the process.
 */
#include "MentorixKit/client/MXKClassMember.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "MentorixKit/apps_sharing/MXKApplicationDescriptor.h"
#include "MentorixKit/apps_sharing/MXKApplicationSource.h"
#include "MentorixKit/apps_sharing/MXKFetchApplicationOperation.h"
#include "MentorixKit/catalog/MXKMonogramGenerator.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKClientCapabilities.h"
#include "MentorixKit/client/MXKNameFontDescriptor.h"
#include "MentorixKit/client/MXKScreenshotStreamManager.h"
#include "MentorixKit/core/graphics/MXKImageDescriptor.h"
#include "MentorixKit/core/primitives/MXKFont.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKStudentImageStore.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFPersonNameFormatter.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/requests/LSKFetchResourceRequest.h"
#include "platform/lessonarykit/requests/LSKFetchResourceResultObject.h"

namespace {

// Returned by reference so that the setter can replace the one shared performer; it is null until
// one is set.
std::shared_ptr<LSKRequestPerformingProtocol>& resourcePerformerSlot() {
  static std::shared_ptr<LSKRequestPerformingProtocol> performer;
  return performer;
}

// Fitted names by name, width and font, for every member of the process.
std::unordered_map<MXKNameFontDescriptor, std::string, MXKNameFontDescriptor::Hash>& fittedNameCache() {
  static std::unordered_map<MXKNameFontDescriptor, std::string, MXKNameFontDescriptor::Hash> cache;
  return cache;
}

// The Latin transcription of each word of `name`, appended in order.
std::string transcribedPhoneticName(const std::string& name) {
  // Made once, on the first call. If ICU cannot make it, the pointer stays null and each name then
  // gives an empty transcription.
  static std::unique_ptr<icu::Transliterator> transliterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    // The first step writes other scripts in Latin letters and the second reduces those to ASCII,
    // so "Анна" becomes "Anna".
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  std::string result;
  std::size_t start = 0;
  while (start < name.size()) {
    // For "Anna Kim", 8 bytes long, the first word ends at 4 and the next starts at 5; no further
    // space is found, so end becomes 8 and start 9 ends the loop. The words are joined without the
    // space: "AnnaKim".
    std::size_t end = name.find(' ', start);
    if (end == std::string::npos) end = name.size();
    // Two spaces in a row give an empty word with end equal to start, which is skipped.
    if (end > start && transliterator) {
      auto word = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data() + start, static_cast<int32_t>(end - start)));
      transliterator->transliterate(word);
      std::string text;
      word.toUTF8String(text);
      result += text;
    }
    start = end + 1;
  }
  return result;
}

// A null set equals only another null set, so null and empty count as different. After the size
// check one direction of search is enough, as long as neither set holds two equal links.
bool sameLinks(const MXKSharedLinkSet& a, const MXKSharedLinkSet& b) {
  if (!a || !b) return !a && !b;
  if (a->size() != b->size()) return false;
  for (const auto& link : *a) {
    bool found = false;
    for (const auto& other : *b)
      if (link == other || (link && other && link->isEqual(*other))) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

// Two nulls are equal, and the pointers are compared first so that the same object needs no deeper
// comparison.
template <class T>
bool sameObjects(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->isEqual(*b);
}

// Order counts: the same objects in another order are a different list, which matters for the top
// four applications.
template <class T>
bool sameObjectLists(const std::vector<std::shared_ptr<T>>& a, const std::vector<std::shared_ptr<T>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!sameObjects(a[i], b[i])) return false;
  return true;
}

// Walking both maps in step needs them to iterate in the same key order, as ordered maps do.
bool sameVersions(const MXKApplicationVersionsByBundleIdentifier& a, const MXKApplicationVersionsByBundleIdentifier& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
    if (ia->first != ib->first || !sameObjects(ia->second, ib->second)) return false;
  return true;
}

// An absent string becomes an empty value, which keeps it apart from a string that is present but
// empty.
PFValue optionalStringValue(const std::optional<std::string>& value) { return value ? PFValue(*value) : PFValue(); }

}  // namespace

// The screenshot manager is made here and not in the constructor because it takes a shared pointer
// to the member, which does not exist until construction is over. It is stored before it starts.
// Without a daemon proxy there is no manager, and the screen methods below then do nothing.
std::shared_ptr<MXKClassMember> MXKClassMember::initWithDaemonProxyStudentDevicePairIdentifier(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, MXKStudentDevicePairIdentifierRef pair) {
  PF_PARAMETER_ASSERT(pair);
  auto member = std::make_shared<MXKClassMember>(std::move(daemonProxy), std::move(pair));
  if (member->daemonProxy_)
    member->screenshotManager_ = std::make_shared<MXKScreenshotStreamManager>(member->daemonProxy_, member);
  if (member->screenshotManager_) member->screenshotManager_->start();
  return member;
}

// A member made this way has no proxy, so it gets no screenshot streams and its open applications
// are never fetched.
std::shared_ptr<MXKClassMember> MXKClassMember::initWithStudentIdentifier(const std::string& studentIdentifier) {
  return std::make_shared<MXKClassMember>(nullptr, std::make_shared<MXKStudentDevicePairIdentifier>(studentIdentifier));
}

MXKClassMember::MXKClassMember(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy,
                               MXKStudentDevicePairIdentifierRef pair)
    : daemonProxy_(std::move(daemonProxy)), pair_(std::move(pair)) {
  PF_PARAMETER_ASSERT(pair_);
}

// The finish handler locks a weak reference, so an operation that ends after this point finds no
// member to update.
MXKClassMember::~MXKClassMember() {
  if (applicationsOperation_) applicationsOperation_->cancel();
}

// Maps a reported identifier to what is shown instead, where no value means leave it out. A report
// of [a, setup assistant, login window] becomes [a, login screen identifier].
const std::map<std::string, std::optional<std::string>>& MXKClassMember::bundleIdentifierOverrides() {
  static const std::map<std::string, std::optional<std::string>> overrides{
      {setupAssistantBundleIdentifier(), std::nullopt},
      {loginWindowBundleIdentifier(), std::string(MXKApplicationLoginScreenBundleIdentifier)},
  };
  return overrides;
}

// Passing null switches remote picture fetches off: fetchStudentImageForURL then logs and reports
// that there is no picture.
void MXKClassMember::setResourceRequestPerformer(std::shared_ptr<LSKRequestPerformingProtocol> performer) {
  resourcePerformerSlot() = std::move(performer);
}

std::shared_ptr<LSKRequestPerformingProtocol> MXKClassMember::resourceRequestPerformer() {
  return resourcePerformerSlot();
}

// Keyed by the identifier derived from the picture's URL, so members with the same URL share one
// descriptor.
std::map<std::string, std::shared_ptr<MXKImageDescriptor>>& MXKClassMember::sharedImageDescriptorCache() {
  static std::map<std::string, std::shared_ptr<MXKImageDescriptor>> cache;
  return cache;
}

// MARK: - Identity

void MXKClassMember::setStudentDevicePairIdentifier(MXKStudentDevicePairIdentifierRef pair) {
  PF_PARAMETER_ASSERT(pair);
  set("studentDevicePairIdentifier", pair_, std::move(pair));
  // Remembers the last pair that had both a student and a device; a move to a pair lacking either
  // leaves it as it was.
  if (pair_->deviceIdentifier() && !pair_->studentIdentifier().empty()) lastNondegenerateStudentDevicePair_ = pair_;
  // Moved to no device, or to a device whose report has not come yet: the
  // old device's state must not show under the new pair.
  if (!pair_->deviceIdentifier() || (device_ && device_->identifier() != pair_->deviceIdentifier()))
    applyDevice(nullptr);
}

// MARK: - Updates

void MXKClassMember::updateWithStudent(const MXKStudent& student) {
  PF_ASSERT_MAIN_THREAD();
  // The pair has to be set before the record is applied, or the state of two students would mix in
  // one member.
  PF_ASSERT(student.studentIdentifier() == pair_->studentIdentifier(), "Invalid parameter not satisfying: %@",
            "[student.studentIdentifier isEqual:self.studentDevicePairIdentifier.studentIdentifier]");
  setIfDifferent("displayName", displayName_, student.displayName());
  setIfDifferent("givenName", givenName_, student.givenName());
  setIfDifferent("familyName", familyName_, student.familyName());
  setIfDifferent("enrollmentState", enrollmentState_, student.enrollmentState());
  // Compared by hand, so that the log line appears only when the value changes.
  if (requestingUnenroll_ != student.isRequestingUnenroll()) {
    mxk_lessonaryGeneral().info("Updating requestingUnenroll: %{public}@ for class member with identifier %{public}@",
                                student.isRequestingUnenroll() ? "YES" : "NO", student.studentIdentifier());
    set("requestingUnenroll", requestingUnenroll_, student.isRequestingUnenroll());
  }
  setIfDifferent("vorelID", vorelID_, student.vorelID());
  setIfDifferent("passcodeType", passcodeType_, student.passcodeType());

  // A removal called off: the device's state comes back. The flag is
  // cleared first, or the device would be applied as still being removed
  // (and its state cleared once more).
  const bool removalCalledOff = beingRemoved_ && !student.isBeingRemoved();
  setIfDifferent("beingRemoved", beingRemoved_, student.isBeingRemoved());
  if (removalCalledOff) applyDevice(device_);
  // Online needs both a device and no removal under way: a student being removed shows as offline
  // even while the device still reports.
  setOnline(device_ != nullptr && !student.isBeingRemoved());

  // A new identifier replaces the picture even when the store has no data for it: the descriptor
  // becomes null, so the old picture does not stay under the new identifier.
  if (imageIdentifier_ != student.imageIdentifier()) {
    std::optional<PFData> data;
    if (student.imageIdentifier())
      data = MXKStudentImageStore::sharedStore()->fetchStoredImageDataWithIdentifier(*student.imageIdentifier());
    set("imageIdentifier", imageIdentifier_, student.imageIdentifier());
    setStudentImageDescriptor(data ? MXKImageDescriptor::descriptorWithData(data) : nullptr);
  }
  // Runs after the identifier step, so when both have changed and the URL yields a picture at
  // once, that picture is the one that remains.
  if (imageURL_ != student.imageURL()) {
    set("imageURL", imageURL_, student.imageURL());
    bool outOfProcess = false;
    auto descriptor = fetchStudentImageForURL(imageURL_, &outOfProcess);
    // A picture found at once is shown. While a fetch runs, the present picture stays until the
    // answer comes. With neither, the picture is cleared, except for a member with an empty
    // student identifier, which keeps what it has.
    if (!outOfProcess && !(pair_->studentIdentifier().empty() && !descriptor)) setStudentImageDescriptor(descriptor);
  }

  setIfDifferent("phoneticGivenName", phoneticGivenName_, student.phoneticGivenName());
  setIfDifferent("phoneticFamilyName", phoneticFamilyName_, student.phoneticFamilyName());
  if (fullName_ != student.fullName()) {
    // The phonetic names were taken over just above, so this tests the new record. One non-empty
    // part is enough to use the record's phonetic full name; with none, the full name is
    // transcribed, as "Анна Ким" to "AnnaKim".
    const bool hasPhonetic = (phoneticGivenName_ && !phoneticGivenName_->empty()) ||
                             (phoneticFamilyName_ && !phoneticFamilyName_->empty());
    std::optional<std::string> phonetic =
        hasPhonetic ? student.phoneticFullName() : std::optional<std::string>(transcribedPhoneticName(student.fullName().value_or("")));
    setIfDifferent("phoneticName", phoneticName_, phonetic);
    set("fullName", fullName_, student.fullName());
    // Uses the given and family names stored at the top of this method, so that step has to stay
    // ahead of this one.
    setIfDifferent("monogram", monogram_, MXKMonogramGenerator::monogramForGivenNameFamilyName(givenName_, familyName_));
  }
  // applyDevice writes the same field from the device's report, so the value shown is that of
  // whichever update came last.
  if (!sameVersions(installedVersions_, student.installedApplicationVersionByBundleIdentifier()))
    set("installedApplicationVersionByBundleIdentifier", installedVersions_,
        student.installedApplicationVersionByBundleIdentifier());
}

void MXKClassMember::updateWithDevice(const MXKDeviceRef& device) {
  PF_ASSERT_MAIN_THREAD();
  // A null device is accepted only while the pair names no device; otherwise the identifiers must
  // agree.
  PF_ASSERT((!device && !pair_->deviceIdentifier()) || (device && device->identifier() == pair_->deviceIdentifier()),
            "Invalid parameter not satisfying: %@",
            "(device.identifier == self.studentDevicePairIdentifier.deviceIdentifier) || "
            "[device.identifier isEqual:self.studentDevicePairIdentifier.deviceIdentifier]");
  applyDevice(device);
}

// The common path for a new report, a change of pair and a removal called off. Online and login
// state are settled first because the early return below depends on both. A null device means
// offline.
void MXKClassMember::applyDevice(const MXKDeviceRef& device) {
  set("device", device_, device);
  setOnline(device != nullptr && !beingRemoved_);
  setIfDifferent("loginState", loginState_, static_cast<std::uint64_t>(device ? mxk_loginState(*device) : 0));
  // An offline member with an orientation other than 0 or 1 goes back to 1: 3 becomes 1, while 0
  // stays 0.
  if (!online_ && interfaceOrientation_ != 0 && interfaceOrientation_ != 1)
    set("interfaceOrientation", interfaceOrientation_, std::uint64_t{1});

  // Clears what belongs to a running session. The return comes before the copying below, so the
  // device name, battery level and platform keep their last known values.
  if (loginState_ == 2 || !online_) {
    set("beamcasting", beamcasting_, false);
    set("activeBeamcastRoute", activeBeamcastRoute_, nullptr);
    set("lockState", lockState_, std::uint64_t{0});
    set("appLocked", appLocked_, false);
    // A fetch still running for the old list must not bring the apps back.
    if (applicationsOperation_) applicationsOperation_->cancel();
    // The operation and the list it was started for are dropped together, since the pair of them
    // tells whether a fetch is already under way.
    applicationsOperation_.reset();
    requestedOpenApplications_.reset();
    set("openApplications", openApplications_, std::vector<MXKApplicationRef>{});
    set("topFourOpenApplications", topFour_, std::vector<MXKApplicationRef>{});
    return;
  }

  // The device cannot be null from here on, because a member without one is offline and has
  // returned above.
  const auto route = device->activeBeamcastRoute();
  bool casting = false;
  if (route) {
    if (auto it = route->find("RouteUID"); it != route->end() && it->second.stringValue()) {
      const std::string& uid = *it->second.stringValue();
      // The length test must come first, or the subtraction would wrap around for a short string.
      // "AB-screen" has 9 characters, so the comparison starts at 2 and matches.
      casting = uid.size() >= 7 && uid.compare(uid.size() - 7, 7, "-screen") == 0;
    }
  }
  setIfDifferent("beamcasting", beamcasting_, casting);
  auto activeRoute = route ? std::make_shared<MXKBeamcastRoute>(*route) : nullptr;
  // The route object is built anew from each report, so it is compared by content; by pointer each
  // report would look like a change.
  if (!sameObjects(activeBeamcastRoute_, activeRoute)) set("activeBeamcastRoute", activeBeamcastRoute_, activeRoute);
  setIfDifferent("passcodeEnabled", passcodeEnabled_, device->isPasscodeEnabled());
  setIfDifferent("lockState", lockState_, static_cast<std::uint64_t>(mxk_lockState(*device)));
  setIfDifferent("screenState", screenState_, static_cast<std::uint64_t>(mxk_screenState(*device)));
  setIfDifferent("screenSaverActive", screenSaverActive_, device->isScreenSaverActive());
  setIfDifferent("mentorixLockPasscode", mentorixLockPasscode_, device->managementLockPasscode());
  setIfDifferent("batteryLevel", batteryLevel_, static_cast<float>(device->batteryLevel()));
  setIfDifferent("chargingState", chargingState_, static_cast<std::uint64_t>(mxk_chargingState(*device)));
  setIfDifferent("appLocked", appLocked_, device->isAppLocked());
  setIfDifferent("deviceName", deviceName_, device->name());
  setIfDifferent("platform", platform_, static_cast<std::uint64_t>(mxk_platform(*device)));
  std::vector<std::shared_ptr<MXKBeamcastRoute>> routes;
  // An entry that is not a dictionary is skipped, and a missing list gives an empty one.
  if (auto available = device->availableBeamcastRoutes())
    for (const auto& entry : *available)
      if (const auto* dictionary = entry.dictionaryValue()) routes.push_back(std::make_shared<MXKBeamcastRoute>(*dictionary));
  if (!sameObjectLists(pickableRoutes_, routes)) set("pickableBeamcastRoutes", pickableRoutes_, std::move(routes));
  setIfDifferent("ephemeralMultiUser", ephemeralMultiUser_, device->isEphemeralMultiUser());
  setIfDifferent("deviceOrientation", deviceOrientation_, static_cast<std::uint64_t>(mxk_deviceOrientation(*device)));
  setIfDifferent("interfaceOrientation", interfaceOrientation_,
                 static_cast<std::uint64_t>(mxk_lskInterfaceOrientation(*device)));

  // Low battery: at most 10 %, and never for the unknown level.
  const double level = device->batteryLevel();
  // A level of 0.1 is low, 0.11 is not, and -1 is ruled out by the second test although it is
  // below 0.1. The test reads the device's double and not the stored float, because 0.1 as a float
  // lies slightly above 0.1 and would fail.
  const bool low = level <= 0.1 && std::fabs(level - -1.0) > std::numeric_limits<double>::epsilon();
  setIfDifferent("lowBattery", lowBattery_, low);
  const auto open = mxk_allOpenApplications(*device);
  bool inSetup = false;
  // Looks at the raw list, before the overrides: the setup assistant is left out of the shown
  // applications, yet it still makes the member not ready.
  for (const auto& identifier : open) inSetup = inSetup || identifier == setupAssistantBundleIdentifier();
  setIfDifferent("ready", ready_, !inSetup);

  auto version = mxk_deviceVersion(*device);
  if (!sameObjects(deviceVersion_, version)) set("deviceVersion", deviceVersion_, version);
  auto versions = mxk_installedApplicationVersionByBundleIdentifier(*device);
  if (!sameVersions(installedVersions_, versions))
    set("installedApplicationVersionByBundleIdentifier", installedVersions_, std::move(versions));
  setIfDifferent("deviceCapabilities", deviceCapabilities_, mxk_clientCapabilities(*device));
  const auto localeIdentifier = device->currentLocaleIdentifier();
  // Locales are compared by identifier, so a new one is built only on a change; a report without
  // an identifier clears it.
  const std::optional<std::string> currentLocale = locale_ ? std::optional<std::string>(locale_->identifier()) : std::nullopt;
  if (currentLocale != localeIdentifier)
    set("locale", locale_, localeIdentifier ? std::optional<PFLocale>(PFLocale(*localeIdentifier)) : std::nullopt);
  setIfDifferent("authorizing", authorizing_, device->isAuthorizing());
  setIfDifferent("remote", remote_, device->transportType() == MXKDeviceTransportTypeRelay);
  setIfDifferent("muted", muted_, device->isMuted());

  // Comes last because the fetch it may start takes this member as its source, which by now
  // carries the new report.
  updateOpenApplicationsWithDevice(*device);
}

// MARK: - Pictures

void MXKClassMember::setStudentImageDescriptor(std::shared_ptr<MXKImageDescriptor> descriptor) {
  // An equal picture leaves the field as it is, so a repeated record causes no change.
  if (sameObjects(studentImageDescriptor_, descriptor)) return;
  set("studentImageDescriptor", studentImageDescriptor_, std::move(descriptor));
}

// Looks in the memory cache, then in the store, then starts a background fetch. A null result has
// two meanings, told apart by the flag: true means the picture may still come, false means there
// is none to wait for.
std::shared_ptr<MXKImageDescriptor> MXKClassMember::fetchStudentImageForURL(const std::optional<PFURL>& url,
                                                                            bool* isFetchingOutOfProcess) {
  *isFetchingOutOfProcess = false;
  if (!url) return nullptr;
  const std::string key = MXKStudentImageStore::imageIdentifierForURL(*url);
  auto& cache = sharedImageDescriptorCache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (auto data = MXKStudentImageStore::sharedStore()->fetchStoredImageDataWithIdentifier(key)) {
    auto descriptor = MXKImageDescriptor::descriptorWithData(data);
    // Kept in memory so that the next member with this URL needs no read from the store.
    cache[key] = descriptor;
    return descriptor;
  }
  auto performer = resourceRequestPerformer();
  if (!performer) {
    mxk_lessonaryGeneral().info("%{public}@: no resource provider to fetch the student image", description());
    return nullptr;
  }
  auto request = std::make_shared<LSKFetchResourceRequest>();
  request->setResourceURL(*url);
  auto operation = performer->operationForRequest(request);
  auto weakSelf = weakAs<MXKClassMember>();
  // The handler copies the URL and the key, because the URL passed in is a reference to the
  // member's own field, which may change before the fetch ends.
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf, url = *url, key](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weakSelf.lock()) self->fetchStudentImageOperationDidFinish(finished, url, key);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  *isFetchingOutOfProcess = true;
  return nullptr;
}

void MXKClassMember::fetchStudentImageOperationDidFinish(const std::shared_ptr<KXTOperation>& operation,
                                                         const PFURL& url, const std::string& key) {
  // After an error the present picture stays and nothing is cached, so a later lookup of the same
  // URL can try again.
  if (auto error = operation->error()) {
    mxk_lessonaryGeneral().info("%{public}@ error fetching student image %{public}@", description(),
                                error->verboseDescription());
    return;
  }
  // If the URL moved from A to B while A was being fetched, A's answer is dropped here and cannot
  // replace B's picture.
  if (!imageURL_ || imageURL_->absoluteString() != url.absoluteString()) return;
  auto result = std::dynamic_pointer_cast<LSKFetchResourceResultObject>(operation->resultObject());
  if (!result || !result->resourceData()) return;
  auto descriptor = MXKImageDescriptor::descriptorWithData(result->resourceData());
  // Shown before it is stored, so a failed write costs a log line and not the picture; the memory
  // cache is filled either way.
  setStudentImageDescriptor(descriptor);
  PFErrorRef error;
  if (!MXKStudentImageStore::sharedStore()->storeImageDataForImageIdentifier(*result->resourceData(), key, &error))
    mxk_lessonaryGeneral().error("Unable to store cached student image with error %{public}@",
                                 PFVerboseDescription(error));
  sharedImageDescriptorCache()[key] = descriptor;
}

// MARK: - Open applications

void MXKClassMember::updateOpenApplicationsWithDevice(const MXKDevice& device) {
  std::vector<std::string> identifiers;
  const auto& overrides = bundleIdentifierOverrides();
  // Turns the reported identifiers into the ones to show, keeping their order, so that the
  // comparison below is with the same kind of list that was shown before.
  for (const auto& identifier : mxk_allOpenApplications(device)) {
    auto it = overrides.find(identifier);
    if (it == overrides.end()) {
      identifiers.push_back(identifier);
    } else if (it->second) {
      identifiers.push_back(*it->second);
    }
  }
  std::vector<std::string> current;
  for (const auto& application : openApplications_) current.push_back(application->bundleIdentifier());
  // The order counts here as well: the same applications in a new order lead to a new fetch, since
  // the top four depend on it.
  if (identifiers == current) {
    // What is shown is what the device reports: a fetch for another list is stale.
    if (applicationsOperation_) applicationsOperation_->cancel();
    applicationsOperation_.reset();
    requestedOpenApplications_.reset();
    return;
  }
  // The same list is being fetched already.
  if (applicationsOperation_ && requestedOpenApplications_ == identifiers) return;

  std::vector<MXKApplicationDescriptorRef> descriptors;
  for (const auto& identifier : identifiers)
    descriptors.push_back(
        MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(identifier, static_cast<std::uint64_t>(device.platform())));
  // The running fetch is for another list. It is dropped before the empty case is handled, or its
  // answer could bring back applications after the list was cleared.
  if (applicationsOperation_) applicationsOperation_->cancel();
  applicationsOperation_.reset();
  requestedOpenApplications_.reset();
  // With nothing open, or no proxy to ask, the list is emptied at once without an operation.
  if (descriptors.empty() || !daemonProxy_) {
    setOpenApplications({});
    return;
  }
  auto operation = std::make_shared<MXKFetchApplicationsOperation>(descriptors, daemonProxy_,
                                                                   MXKApplicationSource::initWithClassMember(*this));
  auto weakSelf = weakAs<MXKClassMember>();
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weakSelf.lock()) self->fetchApplicationsOperationDidFinish(finished);
      },
      KXTOperationEventFinished);
  // Both fields are set before the operation is queued. The finish handler compares against the
  // stored operation, so one that ended quickly would otherwise be taken for an outdated one and
  // ignored.
  applicationsOperation_ = operation;
  requestedOpenApplications_ = identifiers;
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void MXKClassMember::fetchApplicationsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // Only the latest fetch speaks: an older answer would show apps the device
  // has closed since.
  if (operation != applicationsOperation_) return;
  // Clearing both fields lets the next report start a new fetch, even for the same identifiers.
  applicationsOperation_.reset();
  requestedOpenApplications_.reset();
  // A failed fetch empties the list instead of leaving the former applications, which the device
  // no longer reports as such. The next report with open applications then differs from the empty
  // list and is fetched again.
  setOpenApplications(operation->error() ? std::vector<MXKApplicationRef>{}
                                         : MXKFetchApplicationsOperation::applicationsOfResultObject(operation->resultObject()));
}

// Changes to the list made through here also refresh the top four, which are derived from it.
void MXKClassMember::setOpenApplications(std::vector<MXKApplicationRef> applications) {
  set("openApplications", openApplications_, std::move(applications));
  updateTopFourOpenApplications();
}

void MXKClassMember::updateTopFourOpenApplications() {
  std::vector<MXKApplicationRef> top;
  // Takes up to four from the end, last one first: [a, b, c, d, e] gives [e, d, c, b].
  for (auto it = openApplications_.rbegin(); it != openApplications_.rend() && top.size() < 4; ++it) top.push_back(*it);
  if (!sameObjectLists(top, topFour_)) set("topFourOpenApplications", topFour_, std::move(top));
}

// MARK: - Shared links

void MXKClassMember::setSharedLinks(MXKSharedLinkSet links) {
  // An equal set is not written again; going from null to an empty set does count as a change.
  if (sameLinks(sharedLinks_, links)) return;
  set("sharedLinks", sharedLinks_, std::move(links));
}

// MARK: - Screens

std::shared_ptr<MXKScreenshotStream> MXKClassMember::screenshotStreamWithPreferredWidthPreferredHeightDelegate(
    std::uint64_t width, std::uint64_t height, const std::shared_ptr<MXKScreenshotStreamDelegate>& delegate) {
  // A member made without a daemon proxy has no manager, so callers must expect null.
  if (!screenshotManager_) return nullptr;
  return screenshotManager_->screenshotStreamWithPreferredWidthPreferredHeightDelegate(width, height, delegate);
}

void MXKClassMember::setScreenshotPollInterval(double seconds) {
  if (screenshotManager_) screenshotManager_->setPollInterval(seconds);
}

// MARK: - Names

bool MXKClassMember::areNamesInLanguageDisambiguatable(std::string_view languageCode) {
  // Lower-cased first, so "EN" is accepted like "en". The answer decides which of the two ways of
  // naming nameThatFitsInWidthWithFont takes.
  const std::string lower = PFLocalizedLowercaseString(languageCode);
  return lower == "en" || lower == "el";
}

bool MXKClassMember::nameFitsInWidthWithFont(const std::string& name, double width, MXKFont& font) {
  return font.widthOfString(name) <= width;
}

std::optional<std::string> MXKClassMember::disambiguatingName() const {
  const bool hasGiven = givenName_ && !givenName_->empty();
  const bool hasFamily = familyName_ && !familyName_->empty();
  // Falls back by what is present: the full name when both parts are missing or empty, otherwise
  // the one part there is.
  if (!hasGiven && !hasFamily) return fullName_;
  if (!hasFamily) return givenName_;
  if (!hasGiven) return familyName_;
  if (!nameNeedsDisambiguation_) return givenName_;
  // The given name and the family name's initial: "Jane A.".
  return *givenName_ + " " + PFPrefixGraphemes(*familyName_, 1) + ".";
}

// The formatter is made once and lives as long as the process. Its style is changed between the
// calls, so two threads must not run this together; the path through nameThatFitsInWidthWithFont
// asserts the main thread.
void MXKClassMember::computeNameVariants() {
  static std::once_flag once;
  static PFPersonNameFormatter* formatter = nullptr;
  std::call_once(once, [] { formatter = new PFPersonNameFormatter(); });
  PFPersonNameComponents components;
  components.givenName = givenName_;
  components.familyName = familyName_;
  formatter->setStyle(PFPersonNameFormatterStyle::Short);
  shortName_ = formatter->stringFromPersonNameComponents(components);
  formatter->setStyle(PFPersonNameFormatterStyle::Medium);
  mediumName_ = formatter->stringFromPersonNameComponents(components);
  formatter->setStyle(PFPersonNameFormatterStyle::Long);
  longName_ = formatter->stringFromPersonNameComponents(components);
}

// Tries the full name, then the long, medium and short forms, and takes the first that fits. The
// short form is returned without being measured, so the result can still be wider than asked.
std::optional<std::string> MXKClassMember::fittingName(double width, MXKFont& font) {
  if (fullName_ && nameFitsInWidthWithFont(*fullName_, width, font)) return fullName_;
  if ((givenName_ && !givenName_->empty()) || (familyName_ && !familyName_->empty())) {
    // An unset short name marks that no variant has been worked out; the three are filled
    // together, which the dereferences below rely on.
    if (!shortName_) computeNameVariants();
    if (nameFitsInWidthWithFont(*longName_, width, font)) return longName_;
    if (nameFitsInWidthWithFont(*mediumName_, width, font)) return mediumName_;
    return shortName_;
  }
  return fullName_;
}

std::string MXKClassMember::nameThatFitsInWidthWithFont(double width, const std::shared_ptr<MXKFont>& font) {
  PF_ASSERT_MAIN_THREAD();
  MXKNameFontDescriptor key(fullName_, width, font);
  auto& cache = fittedNameCache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::optional<std::string> name;
  // In these languages the name is built from its parts and neither width nor font is used;
  // elsewhere the font is needed for measuring and must not be null.
  if (areNamesInLanguageDisambiguatable(PFLocale::current().languageCode())) {
    name = disambiguatingName();
  } else {
    PF_PARAMETER_ASSERT(font);
    name = fittingName(width, *font);
  }
  if (!name) {
    // No full name yet is expected (an invited student whose record is on
    // its way): nothing is shown until it comes, and the tile never reads
    // "<invalid>" meanwhile. A full name that yields no name is a fault.
    if (!fullName_) {
      mxk_lessonaryGeneral().debug("Failed to determine name from fullName %{public}@", "(null)");
      // Returns before the cache is filled, so an empty answer is not remembered and the next call
      // works the name out again.
      return "";
    }
    mxk_lessonaryGeneral().error("Failed to determine name from fullName %{public}@", *fullName_);
    // This placeholder does go into the cache, so the same name, width and font log the error
    // once.
    name = "<invalid>";
  }
  // The key is moved from here, so it must not be used after this line.
  cache.emplace(std::move(key), *name);
  return *name;
}

// MARK: - Observation and description

PFCancelableRef MXKClassMember::addOnlineObserver(std::function<void()> handler) {
  // The handler is not given the new value and has to read the online state itself.
  return addObserver("online", 0, [handler = std::move(handler)](const PFKeyValueChange&) { handler(); });
}

// Answers by the same key names that the setters use, with unsigned states turned into signed
// integers. Keys not listed go to the base class.
PFValue MXKClassMember::valueForKey(std::string_view key) const {
  if (key == "studentIdentifier") return PFValue(studentIdentifier());
  if (key == "deviceIdentifier") return optionalStringValue(deviceIdentifier());
  if (key == "studentDevicePairIdentifier") return PFValue(pair_);
  if (key == "fullName") return optionalStringValue(fullName_);
  if (key == "phoneticName") return optionalStringValue(phoneticName_);
  if (key == "givenName") return optionalStringValue(givenName_);
  if (key == "familyName") return optionalStringValue(familyName_);
  if (key == "displayName") return optionalStringValue(displayName_);
  if (key == "deviceName") return optionalStringValue(deviceName_);
  if (key == "monogram") return optionalStringValue(monogram_);
  if (key == "online") return PFValue(online_);
  if (key == "lockState") return PFValue(static_cast<std::int64_t>(lockState_));
  if (key == "loginState") return PFValue(static_cast<std::int64_t>(loginState_));
  if (key == "screenState") return PFValue(static_cast<std::int64_t>(screenState_));
  if (key == "platform") return PFValue(static_cast<std::int64_t>(platform_));
  if (key == "batteryLevel") return PFValue(static_cast<double>(batteryLevel_));
  if (key == "lowBattery") return PFValue(lowBattery_);
  if (key == "remote") return PFValue(remote_);
  if (key == "authorizing") return PFValue(authorizing_);
  if (key == "beingRemoved") return PFValue(beingRemoved_);
  if (key == "nameNeedsDisambiguation") return PFValue(nameNeedsDisambiguation_);
  // The values change coalescers compare: a key answered as null would look
  // unchanged to them.
  if (key == "appLocked") return PFValue(appLocked_);
  if (key == "beamcasting") return PFValue(beamcasting_);
  if (key == "screenSaverActive") return PFValue(screenSaverActive_);
  if (key == "ephemeralMultiUser") return PFValue(ephemeralMultiUser_);
  if (key == "ready") return PFValue(ready_);
  if (key == "vorelID") return optionalStringValue(vorelID_);
  if (key == "deviceCapabilities") return PFValue(deviceCapabilities_);
  if (key == "interfaceOrientation") return PFValue(static_cast<std::int64_t>(interfaceOrientation_));
  if (key == "studentImageDescriptor")
    return studentImageDescriptor_ ? PFValue(std::static_pointer_cast<PFObject>(studentImageDescriptor_)) : PFValue();
  if (key == "openApplications" || key == "topFourOpenApplications") {
    PFValue::Array applications;
    // Both lists share this branch, and each application goes in as an object, in the order of the
    // list.
    for (const auto& application : key == "openApplications" ? openApplications_ : topFour_)
      applications.push_back(PFValue(std::static_pointer_cast<PFObject>(application)));
    return PFValue(std::move(applications));
  }
  return PFObservable::valueForKey(key);
}

// The two identifiers have no field of their own but are read from the pair, so observers of
// either must hear of a change of the pair.
std::set<std::string> MXKClassMember::keyPathsForValuesAffectingKey(std::string_view key) const {
  if (key == "studentIdentifier" || key == "deviceIdentifier") return {"studentDevicePairIdentifier"};
  return {};
}

std::string MXKClassMember::description() const {
  // The pair can be used without a null check, since the constructor and the setter both assert
  // it.
  return PFFormat("%@ (identifier: %@, fullName: %@, deviceName: %@)", PFObject::description(), pair_->description(),
                  fullName_.value_or("(null)"), deviceName_.value_or("(null)"));
}
