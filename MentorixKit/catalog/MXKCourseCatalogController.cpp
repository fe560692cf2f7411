#include "MentorixKit/catalog/MXKCourseCatalogController.h"

#include <algorithm>
#include <map>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogSource.h"
#include "MentorixKit/core/storage/MXKDefensiveMigrator.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/storage/MXKMigratorKey.h"
#include "MentorixKit/core/storage/MXKObjectStoring.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "MentorixKit/catalog/MXKConcreteACLUpdater.h"
#include "MentorixKit/protocol/MXKProfileConnection.h"

namespace {

const PFLogger& logger() {
  static const PFLogger log("com.vorel.lessonary", "General");
  return log;
}

const PFAllowedClasses& catalogClasses() {
  static const PFAllowedClasses classes{"MXKCourseCatalog"};
  return classes;
}

using CourseKey = std::pair<PFUUID, std::uint16_t>;
CourseKey keyOf(const FWFControlGroupIdentifier& identifier) {
  return {identifier.organizationUUID(), identifier.groupID()};
}

}  // namespace

// --- Creation ---

std::shared_ptr<MXKDefensiveMigrator> MXKCourseCatalogController::migratorWithSourceDestination(
    std::shared_ptr<MXKObjectStoring> source, std::shared_ptr<MXKObjectStoring> destination) {
  std::vector<std::shared_ptr<MXKMigratorKey>> keys;
  for (const char* key : {MXKManagedCourseCatalogKey, MXKUserCourseCatalogKey, MXKVSMCourseCatalogKey,
                          MXKVSMUserCourseCatalogKey, MXKAdHocCourseCatalogKey}) {
    keys.push_back(std::make_shared<MXKMigratorKey>(key, catalogClasses()));
  }
  return std::make_shared<MXKDefensiveMigrator>(std::move(source), std::move(destination), std::move(keys));
}

MXKCourseCatalogController::MXKCourseCatalogController(std::shared_ptr<MXKObjectStoring> store,
                                                       std::shared_ptr<MXKVSMCourseCatalogSource> VSMSource)
    : store_(std::move(store)), ACLUpdater_(std::make_shared<MXKConcreteACLUpdater>()) {
  managedCatalog_ = persistedCatalogForKey(MXKManagedCourseCatalogKey);
  updateACLForManagedMentorixIdentity();
  if (managedCatalog_) {
    bool changed = assignCourseBackgroundAndMascotIfNeededForCoursesInCatalog(*managedCatalog_);
    changed = updateModifiableFlagIfNeededForStudentsInCatalog(*managedCatalog_) || changed;
    if (changed) saveCatalog(managedCatalog_);
  }
  sampleCatalog_.reset();
  if (managedCatalog_) {
    managedUserCatalog_ = persistedCatalogForKey(MXKUserCourseCatalogKey);
    if (!managedUserCatalog_) {
      managedUserCatalog_ = std::make_shared<MXKCourseCatalog>(managedCatalog_->organizationUUID().value_or(PFUUID()),
                                                               MXKCourseManagedLoggingPrefix);
    }
  }

  VSMCourseCatalogController_ = std::move(VSMSource);
  if (VSMCourseCatalogController_) {
    VSMCatalogObservation_ = VSMCourseCatalogController_->addObserver(
        "catalog", PFKeyValueObservingOptionInitial, [this](const PFKeyValueChange&) { VSMCatalogDidChange(); });
    VSMPopulatedObservation_ = VSMCourseCatalogController_->addObserver(
        "hasPopulatedVSMData", PFKeyValueObservingOptionPrior, [this](const PFKeyValueChange& change) {
          if (change.isPrior) willChangeValueForKey("hasPopulatedVSMData");
          else didChangeValueForKey("hasPopulatedVSMData");
        });
  }

  adHocCatalog_ = persistedCatalogForKey(MXKAdHocCourseCatalogKey);
  if (adHocCatalog_) {
    bool changed = assignCourseBackgroundAndMascotIfNeededForCoursesInCatalog(*adHocCatalog_);
    changed = updateAdHocCourseSubtitleModifiableFlagIfNeeded() || changed;
    if (changed) saveCatalog(adHocCatalog_);
  } else {
    adHocCatalog_ = std::make_shared<MXKCourseCatalog>(PFUUID::UUID(), MXKCourseAdHocLoggingPrefix);
    std::string teacher = adHocCatalog_->mentorixIdentifier().value_or("");
    if (!adHocCatalog_->studentWithIdentifier(teacher)) upsertMentorix(std::make_shared<MXKStudent>(teacher));
    else saveCatalog(adHocCatalog_);
    updateMentorixIdentitiesIfNeeded();
  }

  updateTargetCatalogs();
  migrateCatalogs();
}

