// Installing a managed or sample catalog into its slot: the paired user
// catalog follows it, groups and display settings of courses that left go,
// and everything is saved and announced.

#include "MentorixKit/catalog/MXKCourseCatalogController.h"

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKSampleConfiguration.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "platform/foundation/PFAssert.h"

// Replaces the catalog in a slot and brings what depends on it into line. The two setters run
// installCatalog inside performChanges, so that saves and callbacks are gathered until the change
// ends; installCatalog refuses what an empty slot cannot take and hands the rest to
// setCourseCatalogForSlot. There the order matters: the user catalog is pruned while the old
// courses are still known, and the slot is swapped and the targets updated before groups are
// trimmed. Saving and notifying come last, when both catalogs are in their final state.
void MXKCourseCatalogController::setCourseCatalogForSlot(std::shared_ptr<MXKCourseCatalog> catalog, Slot which) {
  std::shared_ptr<MXKCourseCatalog> previous = slot(which);
  std::shared_ptr<MXKCourseCatalog>& user = pairedUserCatalog(which);
  if (previous && user) {
    for (const auto& course : previous->courses()) {
      const auto& identifier = course->courseIdentifier();
      // If the old catalog had courses A and B and the new one has only B, A's groups and display
      // settings go and B's stay. With a null catalog every old course counts as gone.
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
  // For a slot without a separate user catalog, pairedUser refers to the slot just filled, so the
  // two are equal and nothing more is made.
  if (catalog && catalog != pairedUser) {
    std::optional<PFUUID> userOrganization = pairedUser ? pairedUser->organizationUUID() : std::nullopt;
    // A user catalog of another organization, or none at all, gives way to an empty one under the
    // new organization.
    if (userOrganization != catalog->organizationUUID()) {
      pairedUser = std::make_shared<MXKCourseCatalog>(catalog->organizationUUID().value_or(PFUUID()),
                                                      catalog->loggingPrefix());
    }
  }
  // The trimming below reads the target catalogs, so they must point at the new ones first.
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
  // An empty slot ignores a null catalog or one without an organization. Otherwise it first gets a
  // placeholder without courses, so the install finds a previous catalog with nothing to prune.
  if (!slot(which)) {
    if (!catalog || !catalog->organizationUUID()) return;
    slot(which) = std::make_shared<MXKCourseCatalog>(*catalog->organizationUUID(), placeholderPrefix);
  }
  setCourseCatalogForSlot(std::move(catalog), which);
}

void MXKCourseCatalogController::setManagedCourseCatalog(std::shared_ptr<MXKCourseCatalog> catalog) {
  PF_ASSERT_MAIN_THREAD();
  performChanges([&] { installCatalog(std::move(catalog), Slot::Managed, MXKCourseManagedLoggingPrefix); });
  updateACLForManagedMentorixIdentity();
}

void MXKCourseCatalogController::setSampleCourseCatalog(std::shared_ptr<MXKCourseCatalog> catalog) {
  PF_ASSERT_MAIN_THREAD();
  // The demonstration classes look as the demonstration data has them,
  // whatever the configuration said.
  if (catalog) {
    // Set before the install, because its pass for default looks fills only names that are
    // missing.
    for (const auto& course : catalog->courses()) {
      const std::string name = course->courseName().value_or("");
      course->setCourseMascotImageName(MXKSampleConfiguration::mascotNameForCourseNamed(name));
      course->setCourseBackgroundName(MXKSampleConfiguration::backgroundColorNameForCourseNamed(name));
      course->setCourseSubtitle(MXKSampleConfiguration::courseSubtitleForCourseNamed(name));
    }
  }
  performChanges([&] { installCatalog(std::move(catalog), Slot::Sample, MXKCourseSampleLoggingPrefix); });
}
