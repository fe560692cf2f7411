/*
 * Answers roster questions from memory. Locations pile up through addManageableLocation, which
 * announces each real change to observers, while directory requests are passed on to
 * InMemoryVSMUserDirectory. The editing calls end in an assertion and do not report through their
 * completion.
 */
#include "MentorixKit/catalog/InMemoryVSMRosterProvider.h"

#include <algorithm>

#include "MentorixKit/catalog/InMemoryVSMUserDirectory.h"
#include "platform/foundation/PFAssert.h"

namespace {
constexpr const char* kUnsupported = "If you hit this assertion, then you need to implement it!";
}

const std::shared_ptr<InMemoryVSMRosterProvider>& InMemoryVSMRosterProvider::sharedProvider() {
  // The pointer itself lives on the heap and is not deleted, so the returned reference stays
  // usable even while other statics are destroyed at exit.
  static const auto* provider = new std::shared_ptr<InMemoryVSMRosterProvider>(
      std::make_shared<InMemoryVSMRosterProvider>());
  return *provider;
}

void InMemoryVSMRosterProvider::addManageableLocation(const LSKVSMLocationRef& location) {
  if (!location) return;
  bool known = std::any_of(manageableLocations_.begin(), manageableLocations_.end(), [&](const LSKVSMLocationRef& l) {
    // Both identifier and name must match: a known identifier under a new name is added as a
    // second entry.
    return l == location || (l->identifier() == location->identifier() && l->name() == location->name());
  });
  // Leaving before the notifications means observers hear nothing about a duplicate.
  if (known) return;
  // The will and did calls must enclose the change and use the same key, which is the name of the
  // getter.
  willChangeValueForKey("locationsWithManagePermissions");
  manageableLocations_.push_back(location);
  didChangeValueForKey("locationsWithManagePermissions");
}

LSKVSMUserDirectoryRef InMemoryVSMRosterProvider::studentDirectoryForLocationIDs(
    const std::optional<std::vector<std::string>>&) {
  // The location filter is ignored. Identifiers are fresh on each call, so a user from one
  // directory does not equal the user of the same name from another.
  return InMemoryVSMUserDirectory::premadeUserDirectory();
}

LSKVSMUserDirectoryRef InMemoryVSMRosterProvider::mentorixDirectoryForLocationIDs(
    const std::optional<std::vector<std::string>>&) {
  return InMemoryVSMUserDirectory::premadeUserDirectory();
}

void InMemoryVSMRosterProvider::createCourseWithPropertiesCompletion(const LSKVSMCourseCreatePropertiesRef&,
                                                                     Completion) {
  PF_ASSERT(false, kUnsupported);
}

void InMemoryVSMRosterProvider::updateCourseWithIdentifierPropertiesCompletion(const std::string&,
                                                                               const LSKVSMCourseUpdatePropertiesRef&,
                                                                               Completion) {
  PF_ASSERT(false, kUnsupported);
}

void InMemoryVSMRosterProvider::removeCourseWithIdentifierCompletion(const std::string&, Completion) {
  PF_ASSERT(false, kUnsupported);
}

void InMemoryVSMRosterProvider::refresh() { PF_ASSERT(false, kUnsupported); }

bool InMemoryVSMRosterProvider::ingestCertificatesForTrustedUserIdentifier(const std::vector<PFData>&,
                                                                           const std::string&, PFErrorRef*) {
  PF_ASSERT(false, kUnsupported);
  // Matters only where PF_ASSERT lets execution go on; the error argument is left untouched.
  return false;
}