MXKCourseCatalogController::~MXKCourseCatalogController() {
  if (VSMCatalogObservation_) VSMCatalogObservation_->cancel();
  if (VSMPopulatedObservation_) VSMPopulatedObservation_->cancel();
}

// --- Slots and persistence ---

std::shared_ptr<MXKCourseCatalog>& MXKCourseCatalogController::slot(Slot which) {
  switch (which) {
    case Slot::Sample: return sampleCatalog_;
    case Slot::Managed: return managedCatalog_;
    case Slot::ManagedUser: return managedUserCatalog_;
    case Slot::VSM: return VSMCatalog_;
    case Slot::VSMUser: return VSMUserCatalog_;
    case Slot::AdHoc: return adHocCatalog_;
  }
  return adHocCatalog_;
}

std::shared_ptr<MXKCourseCatalog>& MXKCourseCatalogController::pairedUserCatalog(Slot which) {
  switch (which) {
    case Slot::Managed: return managedUserCatalog_;
    case Slot::VSM: return VSMUserCatalog_;
    default: return slot(which);
  }
}

const char* MXKCourseCatalogController::keyForSlot(Slot which) {
  switch (which) {
    case Slot::Sample: return MXKSampleCourseCatalogKey;
    case Slot::Managed: return MXKManagedCourseCatalogKey;
    case Slot::ManagedUser: return MXKUserCourseCatalogKey;
    case Slot::VSM: return MXKVSMCourseCatalogKey;
    case Slot::VSMUser: return MXKVSMUserCourseCatalogKey;
    case Slot::AdHoc: return MXKAdHocCourseCatalogKey;
  }
  return MXKAdHocCourseCatalogKey;
}

std::optional<MXKCourseCatalogController::Slot> MXKCourseCatalogController::slotHolding(
    const MXKCourseCatalog* catalog) const {
  if (!catalog) return std::nullopt;
  const std::pair<const MXKCourseCatalog*, Slot> order[] = {
      {managedCatalog_.get(), Slot::Managed}, {managedUserCatalog_.get(), Slot::ManagedUser},
      {VSMCatalog_.get(), Slot::VSM},         {VSMUserCatalog_.get(), Slot::VSMUser},
      {adHocCatalog_.get(), Slot::AdHoc},     {sampleCatalog_.get(), Slot::Sample}};
  for (const auto& [held, which] : order) {
    if (held == catalog) return which;
  }
  return std::nullopt;
}

std::shared_ptr<MXKCourseCatalog> MXKCourseCatalogController::persistedCatalogForKey(const std::string& key) {
  PFErrorRef error;
  PFValue value = store_->storedValueForKeyOfClasses(key, catalogClasses(), &error);
  if (error) {
    logger().error("Failed to read persisted %{public}@ catalog. Error: %{public}@",
                   catalogDescriptionForKey(key).value_or(key), error->verboseDescription());
    return nullptr;
  }
  return value.objectAs<MXKCourseCatalog>();
}

void MXKCourseCatalogController::saveSlot(Slot which) {
  const char* key = keyForSlot(which);
  const auto& catalog = slot(which);
  PFErrorRef error;
  bool saved = catalog ? store_->setStoredValueForKey(PFValue(catalog), key, &error)
                       : store_->removeStoredValueForKey(key, &error);
  if (!saved) {
    logger().error("Failed to save %{public}@ catalog. Error: %{public}@", catalogDescriptionForKey(key).value_or(key),
                   error ? error->verboseDescription() : std::string());
  }
}

void MXKCourseCatalogController::saveCatalog(const std::shared_ptr<MXKCourseCatalog>& catalog) {
  if (auto which = slotHolding(catalog.get())) saveSlot(*which);
}

void MXKCourseCatalogController::saveClassAndUserCatalogs() {
  saveCatalog(targetClassCatalog_);
  if (targetUserCatalog_ != targetClassCatalog_) saveCatalog(targetUserCatalog_);
}

// --- Installing catalogs ---

