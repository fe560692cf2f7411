/*
 * Turns the school directory's roster into a course catalog and sends edits of its classes back. A
 * roster change, and the start and end of an update or removal, run updateVSMCatalog, which builds
 * a new catalog and swaps it in if it differs. The build reads the updates in flight and the
 * waiting removals to mark what is being removed, so those records must change before it runs. It
 * also fills the map from catalog to directory identifiers that updates, removals and credential
 * sessions use. Edits start on the main thread, and their answers are brought back to it.
 */
#include "MentorixKit/catalog/MXKVSMCourseCatalogController.h"

#include <algorithm>
#include <limits>
#include <set>

#include "MentorixKit/catalog/InMemoryVSMRosterProvider.h"
#include "MentorixKit/catalog/LSKVSMCourseUpdatePropertiesAdditions.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKCertificateValidating.h"
#include "MentorixKit/protocol/MXKConcreteCertificateValidator.h"
#include "MentorixKit/protocol/MXKVSMCredentialAccessSessionProvider.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/catalog/MXKRosterProviderBackedLocationProvider.h"
#include "MentorixKit/catalog/MXKRosterProviderBackedUserDirectoryProvider.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalog.h"
#include "MentorixKit/catalog/MXKVSMUserFetcherBackedStudentFetcher.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/LSKProcessInfoAdditions.h"
#include "platform/lessonarykit/vsm/LSKVSMFileRosterProvider.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterFile.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterProviderFactory.h"

namespace {
std::optional<bool>& spinForeverOverride() {
  static std::optional<bool> value;
  return value;
}

bool& readsRosterFileForTesting() {
  static bool value = false;
  return value;
}

// Runs `block` on the main thread: at once when already there. The roster
// provider promises main-thread answers; one that breaks that promise must
// not touch main-thread state from its own thread.
void onMainThread(std::function<void()> block) {
  // On the main thread the block finishes before this function returns, so a provider that answers
  // at once runs the completion inside the call that sent the request. Updates and removals are
  // therefore recorded before their request goes out; a record made after the answer would never
  // be cleared.
  if (PFIsMainThread()) block();
  else PFRunLoop::main().performBlock(std::move(block));
}

// Directory classes carry identifiers of the directory's own; a course of
// the catalog needs a control-group identifier of the organization. An
// identifier already in that form is kept; any other is given a group ID
// from a stable hash of its text, the next free one on a collision.
// The first person an edit adds (a teacher, then a student) whom the
// computed properties leave out because the directory does not know them.
// Sending the properties anyway would report an enrolment that never
// happened as done.
std::optional<std::string> firstUnknownAddition(const MXKCourse* existing, const MXKCourse& edited,
                                                const LSKVSMCourseUpdateProperties& properties) {
  // With before {a}, after {a, b, c} and b alone among the added users, a was there already and b
  // is resolved, so c is returned. A missing list counts as empty, so for a new class everyone
  // listed must be among the added users.
  auto unknown = [](const std::optional<std::vector<std::string>>& before,
                    const std::optional<std::vector<std::string>>& after,
                    const std::vector<LSKVSMUserRef>& added) -> std::optional<std::string> {
    const auto previous = before.value_or(std::vector<std::string>{});
    const std::set<std::string> had(previous.begin(), previous.end());
    std::set<std::string> resolved;
    for (const auto& user : added)
      if (user) resolved.insert(user->identifier());
    for (const auto& identifier : after.value_or(std::vector<std::string>{}))
      if (!had.count(identifier) && !resolved.count(identifier)) return identifier;
    return std::nullopt;
  };
  if (auto teacher = unknown(existing ? existing->mentorixIdentifiers() : std::nullopt, edited.mentorixIdentifiers(),
                             properties.usersToAdd()))
    return teacher;
  return unknown(existing ? existing->studentIdentifiers() : std::nullopt, edited.studentIdentifiers(),
                 properties.trustedUsersToAdd());
}

// Hashes the text with 32-bit FNV-1a and folds the upper half onto the lower: "a" hashes to
// 0xE40C292C, and 0xE40C ^ 0x292C gives 0xCD20, or 52512. The result depends on the text alone, so
// a class starts from the same ID at each rebuild; another hash would give classes new
// identifiers. Reading unsigned bytes keeps those above 127 from being sign-extended.
std::uint16_t groupIDForText(const std::string& text) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}
}  // namespace

