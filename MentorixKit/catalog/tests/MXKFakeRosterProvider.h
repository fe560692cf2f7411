/*
 * Builds a new roster from the public members each time it is asked, so a test changes what the
 * next read returns by assigning to them, while rosters handed out earlier stay as they were.
 * Ingested certificates join the held ones and therefore appear in later rosters. The identity
 * helper makes its identities through the shared keychain provider. The remaining interface
 * methods return empty or null answers or do nothing.
 */
#pragma once
// A school directory for the credential tests: one class whose teacher
// identity and students' certificates the test sets, a count of roster reads
// and a record of ingested certificates.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterOrganization.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterProviding.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterUser.h"

namespace mxk_daemon_test {

// A key and certificate valid from `start` (seconds from now) for `duration` seconds.
inline LSKIdentityRef makeIdentity(const std::string& commonName, double start = -60,
                                   double duration = 365 * 86400.0) {
  LSKIdentityConfiguration configuration(commonName);
  // The default start lies 60 seconds in the past, so a new certificate is already valid when a
  // test uses it; it then ends 365 days after that start. A negative start with a shorter duration
  // gives one that has already expired.
  configuration.setValidityStartDate(PFDate::now().dateByAddingTimeInterval(start));
  configuration.setValidityInterval(duration);
  return LSKKeychainProvider::sharedProvider().keychain()->makeIdentityWithConfiguration(configuration);
}

class FakeRosterProvider : public PFObject, public LSKVSMRosterProviding {
 public:
  PFUUID organization = PFUUID::UUID();
  std::string classIdentifier = "c-1";
  LSKIdentityRef classIdentity;
  // Student identifier to the DER certificates the directory holds.
  std::map<std::string, std::vector<PFData>> students;
  // Mutable because roster() is const but still has to count its calls.
  mutable int rosterReads = 0;
  // Holds just what came in through ingestion, whereas the students map also has what the test put
  // there itself.
  std::map<std::string, std::vector<PFData>> ingested;

  LSKVSMRosterRef roster() const override {
    ++rosterReads;
    auto teacher = user("t-1", {});
    std::vector<LSKVSMUserRef> trusted;
    // The map is walked in key order, so trusted users appear sorted by identifier. Students go
    // into trustedUsers; the teacher is the one entry in users.
    for (const auto& [identifier, certificates] : students) trusted.push_back(user(identifier, certificates));
    LSKVSMCourse::Fields fields;
    fields.identifier = classIdentifier;
    fields.name = "Algebra";
    fields.users = {teacher};
    fields.trustedUsers = trusted;
    fields.identity = classIdentity;
    return std::make_shared<LSKVSMRoster>(std::make_shared<LSKVSMRosterOrganization>("School", organization), teacher,
                                          std::vector<LSKVSMCourseRef>{std::make_shared<LSKVSMCourse>(fields)});
  }
  // Announces a new roster to observers.
  void changeRoster() {
    // Setting members alone announces nothing. Change them first and call this afterwards, so that
    // an observer reading the roster in response gets the new state.
    willChangeValueForKey("roster");
    didChangeValueForKey("roster");
  }
  bool isPopulated() const override { return true; }
  std::vector<LSKVSMLocationRef> locationsWithManagePermissions() const override { return {}; }
  LSKVSMUserDirectoryRef studentDirectoryForLocationIDs(const std::optional<std::vector<std::string>>&) override {
    return nullptr;
  }
  LSKVSMUserDirectoryRef mentorixDirectoryForLocationIDs(const std::optional<std::vector<std::string>>&) override {
    return nullptr;
  }
  LSKVSMUserFetcherRef userFetcher() override { return nullptr; }
  // This and the two methods below drop their completion without calling it, so a test must not
  // wait for one.
  void createCourseWithPropertiesCompletion(const LSKVSMCourseCreatePropertiesRef&, Completion) override {}
  void updateCourseWithIdentifierPropertiesCompletion(const std::string&, const LSKVSMCourseUpdatePropertiesRef&,
                                                      Completion) override {}
  void removeCourseWithIdentifierCompletion(const std::string&, Completion) override {}
  void refresh() override {}
  bool ingestCertificatesForTrustedUserIdentifier(const std::vector<PFData>& certificates,
                                                  const std::string& trustedUserIdentifier, PFErrorRef*) override {
    // Accepts whatever it is given and leaves the error untouched. Indexing creates an entry for
    // an unknown user, who is then a trusted user in the next roster. Nothing is compared, so
    // ingesting the same certificate twice holds it twice.
    auto& list = ingested[trustedUserIdentifier];
    list.insert(list.end(), certificates.begin(), certificates.end());
    auto& held = students[trustedUserIdentifier];
    held.insert(held.end(), certificates.begin(), certificates.end());
    return true;
  }

 private:
  static LSKVSMUserRef user(const std::string& identifier, std::vector<PFData> certificates) {
    LSKVSMRosterUser::Fields fields;
    fields.identifier = identifier;
    fields.nameComponents = std::make_shared<LSKVSMRosterNameComponents>("Ann", identifier);
    fields.certificates = std::move(certificates);
    return std::make_shared<LSKVSMRosterUser>(std::move(fields));
  }
};

}  // namespace mxk_daemon_test