void MXKCourseCatalogController::setCourseCatalogForSlot(std::shared_ptr<MXKCourseCatalog> catalog, Slot which) {
  std::shared_ptr<MXKCourseCatalog> previous = slot(which);
  std::shared_ptr<MXKCourseCatalog>& user = pairedUserCatalog(which);
  if (previous && user) {
    for (const auto& course : previous->courses()) {
      const auto& identifier = course->courseIdentifier();
      if (catalog && catalog->courseWithIdentifier(*identifier)) continue;
      for (const auto& group : user->groupsInCourseWithIdentifier(*identifier)) user->removeGroup(group);
      user->removeAuxiliaryInfoForCourseWithIdentifier(identifier);
    }
  }
  if (catalog) {
    assignCourseBackgroundAndMascotIfNeededForCoursesInCatalog(*catalog);
    if (which == Slot::Managed) updateModifiableFlagIfNeededForStudentsInCatalog(*catalog);
  }
  slot(which) = catalog;
  std::shared_ptr<MXKCourseCatalog>& pairedUser = pairedUserCatalog(which);
  if (catalog && catalog != pairedUser) {
    std::optional<PFUUID> userOrganization = pairedUser ? pairedUser->organizationUUID() : std::nullopt;
    if (userOrganization != catalog->organizationUUID()) {
      pairedUser = std::make_shared<MXKCourseCatalog>(catalog->organizationUUID().value_or(PFUUID()),
                                                      catalog->loggingPrefix());
    }
  }
  updateTargetCatalogs();
  if (catalog) {
    for (const auto& course : catalog->courses()) trimUnenrolledUsersFromGroupsForCourseIdentifier(course->courseIdentifier());
  }
  saveSlot(which);
  // Both halves of the pair changed: the user side may have lost groups and
  // display settings, or been replaced.
  if (&pairedUserCatalog(which) != &slot(which)) {
    Slot userSlot = which == Slot::Managed ? Slot::ManagedUser : Slot::VSMUser;
    if (pairedUserCatalog(which)) saveSlot(userSlot);
  }
  notifyCoursesDidChange();
  notifyGroupsDidChange();
  notifyStudentsDidChange();
  notifyCourseAuxiliaryInfoDidChange();
}

void MXKCourseCatalogController::installCatalog(std::shared_ptr<MXKCourseCatalog> catalog, Slot which,
                                                const char* placeholderPrefix) {
  if (!slot(which)) {
    if (!catalog || !catalog->organizationUUID()) return;
    slot(which) = std::make_shared<MXKCourseCatalog>(*catalog->organizationUUID(), placeholderPrefix);
  }
  setCourseCatalogForSlot(std::move(catalog), which);
}

void MXKCourseCatalogController::setManagedCourseCatalog(std::shared_ptr<MXKCourseCatalog> catalog) {
  PF_ASSERT_MAIN_THREAD();
  installCatalog(std::move(catalog), Slot::Managed, MXKCourseManagedLoggingPrefix);
  updateACLForManagedMentorixIdentity();
}

void MXKCourseCatalogController::updateACLForManagedMentorixIdentity() {
  ACLUpdater_->addCurrentProcessToACLForPersistentID(
      managedCatalog_ ? managedCatalog_->mentorixIdentityPersistentID() : std::nullopt, [](PFErrorRef) {});
}

std::shared_ptr<MXKACLUpdateStatusReporting> MXKCourseCatalogController::ACLUpdateStatusReporter() const {
  return ACLUpdater_;
}

void MXKCourseCatalogController::setSampleCourseCatalog(std::shared_ptr<MXKCourseCatalog> catalog) {
  PF_ASSERT_MAIN_THREAD();
  installCatalog(std::move(catalog), Slot::Sample, MXKCourseSampleLoggingPrefix);
}

void MXKCourseCatalogController::VSMCatalogDidChange() {
  auto catalog = VSMCourseCatalogController_->catalog();
  if (catalog) {
    VSMUserCatalog_ = persistedCatalogForKey(MXKVSMUserCourseCatalogKey);
    if (!VSMUserCatalog_) {
      VSMUserCatalog_ =
          std::make_shared<MXKCourseCatalog>(catalog->organizationUUID().value_or(PFUUID()), MXKCourseVSMLoggingPrefix);
    }
  }
  installCatalog(std::move(catalog), Slot::VSM, MXKCourseVSMLoggingPrefix);
}

// --- Passes over catalogs ---

bool MXKCourseCatalogController::assignCourseBackgroundAndMascotIfNeededForCoursesInCatalog(MXKCourseCatalog& catalog) {
  bool changed = false;
  for (const auto& course : catalog.courses()) {
    if (!course->courseBackgroundName()) {
      course->setCourseBackgroundName(MXKCourseBackground::defaultBackground()->backgroundName());
      changed = true;
    }
    if (!course->courseMascotImageName()) {
      course->setCourseMascotImageName(catalog.isModifiable() ? MXKCourseMascot::defaultMascot()->imageName()
                                                              : MXKCourseMascot::defaultImmutableMascot()->imageName());
      changed = true;
    }
  }
  return changed;
}

