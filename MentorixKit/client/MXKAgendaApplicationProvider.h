#pragma once
// The applications an agenda's "open app" action can offer, in the app's
// process (the view-model registry keeps one). The source is the catalogue
// of applications the student devices reported (MXKInstalledApplicationCache),
// split by platform (1 Tabrix, 2 Varnix). A platform whose devices reported
// nothing is filled with this computer's applications of that platform,
// followed live through one MXKLocalApplicationProvider made on first need
// and dropped once both platforms are known. Main thread.
//
// Sample-data mode offers nothing of its own here: the preferences of this
// system never turn it on and there is no sample application catalogue.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKLocalApplicationProvider.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/AnyPublisher.h"

// A set of application records by their own equality: no two equal records.
using MXKApplicationSet = std::vector<MXKApplicationRef>;

// The records of the platform (1 Tabrix, 2 Varnix), in order.
MXKApplicationSet mxk_TabrixApplications(const MXKApplicationSet& applications);
MXKApplicationSet mxk_VarnixApplications(const MXKApplicationSet& applications);
// Both sets' records, equal records once.
MXKApplicationSet mxk_unionOfApplicationSets(const MXKApplicationSet& first, const MXKApplicationSet& second);

class MXKAgendaApplicationProvider : public PFObject {
 public:
  MXKAgendaApplicationProvider() = default;

  MXKApplicationSet studentTabrixApps() const;
  MXKApplicationSet studentDeskonApps() const;

  // Decides its source anew at each call, from the catalogue as it is then:
  // both platforms known: their union, once, then finishes; neither: this
  // computer's applications, now and at each change; one: that platform's
  // student applications with this computer's of the other, now and at each
  // change of this computer's applications.
  pub::AnyPublisher<MXKApplicationSet, pub::Never> applicationsPublisher();

  // The catalogue's record of the application, else this computer's once a
  // fallback has made the local provider, else nothing.
  MXKApplicationRef applicationForPlatform(const std::string& bundleIdentifier, std::uint64_t platform) const;

  const std::shared_ptr<MXKLocalApplicationProvider>& localApplicationProvider() const {
    return localApplicationProvider_;
  }
  // The provider a fallback makes (the shared student-daemon proxy and
  // metadata provider when not set). Tests.
  void setLocalApplicationProviderMaker(std::function<std::shared_ptr<MXKLocalApplicationProvider>()> maker) {
    makeLocalApplicationProvider_ = std::move(maker);
  }

 private:
  MXKApplicationSet studentApplications() const;

  std::shared_ptr<MXKLocalApplicationProvider> localApplicationProvider_;
  std::function<std::shared_ptr<MXKLocalApplicationProvider>()> makeLocalApplicationProvider_;
};