// The test override comes first, even when it holds false. Before MXK is set up the answer is
// false without asking for preferences. While this is true, adding, updating and removing stop
// short of the provider request and leave their completion uncalled.
bool MXKVSMCourseCatalogController::shouldSpinForever() {
  if (spinForeverOverride()) return *spinForeverOverride();
  return MXK::isSetUp() && MXK::WB()->service<MXKPreferences>()->spinVSMUpdatesForever();
}

bool MXKVSMCourseCatalogController::shouldDisableVSMClasses() {
  return MXK::isSetUp() && MXK::WB()->service<MXKPreferences>()->disableVSMClasses();
}

void MXKVSMCourseCatalogController::setSpinForeverForTesting(std::optional<bool> value) {
  spinForeverOverride() = value;
}

void MXKVSMCourseCatalogController::setReadsRosterFileForTesting(bool reads) { readsRosterFileForTesting() = reads; }

// Null means there is no directory to work with, so callers must check the result. Under test the
// shared in-memory provider is used and the file check is skipped, unless
// setReadsRosterFileForTesting(true) was called.
std::shared_ptr<MXKVSMCourseCatalogController> MXKVSMCourseCatalogController::make() {
  if (shouldDisableVSMClasses()) return nullptr;
  LSKVSMRosterProvidingRef provider;
  if (lsk_isBeingTested() && !readsRosterFileForTesting()) {
    provider = InMemoryVSMRosterProvider::sharedProvider();
  } else {
    // A teacher without a school directory has no roster file: the directory
    // is switched off (and so counts as populated), instead of a provider
    // that would report "not populated" for ever.
    if (!PFFileManager::defaultManager().fileExistsAtPath(LSKVSMRosterFile::defaultPath())) return nullptr;
    provider = LSKVSMRosterProviderFactory::makeMentorixRosterProvider();
  }
  return std::make_shared<MXKVSMCourseCatalogController>(std::move(provider));
}

MXKVSMCourseCatalogController::MXKVSMCourseCatalogController(LSKVSMRosterProvidingRef rosterProvider)
    : rosterProvider_(std::move(rosterProvider)), certificateValidator_(std::make_shared<MXKConcreteCertificateValidator>()) {
  PF_PARAMETER_ASSERT(rosterProvider_);
  // The block holds the shared map, not this controller or a copy of the entries, so it sees what
  // each later rebuild writes. Assigning a new map object instead of new contents would leave the
  // sessions with the old one.
  credentialAccessSessionProvider_ = std::make_shared<MXKVSMCredentialAccessSessionProvider>(
      rosterProvider_, [identifiers = directoryIdentifiers_](const FWFControlGroupIdentifier& identifier) {
        auto found = identifiers->find(identifier.stringValue());
        return found == identifiers->end() ? std::nullopt : std::optional(found->second);
      });
  // The observers do not outlive the controller: their tokens go with it.
  observations_.push_back(rosterProvider_->addObserver("roster", PFKeyValueObservingOptionInitial,
                                                       [this](const PFKeyValueChange& change) {
                                                         // The initial option asks for a first call during
                                                         // construction, which builds the first catalog. No
                                                         // shared pointer to this controller exists at that
                                                         // point, so updateVSMCatalog must not need one.
                                                         if (!change.isPrior) {
                                                           mxk_lessonaryVSM().info("Roster did change");
                                                           willChangeValueForKey("vorelID");
                                                           updateVSMCatalog();
                                                           didChangeValueForKey("vorelID");
                                                         }
                                                       }));
  // The prior call comes before the change and the other one after it; they are passed on as the
  // will and did halves under this controller's own key.
  observations_.push_back(rosterProvider_->addObserver("populated", PFKeyValueObservingOptionPrior,
                                                       [this](const PFKeyValueChange& change) {
                                                         if (change.isPrior) willChangeValueForKey("hasPopulatedVSMData");
                                                         else didChangeValueForKey("hasPopulatedVSMData");
                                                       }));
  observations_.push_back(rosterProvider_->addObserver("locationsWithManagePermissions", PFKeyValueObservingOptionPrior,
                                                       [this](const PFKeyValueChange& change) {
                                                         if (change.isPrior) willChangeValueForKey("locations");
                                                         else didChangeValueForKey("locations");
                                                       }));
}