bool MXKCourseCatalogController::updateModifiableFlagIfNeededForStudentsInCatalog(MXKCourseCatalog& catalog) {
  bool changed = false;
  for (const auto& student : catalog.students()) {
    if (student->isModifiable()) {
      student->setModifiable(false);
      changed = true;
    }
  }
  return changed;
}

bool MXKCourseCatalogController::updateAdHocCourseSubtitleModifiableFlagIfNeeded() {
  bool changed = false;
  for (const auto& course : adHocCatalog_->courses()) {
    if (!course->isSubtitleModifiable()) {
      course->setSubtitleModifiable(true);
      changed = true;
    }
  }
  return changed;
}

void MXKCourseCatalogController::trimUnenrolledUsersFromGroupsForCourseIdentifier(
    const FWFControlGroupIdentifierRef& identifier) {
  PF_ASSERT(identifier != nullptr, "Invalid parameter not satisfying: %@", "courseIdentifier");
  if (!targetUserCatalog_) return;
  auto course = courseWithIdentifier(*identifier);
  std::vector<std::string> enrolled;
  if (course && course->studentIdentifiers()) enrolled = *course->studentIdentifiers();
  std::set<std::string> enrolledSet(enrolled.begin(), enrolled.end());
  for (const auto& group : targetUserCatalog_->groupsInCourseWithIdentifier(*identifier)) {
    std::set<std::string> strangers;
    for (const auto& member : group->studentIdentifiers()) {
      if (!enrolledSet.count(member)) strangers.insert(member);
    }
    if (!strangers.empty()) group->removeStudentsWithIdentifiers(strangers);
  }
}

// --- Targets and mode ---

void MXKCourseCatalogController::updateTargetCatalogs() {
  const std::pair<std::shared_ptr<MXKCourseCatalog>, std::shared_ptr<MXKCourseCatalog>> candidates[] = {
      {sampleCatalog_, sampleCatalog_}, {managedCatalog_, managedUserCatalog_}, {VSMCatalog_, VSMUserCatalog_}};
  for (const auto& [classCatalog, userCatalog] : candidates) {
    if (classCatalog && classCatalog->mentorixIdentifier() && userCatalog) {
      targetClassCatalog_ = classCatalog;
      targetUserCatalog_ = userCatalog;
      return;
    }
  }
  targetClassCatalog_ = adHocCatalog_;
  targetUserCatalog_ = adHocCatalog_;
}

unsigned MXKCourseCatalogController::targetCatalogType() const {
  // By identity; an empty slot equals an empty target (before start-up chose one).
  if (targetClassCatalog_ == adHocCatalog_) return 1;
  if (targetClassCatalog_ == VSMCatalog_) return 2;
  if (targetClassCatalog_ == sampleCatalog_) return 1;
  return 0;
}

bool MXKCourseCatalogController::supportsClassCreation() const {
  return targetClassCatalog_ && targetClassCatalog_->isModifiable();
}

std::optional<PFUUID> MXKCourseCatalogController::organizationUUID() const {
  return targetClassCatalog_ ? targetClassCatalog_->organizationUUID() : std::nullopt;
}

std::optional<std::string> MXKCourseCatalogController::mentorixIdentifier() const {
  return targetClassCatalog_ ? targetClassCatalog_->mentorixIdentifier() : std::nullopt;
}

std::optional<std::string> MXKCourseCatalogController::adHocCatalogMentorixIdentifier() const {
  if (sampleCatalog_) return sampleCatalog_->mentorixIdentifier();
  return adHocCatalog_->mentorixIdentifier();
}

FWFControlGroupIdentifierRef MXKCourseCatalogController::nextAvailableCourseIdentifier(PFErrorRef* error) const {
  return targetUserCatalog_->nextAvailableCourseIdentifier(error);
}

std::string MXKCourseCatalogController::newCourseLoggingPrefix() const { return targetUserCatalog_->loggingPrefix(); }

std::shared_ptr<MXKUserDirectoryProviding> MXKCourseCatalogController::userDirectoryProvider() const {
  return VSMCourseCatalogController_ ? VSMCourseCatalogController_->userDirectoryProvider() : nullptr;
}

std::shared_ptr<MXKLocationProviding> MXKCourseCatalogController::locationProvider() const {
  return VSMCourseCatalogController_ ? VSMCourseCatalogController_->locationProvider() : nullptr;
}

bool MXKCourseCatalogController::hasPopulatedVSMData() const {
  return !VSMCourseCatalogController_ || VSMCourseCatalogController_->hasPopulatedVSMData();
}

