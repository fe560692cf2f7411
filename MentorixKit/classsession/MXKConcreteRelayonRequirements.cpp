/*
 * Gathers what the relay needs from the catalog, the hub and the reachability object, and turns
 * their changes into key-value announcements. Plain getters such as classSessionIdentifier() and
 * mentorixVorelID() read the source live, while valueForKey answers for those two from the copies
 * last announced. Each change handler therefore calls willChange, updates the copy and calls
 * didChange, in that order. The object has to be created through the factory, since start() is
 * what fills the copies and attaches the observers.
 */
#include "MentorixKit/classsession/MXKConcreteRelayonRequirements.h"

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogController.h"
#include "MentorixKit/classsession/MXKCatalogVorelID.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/lessonarykit/transport/LSKKestrixNetworkPowerPrimitives.h"
#include "platform/lessonarykit/relay/LSKKestrixRelayonPrimitives.h"

std::shared_ptr<MXKConcreteRelayonRequirements> MXKConcreteRelayonRequirements::requirementsWithRelayonPrimitives(
    std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives, std::shared_ptr<LSKRelayonAddressTranslator> translator,
    std::weak_ptr<MXKRelayonClassSessionProviding> lessonaryManager,
    std::shared_ptr<MXKCourseCatalogController> courseCatalogController) {
  auto requirements = std::make_shared<MXKConcreteRelayonRequirements>(
      std::move(relayonPrimitives), std::move(translator), std::move(lessonaryManager), std::move(courseCatalogController));
  // Separate from the constructor because start() takes weak references to this object, which need
  // an owning shared_ptr to exist already.
  requirements->start();
  return requirements;
}

// Members are initialised in the order the class declares them, and kxtRelayonPrimitives_ comes
// before lskRelayonPrimitives_ and translator_. It copies both parameters before they are moved
// from; declaring it later would build it from emptied pointers.
MXKConcreteRelayonRequirements::MXKConcreteRelayonRequirements(
    std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives, std::shared_ptr<LSKRelayonAddressTranslator> translator,
    std::weak_ptr<MXKRelayonClassSessionProviding> lessonaryManager,
    std::shared_ptr<MXKCourseCatalogController> courseCatalogController)
    : kxtRelayonPrimitives_(std::make_shared<LSKKestrixRelayonPrimitives>(relayonPrimitives, translator)),
      networkPower_(std::make_shared<LSKKestrixNetworkPowerPrimitives>()),
      lskRelayonPrimitives_(std::move(relayonPrimitives)),
      translator_(std::move(translator)),
      lessonaryManager_(std::move(lessonaryManager)),
      courseCatalogController_(std::move(courseCatalogController)) {
  PF_ASSERT(courseCatalogController_, "Invalid parameter not satisfying: %@", "courseCatalogController");
  mentorixIdentifier_ = courseCatalogController_->mentorixIdentifier();
}

// reachability_ is null if start() never ran. Otherwise it was scheduled in the main run loop and
// has to be taken out of it here.
MXKConcreteRelayonRequirements::~MXKConcreteRelayonRequirements() {
  coursesObservation_.reset();
  directoryObservation_.reset();
  if (reachability_) reachability_->unschedule();
}

// Stores the starting values directly, without announcing them: they are the baseline that later
// changes are compared with.
void MXKConcreteRelayonRequirements::start() {
  reachability_ = KXTNetworkReachability::reachabilityForInternetConnection();
  reachability_->setDelegate(weakAs<MXKConcreteRelayonRequirements>());
  reachability_->scheduleInMainRunLoop();
  networkReachable_ = reachability_->isReachable();
  // The observer holds only a weak reference, as this object owns the observation and a strong one
  // could keep it alive through its own callback.
  std::weak_ptr<MXKConcreteRelayonRequirements> weak = weakAs<MXKConcreteRelayonRequirements>();
  coursesObservation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      MXKCoursesDidChangeNotificationName, nullptr, nullptr, [weak](const PFNotification&) {
        if (auto self = weak.lock()) self->courseCatalogCoursesDidChange();
      });
  // Set before the directory is observed, because that observer compares against lastVorelID_ to
  // decide whether anything changed.
  lastVorelID_ = mentorixVorelID();
  announcedSession_ = classSessionIdentifier();
  observeDirectoryAccount();
}

