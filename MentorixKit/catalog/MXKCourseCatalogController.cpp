// The catalog controller's start-up (reading the stored catalogs, making the
// ad hoc one, choosing the targets) and which catalogs are the targets. The
// class's other concerns each have a file of their own beside this one.

#include "MentorixKit/catalog/MXKCourseCatalogController.h"

#include "MentorixKit/catalog/MXKConcreteACLUpdater.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogSource.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/storage/MXKJournaledObjectStoring.h"
#include "MentorixKit/core/storage/MXKObjectStoring.h"
#include "MentorixKit/protocol/MXKProfileConnection.h"

// Start-up fills the catalog slots from the store and then settles which pair of them the rest of
// the class works on. Stored catalogs are loaded, brought up to date and saved again only if
// something changed; an ad hoc catalog is made when none is stored. The choice of targets comes
// after the slots are filled, since it reads them, and migration runs last. The queries further
// down answer from the two targets, so their results change whenever updateTargetCatalogs picks
// another pair.
MXKCourseCatalogController::MXKCourseCatalogController(std::shared_ptr<MXKObjectStoring> store,
                                                       std::shared_ptr<MXKVSMCourseCatalogSource> VSMSource)
    : store_(std::move(store)), ACLUpdater_(std::make_shared<MXKConcreteACLUpdater>()) {
  // Null when the store keeps no journals. The pointer is not owned: it stays good only as long as
  // store_ holds the same object.
  journal_ = dynamic_cast<MXKJournaledObjectStoring*>(store_.get());
  managedCatalog_ = persistedCatalogForKey(MXKManagedCourseCatalogKey, Slot::Managed);
  updateACLForManagedMentorixIdentity();
  if (managedCatalog_) {
    bool changed = assignCourseBackgroundAndMascotIfNeededForCoursesInCatalog(*managedCatalog_);
    // The call stands left of the || so that it runs even when the step before it already reported
    // a change; the other way round, short-circuiting would skip it.
    changed = updateModifiableFlagIfNeededForStudentsInCatalog(*managedCatalog_) || changed;
    if (changed) saveCatalog(managedCatalog_);
  }
  sampleCatalog_.reset();
  if (managedCatalog_) {
    managedUserCatalog_ = persistedCatalogForKey(MXKUserCourseCatalogKey, Slot::ManagedUser);
    if (!managedUserCatalog_) {
      // Held in memory only at this point: unlike the ad hoc catalog below, it is not saved here.
      // Without it the managed catalog could not become a target, as updateTargetCatalogs wants
      // both halves of a pair.
      managedUserCatalog_ = std::make_shared<MXKCourseCatalog>(managedCatalog_->organizationUUID().value_or(PFUUID()),
                                                               MXKCourseManagedLoggingPrefix);
    }
  }

  observeVSMSource(std::move(VSMSource));

  adHocCatalog_ = persistedCatalogForKey(MXKAdHocCourseCatalogKey, Slot::AdHoc);
  if (adHocCatalog_) {
    bool changed = assignCourseBackgroundAndMascotIfNeededForCoursesInCatalog(*adHocCatalog_);
    changed = updateAdHocCourseSubtitleModifiableFlagIfNeeded() || changed;
    if (changed) saveCatalog(adHocCatalog_);
  } else {
    // The slot is filled before saveCatalog is called, because a catalog that no slot holds is not
    // written.
    adHocCatalog_ = std::make_shared<MXKCourseCatalog>(PFUUID::UUID(), MXKCourseAdHocLoggingPrefix);
    std::string teacher = adHocCatalog_->mentorixIdentifier().value_or("");
    // Made and saved directly: a start-up on a disk that refuses the save
    // keeps the teacher's entry in memory, where a change would be undone.
    if (!adHocCatalog_->studentWithIdentifier(teacher)) {
      auto entry = std::make_shared<MXKStudent>(teacher);
      entry->setEnrollmentState(4);
      adHocCatalog_->upsertMentorix(entry);
    }
    saveCatalog(adHocCatalog_);
    updateMentorixIdentitiesIfNeeded();
  }

  updateTargetCatalogs();
  migrateCatalogs();
}

MXKCourseCatalogController::~MXKCourseCatalogController() {
  if (VSMCatalogObservation_) VSMCatalogObservation_->cancel();
  if (VSMPopulatedObservation_) VSMPopulatedObservation_->cancel();
}

// --- Targets and mode ---

void MXKCourseCatalogController::updateTargetCatalogs() {
  // The order is the precedence: sample, managed, school directory. The sample catalog serves as
  // its own user catalog.
  const std::pair<std::shared_ptr<MXKCourseCatalog>, std::shared_ptr<MXKCourseCatalog>> candidates[] = {
      {sampleCatalog_, sampleCatalog_}, {managedCatalog_, managedUserCatalog_}, {VSMCatalog_, VSMUserCatalog_}};
  for (const auto& [classCatalog, userCatalog] : candidates) {
    // A pair counts only when complete. With a managed catalog that has no teacher identifier and
    // a full school-directory pair, the loop passes over the first and picks the second.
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

// Starts from the user catalog's proposal and walks upwards through the group IDs until neither
// target has a class with that identifier. When both targets are the same catalog the proposal is
// already enough.
FWFControlGroupIdentifierRef MXKCourseCatalogController::nextAvailableCourseIdentifier(PFErrorRef* error) const {
  auto candidate = targetUserCatalog_->nextAvailableCourseIdentifier(error);
  if (!candidate || targetClassCatalog_ == targetUserCatalog_) return candidate;
  // The user catalog counts only its own classes; the class catalog (the
  // school directory's, the profile's) may use the same group IDs, and a new
  // class must be told apart from those too.
  constexpr std::uint32_t kGroupIDCount = 1u << 16;
  for (std::uint32_t step = 0; step < kGroupIDCount; ++step) {
    // Step 0 tries the proposal itself, and the remainder wraps the search past the top: from
    // 65534, step 3 gives 65537 % 65536 = 1. Each of the 65536 IDs is thus tried once before
    // giving up.
    auto identifier = std::make_shared<FWFControlGroupIdentifier>(
        candidate->organizationUUID(), static_cast<std::uint16_t>((candidate->groupID() + step) % kGroupIDCount));
    if (!targetClassCatalog_->courseWithIdentifier(*identifier) && !targetUserCatalog_->courseWithIdentifier(*identifier))
      return identifier;
  }
  // Every group ID is taken under this organization UUID; the error carries the ID the search
  // began with.
  PFSetError(error, MXKErrorWithCodeAndUserInfo(
                        MXKErrorCodeCourseIdentifierNotUnique,
                        PFValue::Dictionary{{MXKInvalidParameterErrorKey, PFValue(static_cast<std::int64_t>(candidate->groupID()))}}));
  return nullptr;
}

std::string MXKCourseCatalogController::newCourseLoggingPrefix() const { return targetUserCatalog_->loggingPrefix(); }

bool MXKCourseCatalogController::isLessonaryAppAllowedWithError(PFErrorRef* error) const {
  if (isVSM()) return true;
  if (!MXKProfileConnection::sharedConnection()->isEphemeralMultiUser()) return true;
  if (error) *error = MXKError(MXKErrorCodeSharedDeviceUnsupported);
  return false;
}