bool MXKCourseCatalogController::isLessonaryAppAllowedWithError(PFErrorRef* error) const {
  if (isVSM()) return true;
  if (!MXKProfileConnection::sharedConnection()->isEphemeralMultiUser()) return true;
  if (error) *error = MXKError(MXKErrorCodeSharedDeviceUnsupported);
  return false;
}

std::size_t MXKCourseCatalogController::countOfStudents() const {
  std::set<std::string> identifiers;
  for (const auto& student : students()) identifiers.insert(student->studentIdentifier());
  return identifiers.size();
}

bool MXKCourseCatalogController::isStudentEnrolledInAnyCourse(const std::string& studentIdentifier) const {
  for (const auto& course : courses()) {
    const auto& enrolled = course->studentIdentifiers();
    if (enrolled && std::find(enrolled->begin(), enrolled->end(), studentIdentifier) != enrolled->end()) return true;
  }
  return false;
}

std::optional<std::string> MXKCourseCatalogController::nameForUserCatalog(
    const std::shared_ptr<MXKCourseCatalog>& catalog) const {
  if (!catalog) return std::nullopt;
  if (catalog == adHocCatalog_) return std::string(MXKAdHocCourseCatalogKey);
  if (catalog == VSMUserCatalog_) return std::string(MXKVSMUserCourseCatalogKey);
  if (catalog == managedUserCatalog_) return std::string(MXKUserCourseCatalogKey);
  if (catalog == sampleCatalog_) return std::string(MXKSampleCourseCatalogKey);
  return std::nullopt;
}

std::shared_ptr<MXKCourseCatalog> MXKCourseCatalogController::catalogForName(const std::string& name) const {
  if (name == MXKAdHocCourseCatalogKey) return adHocCatalog_;
  if (name == MXKVSMUserCourseCatalogKey) return VSMUserCatalog_;
  if (name == MXKUserCourseCatalogKey) return managedUserCatalog_;
  if (name == MXKSampleCourseCatalogKey) return sampleCatalog_;
  return nullptr;
}