// The observer blocks hold a plain `this`, so they are cancelled here; one called later would
// reach a destroyed controller.
MXKVSMCourseCatalogController::~MXKVSMCourseCatalogController() {
  for (auto& observation : observations_)
    if (observation) observation->cancel();
}

std::shared_ptr<MXKCourseCatalog> MXKVSMCourseCatalogController::catalog() const { return catalog_; }

// Read errors are taken from the file-backed provider only; with a provider of another kind the
// result is null.
PFErrorRef MXKVSMCourseCatalogController::populationError() const {
  auto file = std::dynamic_pointer_cast<LSKVSMFileRosterProvider>(rosterProvider_);
  return file ? file->lastReadError() : nullptr;
}

PFValue MXKVSMCourseCatalogController::valueForKey(std::string_view key) const {
  if (key == "hasPopulatedVSMData") return PFValue(hasPopulatedVSMData());
  if (key == "vorelID") return vorelID() ? PFValue(*vorelID()) : PFValue();
  if (key == "catalog") return catalog_ ? PFValue(std::static_pointer_cast<PFObject>(catalog_)) : PFValue();
  return PFObservable::valueForKey(key);
}

std::optional<std::string> MXKVSMCourseCatalogController::organizationName() const {
  auto roster = rosterProvider_->roster();
  if (!roster || !roster->organization()) return std::nullopt;
  return roster->organization()->name();
}

std::optional<std::string> MXKVSMCourseCatalogController::vorelID() const {
  auto roster = rosterProvider_->roster();
  if (!roster || !roster->user()) return std::nullopt;
  return roster->user()->vorelID();
}

MXKUserDirectoryProvidingRef MXKVSMCourseCatalogController::userDirectoryProvider() const {
  return std::make_shared<MXKRosterProviderBackedUserDirectoryProvider>(rosterProvider_);
}

MXKLocationProvidingRef MXKVSMCourseCatalogController::locationProvider() const {
  return std::make_shared<MXKRosterProviderBackedLocationProvider>(rosterProvider_);
}

std::shared_ptr<MXKVSMUserFetcherBackedStudentFetcher> MXKVSMCourseCatalogController::studentFetcher() const {
  auto fetcher = rosterProvider_->userFetcher();
  return fetcher ? std::make_shared<MXKVSMUserFetcherBackedStudentFetcher>(std::move(fetcher)) : nullptr;
}

// Covers all updates in flight, so a student whom two of them remove stays in the set until both
// have ended.
std::set<std::string> MXKVSMCourseCatalogController::studentIdentifiersBeingRemoved() const {
  std::set<std::string> identifiers;
  for (const auto& [uuid, properties] : inFlightUpdatePropertiesByIdentifier_)
    for (const auto& user : properties->trustedUsersToRemove())
      if (user) identifiers.insert(user->identifier());
  return identifiers;
}

std::optional<std::string> MXKVSMCourseCatalogController::directoryIdentifierForCourse(const MXKCourse& course) const {
  if (!course.courseIdentifier()) return std::nullopt;
  return directoryIdentifierForCourseIdentifier(*course.courseIdentifier());
}