// Follows whichever directory controller the catalog currently uses. It can be called repeatedly:
// the same directory keeps its observation, a different one replaces it, and a provider of another
// kind casts to null and leaves nothing observed.
void MXKConcreteRelayonRequirements::observeDirectoryAccount() {
  auto directory = std::dynamic_pointer_cast<MXKVSMCourseCatalogController>(courseCatalogController_->VSMVorelIDProvider());
  if (directory == observedDirectory_) return;
  observedDirectory_ = directory;
  directoryObservation_.reset();
  if (!directory) return;
  std::weak_ptr<MXKConcreteRelayonRequirements> weak = weakAs<MXKConcreteRelayonRequirements>();
  directoryObservation_ = directory->addObserver("vorelID", PFKeyValueObservingOptionNew, [weak](const PFKeyValueChange&) {
    auto self = weak.lock();
    if (!self) return;
    // The account is read again through the catalog instead of from the change, so the comparison
    // uses the same value that mentorixVorelID() returns.
    auto now = self->mentorixVorelID();
    if (now == self->lastVorelID_) return;
    self->willChangeValueForKey(kMentorixVorelIDKey);
    self->lastVorelID_ = now;
    self->didChangeValueForKey(kMentorixVorelIDKey);
  });
}

std::shared_ptr<const MXKStudentProviding> MXKConcreteRelayonRequirements::studentProvider() const {
  return courseCatalogController_;
}

std::optional<std::string> MXKConcreteRelayonRequirements::mentorixVorelID() const {
  return mxk_mentorixVorelIDOfCatalogController(courseCatalogController_.get());
}

std::optional<std::string> MXKConcreteRelayonRequirements::sessionToken() const {
  auto hub = lessonaryManager_.lock();
  return hub ? hub->sessionToken() : std::nullopt;
}

// The hub is held weakly, so once it is gone there is simply no session, and likewise no token.
FWFControlSessionIdentifierRef MXKConcreteRelayonRequirements::classSessionIdentifier() const {
  auto hub = lessonaryManager_.lock();
  return hub ? hub->activeSessionIdentifier() : nullptr;
}

bool MXKConcreteRelayonRequirements::supportsRemoteLearning() const {
  return courseCatalogController_->supportsRemoteLearning();
}

// The hub already has the new session when this runs; observers still get the old one from
// announcedSession_ until it is replaced between the two calls. There is no comparison, so calling
// this without a change announces one anyway.
void MXKConcreteRelayonRequirements::classSessionIdentifierDidChange() {
  willChangeValueForKey(kClassSessionIdentifierKey);
  announcedSession_ = classSessionIdentifier();
  didChangeValueForKey(kClassSessionIdentifierKey);
}

PFValue MXKConcreteRelayonRequirements::valueForKey(std::string_view key) const {
  if (key == kMentorixVorelIDKey) return lastVorelID_ ? PFValue(*lastVorelID_) : PFValue();
  if (key == kClassSessionIdentifierKey) return announcedSession_ ? PFValue(announcedSession_->stringValue()) : PFValue();
  return MXKRelayonRequirements::valueForKey(key);
}

void MXKConcreteRelayonRequirements::reachabilityDidChange(const std::shared_ptr<KXTNetworkReachability>& reachability) {
  // Repeated reports of the same state are dropped: reachable, reachable, unreachable announces
  // only the last when networkReachable_ started as true.
  if (!reachability || reachability->isReachable() == networkReachable_) return;
  setValueAnnouncing(kNetworkReachableKey, networkReachable_, reachability->isReachable());
}

void MXKConcreteRelayonRequirements::courseCatalogCoursesDidChange() {
  auto current = courseCatalogController_->mentorixIdentifier();
  if (current != mentorixIdentifier_) setValueAnnouncing(kMentorixIdentifierKey, mentorixIdentifier_, current);
  // A directory that arrived with the courses brings the account with it.
  observeDirectoryAccount();
  // Switching to another directory can change the account without that directory's own "vorelID"
  // changing, so the value is compared here as well. If the observer has already announced it,
  // lastVorelID_ matches and nothing is sent twice.
  auto now = mentorixVorelID();
  if (now != lastVorelID_) {
    willChangeValueForKey(kMentorixVorelIDKey);
    lastVorelID_ = now;
    didChangeValueForKey(kMentorixVorelIDKey);
  }
}