std::optional<std::string> MXKCourseCatalogController::catalogDescriptionForKey(const std::string& key) {
  static const std::map<std::string, std::string> words{{MXKManagedCourseCatalogKey, "managed"},
                                                         {MXKUserCourseCatalogKey, "managed user"},
                                                         {MXKVSMCourseCatalogKey, "vsm"},
                                                         {MXKVSMUserCourseCatalogKey, "vsm user"},
                                                         {MXKAdHocCourseCatalogKey, "adhoc"}};
  auto it = words.find(key);
  return it == words.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// --- Merged queries ---

std::vector<std::shared_ptr<MXKCourse>> MXKCourseCatalogController::courses() const {
  std::vector<std::shared_ptr<MXKCourse>> list = targetClassCatalog_->courses();
  if (targetUserCatalog_ == targetClassCatalog_) return list;
  std::map<CourseKey, std::size_t> positions;
  for (std::size_t i = 0; i < list.size(); ++i) positions[keyOf(*list[i]->courseIdentifier())] = i;
  for (const auto& course : targetUserCatalog_->courses()) {
    auto it = positions.find(keyOf(*course->courseIdentifier()));
    if (it != positions.end()) list[it->second] = course;
    else list.push_back(course);
  }
  return list;
}

std::shared_ptr<MXKCourse> MXKCourseCatalogController::courseWithIdentifier(
    const FWFControlGroupIdentifier& identifier) const {
  if (auto course = targetClassCatalog_->courseWithIdentifier(identifier)) return course;
  return targetUserCatalog_->courseWithIdentifier(identifier);
}

std::vector<std::shared_ptr<MXKStudentGroup>> MXKCourseCatalogController::groupsInCourseWithIdentifier(
    const FWFControlGroupIdentifier& identifier) const {
  auto groups = targetClassCatalog_->groupsInCourseWithIdentifier(identifier);
  if (targetUserCatalog_ == targetClassCatalog_) return groups;
  std::set<std::string> seen;
  for (const auto& group : groups) seen.insert(group->groupIdentifier());
  for (const auto& group : targetUserCatalog_->groupsInCourseWithIdentifier(identifier)) {
    if (seen.insert(group->groupIdentifier()).second) groups.push_back(group);
  }
  return groups;
}

std::shared_ptr<MXKStudentGroup> MXKCourseCatalogController::groupWithIdentifier(const std::string& identifier) const {
  if (auto group = targetClassCatalog_->groupWithIdentifier(identifier)) return group;
  return targetUserCatalog_->groupWithIdentifier(identifier);
}

std::vector<std::shared_ptr<MXKStudent>> MXKCourseCatalogController::students() const {
  auto list = targetClassCatalog_->students();
  if (targetUserCatalog_ == targetClassCatalog_) return list;
  std::set<std::string> seen;
  for (const auto& student : list) seen.insert(student->studentIdentifier());
  for (const auto& student : targetUserCatalog_->students()) {
    if (seen.insert(student->studentIdentifier()).second) list.push_back(student);
  }
  return list;
}

std::shared_ptr<MXKStudent> MXKCourseCatalogController::studentWithIdentifier(const std::string& identifier) const {
  if (auto student = targetClassCatalog_->studentWithIdentifier(identifier)) return student;
  return targetUserCatalog_->studentWithIdentifier(identifier);
}

std::vector<std::shared_ptr<MXKDeviceGroup>> MXKCourseCatalogController::deviceGroups() const {
  auto list = targetClassCatalog_->deviceGroups();
  if (targetUserCatalog_ == targetClassCatalog_) return list;
  std::set<std::string> seen;
  for (const auto& group : list) seen.insert(group->identifier());
  for (const auto& group : targetUserCatalog_->deviceGroups()) {
    if (seen.insert(group->identifier()).second) list.push_back(group);
  }
  return list;
}

std::shared_ptr<MXKDeviceGroup> MXKCourseCatalogController::deviceGroupWithIdentifier(
    const std::string& identifier) const {
  if (auto group = targetClassCatalog_->deviceGroupWithIdentifier(identifier)) return group;
  return targetUserCatalog_->deviceGroupWithIdentifier(identifier);
}

std::shared_ptr<MXKCourseAuxiliaryInfo> MXKCourseCatalogController::auxiliaryInfoForCourseWithIdentifier(
    const FWFControlGroupIdentifier& identifier) const {
  return targetUserCatalog_->auxiliaryInfoForCourseWithIdentifier(identifier);
}

// --- Changes ---

void MXKCourseCatalogController::upsertCourse(const std::shared_ptr<MXKCourse>& course) {
  if (courseWithIdentifier(*course->courseIdentifier())) updateCourse(course);
  else addCourse(course);
}

void MXKCourseCatalogController::addCourse(const std::shared_ptr<MXKCourse>& course) {
  targetUserCatalog_->upsertCourse(course);
  saveCatalog(targetUserCatalog_);
  notifyCoursesDidChange();
}

void MXKCourseCatalogController::updateCourse(const std::shared_ptr<MXKCourse>& course) { addCourse(course); }

void MXKCourseCatalogController::addCourseCompletion(const std::shared_ptr<MXKCourse>& course, Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  if (isVSM()) {
    VSMCourseCatalogController_->addCourseToVSM(course, std::move(completion));
    notifyCoursesDidChange();
    return;
  }
  addCourse(course);
  if (completion) completion(nullptr);
}

void MXKCourseCatalogController::updateCourseCompletion(const std::shared_ptr<MXKCourse>& course,
                                                        Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  if (isVSM()) {
    auto existing = courseWithIdentifier(*course->courseIdentifier());
    PF_ASSERT(existing != nullptr, "Should not call update for a non-existent VSM class");
    VSMCourseCatalogController_->updateExistingCourseWithCourse(existing, course, std::move(completion));
    notifyCoursesDidChange();
    return;
  }
  updateCourse(course);
  if (completion) completion(nullptr);
}

void MXKCourseCatalogController::removeCourse(const std::shared_ptr<MXKCourse>& course) {
  PF_ASSERT_MAIN_THREAD();
  for (const auto& identifier : course->studentIdentifiers().value_or(std::vector<std::string>())) {
    if (auto student = targetUserCatalog_->studentWithIdentifier(identifier)) removeStudentFromCourse(student, course);
  }
  for (const auto& group : targetUserCatalog_->groupsInCourseWithIdentifier(*course->courseIdentifier())) {
    targetUserCatalog_->removeGroup(group);
  }
  targetUserCatalog_->removeAuxiliaryInfoForCourseWithIdentifier(course->courseIdentifier());
  targetUserCatalog_->removeCourse(course);
  saveCatalog(targetUserCatalog_);
  notifyCoursesDidChange();
}

void MXKCourseCatalogController::removeCourseCompletion(const std::shared_ptr<MXKCourse>& course,
                                                        Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  if (isVSM()) {
    VSMCourseCatalogController_->removeCourseFromVSM(course, std::move(completion));
    return;
  }
  removeCourse(course);
  if (completion) completion(nullptr);
}

void MXKCourseCatalogController::upsertAuxiliaryInfoForCourseIdentifier(
    const std::shared_ptr<MXKCourseAuxiliaryInfo>& info, const FWFControlGroupIdentifierRef& identifier) {
  PF_ASSERT_MAIN_THREAD();
  targetUserCatalog_->upsertAuxiliaryInfoForCourseIdentifier(info, identifier);
  saveCatalog(targetUserCatalog_);
  notifyCourseAuxiliaryInfoDidChange();
}

void MXKCourseCatalogController::removeAuxiliaryInfoForCourseWithIdentifier(
    const FWFControlGroupIdentifierRef& identifier) {
  PF_ASSERT_MAIN_THREAD();
  targetUserCatalog_->removeAuxiliaryInfoForCourseWithIdentifier(identifier);
  saveCatalog(targetUserCatalog_);
  notifyCourseAuxiliaryInfoDidChange();
}

void MXKCourseCatalogController::upsertGroup(const std::shared_ptr<MXKStudentGroup>& group) {
  PF_ASSERT_MAIN_THREAD();
  targetUserCatalog_->upsertGroup(group);
  saveCatalog(targetUserCatalog_);
  notifyGroupsDidChange();
}

void MXKCourseCatalogController::removeGroup(const std::shared_ptr<MXKStudentGroup>& group) {
  PF_ASSERT_MAIN_THREAD();
  const auto& course = group->courseIdentifier();
  if (course && (targetClassCatalog_->courseWithIdentifier(*course) || targetUserCatalog_->courseWithIdentifier(*course))) {
    targetUserCatalog_->removeGroup(group);
    saveCatalog(targetUserCatalog_);
  }
  notifyGroupsDidChange();
}

void MXKCourseCatalogController::upsertStudent(const std::shared_ptr<MXKStudent>& student) {
  PF_ASSERT_MAIN_THREAD();
  targetUserCatalog_->upsertStudent(student);
  saveCatalog(targetUserCatalog_);
  notifyStudentsDidChange();
}

void MXKCourseCatalogController::upsertMentorix(const std::shared_ptr<MXKStudent>& mentorix) {
  PF_ASSERT_MAIN_THREAD();
  mentorix->setEnrollmentState(4);
  adHocCatalog_->upsertMentorix(mentorix);
  saveCatalog(adHocCatalog_);
  notifyStudentsDidChange();
}

bool MXKCourseCatalogController::unenrollStudentFromCourse(const std::shared_ptr<MXKStudent>& student,
                                                           const std::shared_ptr<MXKCourse>& course) {
  targetUserCatalog_->removeStudentAndAssociatedCertificatesFromCourse(student, course);
  bool groupChanged = false;
  for (const auto& group : groupsInCourseWithIdentifier(*course->courseIdentifier())) {
    groupChanged = group->removeStudentsWithIdentifiers({student->studentIdentifier()}) || groupChanged;
  }
  return groupChanged;
}

void MXKCourseCatalogController::removeStudentFromCourse(const std::shared_ptr<MXKStudent>& student,
                                                         const std::shared_ptr<MXKCourse>& course) {
  PF_ASSERT_MAIN_THREAD();
  bool groupChanged = unenrollStudentFromCourse(student, course);
  if (isStudentEnrolledInAnyCourse(student->studentIdentifier())) {
    saveClassAndUserCatalogs();
    notifyCoursesDidChange();
  } else {
    targetUserCatalog_->removeStudent(student);
    saveClassAndUserCatalogs();
    notifyCoursesDidChange();
    notifyStudentsDidChange();
  }
  if (groupChanged) notifyGroupsDidChange();
}

void MXKCourseCatalogController::removeStudent(const std::shared_ptr<MXKStudent>& student) {
  PF_ASSERT_MAIN_THREAD();
  bool courseChanged = false;
  bool groupChanged = false;
  for (const auto& course : courses()) {
    const auto& enrolled = course->studentIdentifiers();
    if (!enrolled || std::find(enrolled->begin(), enrolled->end(), student->studentIdentifier()) == enrolled->end()) {
      continue;
    }
    groupChanged = unenrollStudentFromCourse(student, course) || groupChanged;
    courseChanged = true;
  }
  // The enrolments and anchors left the user catalog: it is saved with the
  // class catalog, or the change would be lost at the next start.
  saveClassAndUserCatalogs();
  notifyStudentsDidChange();
  if (courseChanged) notifyCoursesDidChange();
  if (groupChanged) notifyGroupsDidChange();
}

void MXKCourseCatalogController::removeStudentsCompletion(const std::vector<std::shared_ptr<MXKStudent>>& students,
                                                          Completion completion) {
  if (isVSM()) {
    logger().error("This method is unavailable in an VSM context");
    if (completion) completion(MXKError(MXKErrorCodeUnavailableInMode));
    return;
  }
  for (const auto& student : students) removeStudent(student);
  if (completion) completion(nullptr);
}

void MXKCourseCatalogController::removeStudentsFromCourseCompletion(
    const std::vector<std::shared_ptr<MXKStudent>>& students, const std::shared_ptr<MXKCourse>& course,
    Completion completion) {
  if (isVSM()) {
    std::set<std::string> leaving;
    for (const auto& student : students) leaving.insert(student->studentIdentifier());
    auto edited = course->copy();
    std::vector<std::string> remaining;
    for (const auto& identifier : course->studentIdentifiers().value_or(std::vector<std::string>())) {
      if (!leaving.count(identifier)) remaining.push_back(identifier);
    }
    edited->setStudentIdentifiers(std::move(remaining));
    updateCourseCompletion(edited, std::move(completion));
    return;
  }
  for (const auto& student : students) removeStudentFromCourse(student, course);
  if (completion) completion(nullptr);
}

void MXKCourseCatalogController::upsertDeviceGroup(const std::shared_ptr<MXKDeviceGroup>&) {
  PF_ASSERT_MAIN_THREAD();
  PFFatal("Device groups can only be modified using an education configuration profile");
}

void MXKCourseCatalogController::removeDeviceGroup(const std::shared_ptr<MXKDeviceGroup>&) {
  PF_ASSERT_MAIN_THREAD();
  PFFatal("Device groups can only be modified using an education configuration profile");
}

void MXKCourseCatalogController::addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
    const PFData& persistentID, const std::string& studentIdentifier,
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  targetUserCatalog_->addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
      persistentID, studentIdentifier, courseIdentifier);
  saveCatalog(targetUserCatalog_);
}

