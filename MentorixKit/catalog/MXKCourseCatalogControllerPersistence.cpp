// The catalog controller's six slots and how each is read from and saved to
// the object store under its key.

#include "MentorixKit/catalog/MXKCourseCatalogController.h"

#include <map>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseCatalogChangeSet.h"
#include "MentorixKit/catalog/MXKCourseCatalogControllerSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKObjectStoring.h"

using namespace mxk_course_catalog_controller;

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
    mxk_lessonaryGeneral().error("Failed to read persisted %{public}@ catalog. Error: %{public}@",
                                 catalogDescriptionForKey(key).value_or(key), error->verboseDescription());
    return nullptr;
  }
  return value.objectAs<MXKCourseCatalog>();
}

PFErrorRef MXKCourseCatalogController::writeSlot(Slot which) {
  const char* key = keyForSlot(which);
  const auto& catalog = slot(which);
  PFErrorRef error;
  bool saved = catalog ? store_->setStoredValueForKey(PFValue(catalog), key, &error)
                       : store_->removeStoredValueForKey(key, &error);
  if (!saved) {
    mxk_lessonaryGeneral().error("Failed to save %{public}@ catalog. Error: %{public}@",
                                 catalogDescriptionForKey(key).value_or(key), PFVerboseDescription(error));
    return error ? error : MXKError(MXKErrorCodeUnknown);
  }
  return nullptr;
}

void MXKCourseCatalogController::saveSlot(Slot which) {
  if (changeSet_) changeSet_->markSlot(which);
  else writeSlot(which);
}

void MXKCourseCatalogController::saveCatalog(const std::shared_ptr<MXKCourseCatalog>& catalog) {
  if (auto which = slotHolding(catalog.get())) saveSlot(*which);
}

void MXKCourseCatalogController::saveClassAndUserCatalogs() {
  saveCatalog(targetClassCatalog_);
  if (targetUserCatalog_ != targetClassCatalog_) saveCatalog(targetUserCatalog_);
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
