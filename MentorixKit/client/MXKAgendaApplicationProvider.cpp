/*
 * Gathers the applications known from the student devices' catalogue, splits them by platform and
 * turns to this computer's own list for a platform with no records. The catalogue is read afresh
 * at each call, while the local provider is a field that the publisher method creates or clears,
 * so a lookup of one application sees local records only after a publisher call has needed them. A
 * set is a plain vector; one insertion helper keeps nulls and equal records out of it.
 */
#include "MentorixKit/client/MXKAgendaApplicationProvider.h"

#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/apps_sharing/MXKLocalApplicationMetadataProvider.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/publish/Just.h"
#include "platform/publish/KeyValuePublisher.h"

namespace {

constexpr std::uint64_t kAgendaApplicationTabrixPlatform = 1;
constexpr std::uint64_t kAgendaApplicationVarnixPlatform = 2;

// The search runs over the whole set by object equality, so the first of two equal records stays
// and the order of arrival is kept.
void insertAgendaApplication(MXKApplicationSet& set, const MXKApplicationRef& application) {
  if (!application) return;
  for (const auto& present : set)
    if (PFObjectsEqual(present, application)) return;
  set.push_back(application);
}

MXKApplicationSet agendaApplicationsOfPlatform(const MXKApplicationSet& applications, std::uint64_t platform) {
  MXKApplicationSet out;
  for (const auto& application : applications)
    if (application && application->platform() == platform) out.push_back(application);
  return out;
}

// The local provider's `applications` as published by key-value observation.
MXKApplicationSet agendaApplicationsFromValue(const PFValue& value) {
  MXKApplicationSet out;
  if (const auto* array = value.arrayValue())
    for (const auto& element : *array)
      insertAgendaApplication(out, element.objectAs<MXKApplication>());
  return out;
}

}  // namespace

MXKApplicationSet mxk_TabrixApplications(const MXKApplicationSet& applications) {
  return agendaApplicationsOfPlatform(applications, kAgendaApplicationTabrixPlatform);
}

MXKApplicationSet mxk_VarnixApplications(const MXKApplicationSet& applications) {
  return agendaApplicationsOfPlatform(applications, kAgendaApplicationVarnixPlatform);
}

// Sets {A, B} and {B, C} give {A, B, C}; where two records are equal, the one from the first set
// is kept.
MXKApplicationSet mxk_unionOfApplicationSets(const MXKApplicationSet& first, const MXKApplicationSet& second) {
  MXKApplicationSet out;
  for (const auto& application : first) insertAgendaApplication(out, application);
  for (const auto& application : second) insertAgendaApplication(out, application);
  return out;
}

MXKApplicationSet MXKAgendaApplicationProvider::studentApplications() const {
  PF_ASSERT_MAIN_THREAD();
  MXKApplicationSet out;
  for (const auto& [descriptor, application] : MXKInstalledApplicationCache::sharedCache()->allApplications())
    insertAgendaApplication(out, application);
  return out;
}

MXKApplicationSet MXKAgendaApplicationProvider::studentTabrixApps() const {
  return mxk_TabrixApplications(studentApplications());
}

MXKApplicationSet MXKAgendaApplicationProvider::studentDeskonApps() const {
  return mxk_VarnixApplications(studentApplications());
}

pub::AnyPublisher<MXKApplicationSet, pub::Never> MXKAgendaApplicationProvider::applicationsPublisher() {
  PF_ASSERT_MAIN_THREAD();
  const MXKApplicationSet students = studentApplications();
  const MXKApplicationSet deskon = mxk_VarnixApplications(students);
  const MXKApplicationSet tabrix = mxk_TabrixApplications(students);
  // Once the provider is dropped, applicationForPlatform answers from the catalogue alone, until a
  // later call needs the fallback and makes a new provider.
  if (!deskon.empty() && !tabrix.empty()) {
    localApplicationProvider_.reset();
    return pub::Just<MXKApplicationSet>(mxk_unionOfApplicationSets(deskon, tabrix));
  }
  // One provider serves repeated calls; a maker set from outside goes before the default one.
  if (!localApplicationProvider_) {
    localApplicationProvider_ =
        makeLocalApplicationProvider_
            ? makeLocalApplicationProvider_()
            : MXKLocalApplicationProvider::providerWithBundleIdentifiers(
                  std::nullopt, MXKStudentDaemonProxy::sharedProxy(), MXKLocalApplicationMetadataProvider::sharedProvider());
  }
  // The observation holds the provider: it keeps following this computer
  // after the field is cleared.
  auto provider = localApplicationProvider_;
  auto local = pub::keyValuePublisher(provider, "applications").map([provider](const PFValue& value) {
    return agendaApplicationsFromValue(value);
  });
  // With neither platform known the local list passes through unfiltered, so it may hold
  // applications of both.
  if (deskon.empty() && tabrix.empty()) return local;
  const bool missingDeskon = deskon.empty();
  const MXKApplicationSet known = missingDeskon ? tabrix : deskon;
  // The student set is a snapshot of this call, paired again with each new local list. With only
  // Tabrix records known, missingDeskon is true: the local list is cut to platform 2 and its
  // records follow the Tabrix ones. Later catalogue changes show up only through a new call.
  return pub::Just<MXKApplicationSet>(known)
      .combineLatest(local.map([missingDeskon](const MXKApplicationSet& applications) {
        return missingDeskon ? mxk_VarnixApplications(applications) : mxk_TabrixApplications(applications);
      }))
      .map([](const std::tuple<MXKApplicationSet, MXKApplicationSet>& pair) {
        return mxk_unionOfApplicationSets(std::get<0>(pair), std::get<1>(pair));
      });
}

MXKApplicationRef MXKAgendaApplicationProvider::applicationForPlatform(const std::string& bundleIdentifier,
                                                                       std::uint64_t platform) const {
  PF_ASSERT_MAIN_THREAD();
  auto descriptor = MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(bundleIdentifier, platform);
  if (!descriptor) return nullptr;
  // The catalogue goes first, so a student device's record wins over this computer's record of the
  // same application.
  if (auto found = MXKInstalledApplicationCache::sharedCache()->applicationWithDescriptor(descriptor)) return found;
  if (!localApplicationProvider_) return nullptr;
  for (const auto& application : localApplicationProvider_->applications())
    if (application && PFObjectsEqual(application->descriptor(), descriptor)) return application;
  return nullptr;
}