void MXKCourseCatalogController::setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
    const MXKPersistentIDSet& persistentIDs, const std::string& studentIdentifier,
    const FWFControlGroupIdentifierRef& courseIdentifier) {
  targetUserCatalog_->setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
      persistentIDs, studentIdentifier, courseIdentifier);
  saveCatalog(targetUserCatalog_);
}

void MXKCourseCatalogController::removeStudentAndAssociatedCertificatesFromCourse(
    const std::shared_ptr<MXKStudent>& student, const std::shared_ptr<MXKCourse>& course) {
  targetUserCatalog_->removeStudentAndAssociatedCertificatesFromCourse(student, course);
}

void MXKCourseCatalogController::purgeInvalidStudentCertificates() {
  targetClassCatalog_->purgeInvalidStudentCertificates();
  if (targetUserCatalog_ != targetClassCatalog_) targetUserCatalog_->purgeInvalidStudentCertificates();
  // The sweep deleted keychain items and rewrote the anchors: keep the two
  // in step on disk.
  saveClassAndUserCatalogs();
}

// --- Delegate ---

void MXKCourseCatalogController::notify(void (MXKCourseCatalogControllerDelegate::*callback)(MXKCourseCatalogController&)) {
  if (auto delegate = delegate_.lock()) ((*delegate).*callback)(*this);
}
void MXKCourseCatalogController::notifyMentorixIdentitiesDidChange() {
  notify(&MXKCourseCatalogControllerDelegate::courseCatalogControllerMentorixIdentitiesDidChange);
}
void MXKCourseCatalogController::notifyCoursesDidChange() {
  notify(&MXKCourseCatalogControllerDelegate::courseCatalogControllerCoursesDidChange);
}
void MXKCourseCatalogController::notifyGroupsDidChange() {
  notify(&MXKCourseCatalogControllerDelegate::courseCatalogControllerGroupsDidChange);
}
void MXKCourseCatalogController::notifyStudentsDidChange() {
  notify(&MXKCourseCatalogControllerDelegate::courseCatalogControllerStudentsDidChange);
}
void MXKCourseCatalogController::notifyDeviceGroupsDidChange() {
  notify(&MXKCourseCatalogControllerDelegate::courseCatalogControllerDeviceGroupsDidChange);
}
void MXKCourseCatalogController::notifyCourseAuxiliaryInfoDidChange() {
  notify(&MXKCourseCatalogControllerDelegate::courseCatalogControllerCourseAuxiliaryInfoDidChange);
}

PFValue MXKCourseCatalogController::valueForKey(std::string_view key) const {
  if (key == "hasPopulatedVSMData") return PFValue(hasPopulatedVSMData());
  if (key == "supportsRemoteLearning") return PFValue(supportsRemoteLearning());
  return PFObservable::valueForKey(key);
}