// Knows only the classes of the last rebuild, so a class that is still being added has no entry
// until a roster brings it.
std::optional<std::string> MXKVSMCourseCatalogController::directoryIdentifierForCourseIdentifier(
    const FWFControlGroupIdentifier& identifier) const {
  auto found = directoryIdentifiers_->find(identifier.stringValue());
  if (found == directoryIdentifiers_->end()) return std::nullopt;
  return found->second;
}

MXKCredentialAccessSessionRef MXKVSMCourseCatalogController::credentialAccessSessionForCourseWithIdentifier(
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  return credentialAccessSessionProvider_->credentialAccessSessionForCourseWithIdentifier(courseIdentifier);
}

// A catalog and no catalog count as different, so losing the roster's user drops the catalog and
// tells observers. If archiving fails, the new catalog is taken, so a change is not missed. Even
// when the old catalog is kept, the call to catalogWithVSMCourses has already refreshed the
// identifier map.
void MXKVSMCourseCatalogController::updateVSMCatalog() {
  auto roster = rosterProvider_->roster();
  auto next = catalogWithVSMCourses(roster ? roster->courses() : std::vector<LSKVSMCourseRef>{});
  if (!catalog_ && !next) return;
  // A roster read that changes nothing keeps the catalog observers have;
  // two catalogs are equal when they archive to the same bytes.
  if (catalog_ && next) {
    auto current = PFKeyedArchiver::archivedDataWithRootObject(catalog_, nullptr);
    auto candidate = PFKeyedArchiver::archivedDataWithRootObject(next, nullptr);
    if (current && candidate && *current == *candidate) return;
  }
  mxk_lessonaryVSM().info("Replacing VSM catalog");
  willChangeValueForKey("catalog");
  catalog_ = std::move(next);
  didChangeValueForKey("catalog");
}

