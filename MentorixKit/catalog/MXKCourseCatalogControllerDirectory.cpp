// The catalog controller's view of the school directory: its catalog, its
// populated state (observable under "hasPopulatedVSMData"), its people and
// its sites.

#include "MentorixKit/catalog/MXKCourseCatalogController.h"

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKVSMUserFetcherBackedStudentFetcher.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogSource.h"
#include "platform/lessonarykit/LSKError.h"

// Connects the controller to a VSM source and answers directory questions from it. Once a source
// is set, one observation leads to VSMCatalogDidChange, which readies the user catalog and
// installs the source's catalog in the VSM slot, while the other republishes the source's
// populated state as the controller's own key. The source is stored before the observers are added
// because their callbacks read it through the member. Without a source the getters answer with
// null or no name, and the populated state counts as reached.
void MXKCourseCatalogController::observeVSMSource(std::shared_ptr<MXKVSMCourseCatalogSource> source) {
  VSMCourseCatalogController_ = std::move(source);
  if (!VSMCourseCatalogController_) return;
  VSMCatalogObservation_ = VSMCourseCatalogController_->addObserver(
      "catalog", PFKeyValueObservingOptionInitial, [this](const PFKeyValueChange&) { VSMCatalogDidChange(); });
  // The prior option brings two calls for one change, before and after it, so the controller's own
  // observers get a matching will and did pair.
  VSMPopulatedObservation_ = VSMCourseCatalogController_->addObserver(
      "hasPopulatedVSMData", PFKeyValueObservingOptionPrior, [this](const PFKeyValueChange& change) {
        if (change.isPrior) willChangeValueForKey("hasPopulatedVSMData");
        else didChangeValueForKey("hasPopulatedVSMData");
      });
}

void MXKCourseCatalogController::VSMCatalogDidChange() {
  auto catalog = VSMCourseCatalogController_->catalog();
  if (catalog) {
    // The user catalog is put in place before the install, which prunes its groups and compares
    // its organization with the new catalog's. A null result, for a failed read as well as for
    // nothing stored, leads to an empty catalog.
    VSMUserCatalog_ = persistedCatalogForKey(MXKVSMUserCourseCatalogKey, Slot::VSMUser);
    if (!VSMUserCatalog_) {
      VSMUserCatalog_ =
          std::make_shared<MXKCourseCatalog>(catalog->organizationUUID().value_or(PFUUID()), MXKCourseVSMLoggingPrefix);
    }
  }
  // A null catalog is passed on too: it clears a filled slot and leaves an empty one alone.
  installCatalog(std::move(catalog), Slot::VSM, MXKCourseVSMLoggingPrefix);
}

std::shared_ptr<MXKUserDirectoryProviding> MXKCourseCatalogController::userDirectoryProvider() const {
  return VSMCourseCatalogController_ ? VSMCourseCatalogController_->userDirectoryProvider() : nullptr;
}

std::shared_ptr<MXKLocationProviding> MXKCourseCatalogController::locationProvider() const {
  return VSMCourseCatalogController_ ? VSMCourseCatalogController_->locationProvider() : nullptr;
}

std::optional<std::string> MXKCourseCatalogController::organizationName() const {
  return VSMCourseCatalogController_ ? VSMCourseCatalogController_->organizationName() : std::nullopt;
}

std::shared_ptr<MXKVSMUserFetcherBackedStudentFetcher> MXKCourseCatalogController::studentFetcher() const {
  return VSMCourseCatalogController_ ? VSMCourseCatalogController_->studentFetcher() : nullptr;
}

PFErrorRef MXKCourseCatalogController::directoryDataUnavailableError() const {
  PFValue::Dictionary info{{kLSKItemNameErrorKey, PFValue(std::string("school directory roster"))}};
  // The source's reason is attached only if it has one; otherwise the error names just the missing
  // item.
  if (VSMCourseCatalogController_) {
    if (auto reason = VSMCourseCatalogController_->populationError()) info.emplace(PFUnderlyingErrorKey, PFErrorValue(reason));
  }
  return LSKErrorWithCodeAndUserInfo(LSKErrorMissingItem, std::move(info));
}

bool MXKCourseCatalogController::hasPopulatedVSMData() const {
  return !VSMCourseCatalogController_ || VSMCourseCatalogController_->hasPopulatedVSMData();
}

PFValue MXKCourseCatalogController::valueForKey(std::string_view key) const {
  if (key == "hasPopulatedVSMData") return PFValue(hasPopulatedVSMData());
  if (key == "supportsRemoteLearning") return PFValue(supportsRemoteLearning());
  return PFObservable::valueForKey(key);
}