std::shared_ptr<MXKVSMCourseCatalog> MXKVSMCourseCatalogController::catalogWithVSMCourses(
    const std::vector<LSKVSMCourseRef>& courses) {
  auto roster = rosterProvider_->roster();
  if (!roster || !roster->user()) return nullptr;
  PFUUID organizationUUID = roster->organization() ? roster->organization()->UUID() : PFUUID();
  auto catalog = std::make_shared<MXKVSMCourseCatalog>(organizationUUID, MXKCourseVSMLoggingPrefix);
  catalog->upsertMentorix(MXKStudent::studentFromVSMUser(*roster->user()));
  auto beingRemoved = studentIdentifiersBeingRemoved();

  // Identifiers already of the organization's form keep their group IDs
  // (the first class naming one wins); the other classes get theirs after,
  // so a class named later in the roster never takes the ID a class made
  // here was answered with.
  std::map<std::string, std::string> directoryIdentifiers;
  std::set<std::uint16_t> usedGroupIDs;
  std::vector<FWFControlGroupIdentifierRef> identifiers(courses.size());
  // Say the first class is "math", whose hash gives 700, and a later class already carries the
  // organization's UUID with group ID 700. This loop reserves 700 for the later class, and "math"
  // gets 701 in the next loop. In a single loop "math" would have taken 700.
  for (std::size_t i = 0; i < courses.size(); ++i) {
    if (!courses[i]) continue;
    auto identifier = FWFControlGroupIdentifier::initWithString(courses[i]->identifier());
    // The insert comes last so that an identifier of another organization reserves nothing. When
    // the group ID is already used the insert fails, and the class is numbered in the next loop.
    if (identifier && identifier->organizationUUID() == organizationUUID && usedGroupIDs.insert(identifier->groupID()).second)
      identifiers[i] = identifier;
  }
  for (std::size_t i = 0; i < courses.size(); ++i) {
    const auto& vsmCourse = courses[i];
    if (!vsmCourse) continue;
    FWFControlGroupIdentifierRef identifier = identifiers[i];
    if (!identifier) {
      // With every group ID taken the class cannot be told apart from the others.
      if (usedGroupIDs.size() > std::numeric_limits<std::uint16_t>::max()) {
        mxk_lessonaryVSM().error("No class identifier is left for the directory class %{public}@", vsmCourse->identifier());
        continue;
      }
      // The ID wraps from 65535 to 0, so the search can reach each value, and it ends because the
      // check above left at least one of the 65536 IDs free.
      std::uint16_t groupID = groupIDForText(vsmCourse->identifier());
      while (usedGroupIDs.count(groupID)) ++groupID;
      usedGroupIDs.insert(groupID);
      identifier = std::make_shared<FWFControlGroupIdentifier>(organizationUUID, groupID);
    }
    directoryIdentifiers[identifier->stringValue()] = vsmCourse->identifier();

    std::vector<std::string> teachers, students;
    // The directory's `users` are the teachers of the class and its `trustedUsers` the students,
    // yet both kinds are upserted as students of the catalog.
    for (const auto& user : vsmCourse->users()) {
      if (!user) continue;
      teachers.push_back(user->identifier());
      catalog->upsertStudent(MXKStudent::studentFromVSMUser(*user));
    }
    for (const auto& user : vsmCourse->trustedUsers()) {
      if (!user) continue;
      auto student = MXKStudent::studentFromVSMUser(*user);
      // Set on a new object at each rebuild, so the mark goes away by itself once the update has
      // left the in-flight records.
      student->setBeingRemoved(beingRemoved.count(user->identifier()) > 0);
      students.push_back(user->identifier());
      catalog->upsertStudent(student);
    }

    MXKCourse::Fields f;
    f.identifier = identifier;
    f.name = vsmCourse->name();
    f.subtitle = "";
    f.description = "";
    f.mentorixIdentifiers = std::move(teachers);
    f.studentIdentifiers = std::move(students);
    if (auto background = MXKCourseBackground::backgroundForColorType(vsmCourse->color()))
      f.backgroundName = background->backgroundName();
    f.mascotImageName = MXKCourseMascot::courseMascotNameForCourseMascotType(vsmCourse->mascot());
    if (vsmCourse->location()) f.location = MXKLocation::locationWithVSMLocation(*vsmCourse->location());
    // The directory's editable flag decides both this and the student add type; most of the flags
    // after them are fixed for directory classes.
    f.modifiable = vsmCourse->isEditable();
    f.studentAddType = vsmCourse->isEditable() ? 2 : 0;
    f.canExpireStudents = false;
    f.transportCertificatesOverRelayon = true;
    f.subtitleModifiable = false;
    f.backgroundModifiable = true;
    f.mascotModifiable = true;
    f.locationModifiable = false;
    // True from when removeCourseFromVSM records a completion until removalDidFinish erases the
    // entry, which is why both rebuild the catalog after touching the records.
    f.beingRemoved = removalCompletionsByCourseIdentifier_.count(identifier->stringValue()) > 0;
    f.sharedSlatexFeaturesSupported = true;
    f.loggingPrefix = MXKCourseVSMLoggingPrefix;
    f.remoteConnectable = true;
    catalog->upsertCourse(std::make_shared<MXKCourse>(std::move(f)));
  }
  *directoryIdentifiers_ = std::move(directoryIdentifiers);
  return catalog;
}

void MXKVSMCourseCatalogController::addCourseToVSM(const std::shared_ptr<MXKCourse>& course, Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  // The create request needs the provider's own location object, so the course's location serves
  // only to find it by identifier among those with manage permissions. Without a match the add
  // ends with a missing-item error before anything is sent.
  LSKVSMLocationRef location;
  if (course->location()) {
    for (const auto& candidate : rosterProvider_->locationsWithManagePermissions())
      if (candidate && candidate->identifier() == course->location()->identifier()) {
        location = candidate;
        break;
      }
  }
  if (!location) {
    std::string item = course->location() ? course->location()->identifier() : std::string("location");
    completion(LSKErrorWithCodeAndItemName(LSKErrorMissingItem, item));
    return;
  }
  auto create = std::make_shared<LSKVSMCourseCreateProperties>(location);
  // The caller answers with this identifier at once: the directory's class
  // must come back under it, or nothing could find the class again. One a
  // class of the directory has already is left to the directory to choose.
  if (const auto& identifier = course->courseIdentifier(); identifier && !directoryIdentifierForCourseIdentifier(*identifier))
    create->setIdentifier(identifier->stringValue());
  auto weakSelf = weakAs<MXKVSMCourseCatalogController>();
  mxk_updatePropertiesFromCourseToCourseUserFetcherCompletion(
      nullptr, course, rosterProvider_->userFetcher(),
      [weakSelf, create, course, completion](LSKVSMCourseUpdatePropertiesRef properties, PFErrorRef error) {
        onMainThread([weakSelf, create, course, completion, properties, error] {
          auto self = weakSelf.lock();
          // Tested before `self` is used, so the caller gets this error even if the controller has
          // gone in the meantime.
          if (!properties) {
            completion(error);
            return;
          }
          if (auto unknown = firstUnknownAddition(nullptr, *course, *properties)) {
            completion(LSKErrorWithCodeAndItemName(LSKErrorMissingItem, *unknown));
            return;
          }
          create->setUpdateProperties(properties);
          if (!self || shouldSpinForever()) return;
          // An add leaves no record in the controller, so the class shows up in the catalog once a
          // roster that contains it arrives.
          self->rosterProvider_->createCourseWithPropertiesCompletion(
              create, [completion](PFErrorRef error) { onMainThread([completion, error] { completion(error); }); });
        });
      });
}

void MXKVSMCourseCatalogController::updateExistingCourseWithCourse(const std::shared_ptr<MXKCourse>& existing,
                                                                   const std::shared_ptr<MXKCourse>& course,
                                                                   Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  // The class is looked up by the identifier of the edited course; `existing` serves only as the
  // state to compare with.
  auto directoryIdentifier = directoryIdentifierForCourse(*course);
  if (!directoryIdentifier) {
    completion(LSKErrorWithCodeAndItemName(LSKErrorMissingItem, course->courseIdentifier() ? course->courseIdentifier()->stringValue()
                                                                     : std::string("course")));
    return;
  }
  auto weakSelf = weakAs<MXKVSMCourseCatalogController>();
  mxk_updatePropertiesFromCourseToCourseUserFetcherCompletion(
      existing, course, rosterProvider_->userFetcher(),
      [weakSelf, identifier = *directoryIdentifier, existing, course, completion](
          LSKVSMCourseUpdatePropertiesRef properties, PFErrorRef error) {
        onMainThread([weakSelf, identifier, existing, course, completion, properties, error] {
          auto self = weakSelf.lock();
          if (!properties) {
            completion(error);
            return;
          }
          if (auto unknown = firstUnknownAddition(existing.get(), *course, *properties)) {
            completion(LSKErrorWithCodeAndItemName(LSKErrorMissingItem, *unknown));
            return;
          }
          if (!self) return;
          // A fresh key for each update lets two updates of one class overlap. Keyed by class, the
          // second would overwrite the first, and the first answer would clear the marks of both.
          PFUUID uuid = PFUUID::UUID();
          // Recorded before the rebuild, which reads it: if the update removes student s1, the
          // catalog shows s1 as being removed while the directory works on it.
          self->inFlightUpdatePropertiesByIdentifier_[uuid] = properties;
          self->updateVSMCatalog();
          if (shouldSpinForever()) return;
          self->rosterProvider_->updateCourseWithIdentifierPropertiesCompletion(
              identifier, properties, [weakSelf, uuid, completion](PFErrorRef error) {
                onMainThread([weakSelf, uuid, completion, error] {
                  if (auto self = weakSelf.lock()) {
                    // Erased on failure as well as on success, so after a failed update the
                    // students lose their mark and, if the roster still lists them, are ordinary
                    // members again. The completion comes last and sees the rebuilt catalog.
                    self->inFlightUpdatePropertiesByIdentifier_.erase(uuid);
                    self->updateVSMCatalog();
                  }
                  completion(error);
                });
              });
        });
      });
}

void MXKVSMCourseCatalogController::removeCourseFromVSM(const std::shared_ptr<MXKCourse>& course,
                                                        Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(course && course->courseIdentifier());
  std::string key = course->courseIdentifier()->stringValue();
  // There is one request per class: a second call during a removal only adds its completion, and
  // both callers get the same answer.
  auto waiting = removalCompletionsByCourseIdentifier_.find(key);
  if (waiting != removalCompletionsByCourseIdentifier_.end()) {
    waiting->second.push_back(std::move(completion));
    return;
  }
  auto directoryIdentifier = directoryIdentifierForCourse(*course);
  if (!directoryIdentifier) {
    completion(LSKErrorWithCodeAndItemName(LSKErrorMissingItem, key));
    return;
  }
  // This entry does two jobs: the rebuild on the next line marks the class because of it, and
  // later calls for the same class find it and wait.
  removalCompletionsByCourseIdentifier_[key].push_back(std::move(completion));
  updateVSMCatalog();
  if (shouldSpinForever()) return;
  auto weakSelf = weakAs<MXKVSMCourseCatalogController>();
  rosterProvider_->removeCourseWithIdentifierCompletion(*directoryIdentifier, [weakSelf, key](PFErrorRef error) {
    onMainThread([weakSelf, key, error] {
      if (auto self = weakSelf.lock()) self->removalDidFinish(key, error);
    });
  });
}

void MXKVSMCourseCatalogController::removalDidFinish(const std::string& courseKey, PFErrorRef error) {
  PF_ASSERT_MAIN_THREAD();
  if (error) rosterProvider_->refresh();
  // The completions are moved out and the entry is erased before one of them runs. A completion
  // that asks for the same removal again then starts a new request instead of growing the list
  // being walked. They run after the rebuild, so a class that could not be removed is no longer
  // marked.
  std::vector<Completion> completions;
  auto waiting = removalCompletionsByCourseIdentifier_.find(courseKey);
  if (waiting != removalCompletionsByCourseIdentifier_.end()) {
    completions = std::move(waiting->second);
    removalCompletionsByCourseIdentifier_.erase(waiting);
  }
  updateVSMCatalog();
  for (auto& completion : completions)
    if (completion) completion(error);
}

// Each certificate is checked before the provider gets one, so if the third of three is refused,
// none is ingested. An empty list or a null entry is an error as well.
bool MXKVSMCourseCatalogController::ingestCertificatesForStudentIdentifier(
    const std::vector<std::shared_ptr<LSKCertificate>>& certificates, const std::string& studentIdentifier,
    PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  if (certificates.empty()) return PFSetError(error, LSKInvalidParameterError("certificates"));
  mxk_lessonaryVSM().info("Ingesting %lu certificates for student identifier %{private}@",
                          static_cast<unsigned long>(certificates.size()), studentIdentifier);
  std::vector<PFData> data;
  for (const auto& certificate : certificates) {
    if (!certificate) return PFSetError(error, LSKInvalidParameterError("certificates"));
    // A certificate from the directory becomes a trust anchor of the class:
    // only one the validator accepts may get there.
    if (!certificateValidator_->isCertificateValid(certificate, error)) return false;
    data.push_back(certificate->dataRepresentation());
  }
  if (!rosterProvider_->ingestCertificatesForTrustedUserIdentifier(data, studentIdentifier, error)) return false;
  // Reached only once the provider has accepted the data, so open sessions do not receive
  // certificates that it turned down.
  credentialAccessSessionProvider_->updateSessionsWithNewCertificatesForStudentWithIdentifier(certificates,
                                                                                               studentIdentifier);
  return true;
}
