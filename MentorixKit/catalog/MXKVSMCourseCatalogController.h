#pragma once
// The school directory's classes as one read-only course catalog, rebuilt
// whenever the roster changes, and the teacher's class edits carried to the
// directory through its roster provider. Pending removals show in the mirror
// ("being removed") until the directory answers; two removals of one class
// are joined into one directory request. Also hands out the directory's
// sites, user directories and user fetcher for directory search.
//
// Observable keys: "catalog", "hasPopulatedVSMData", "vorelID", "locations".
// Main thread only; the provider's answers are brought to the main thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKLocationProviding.h"
#include "MentorixKit/catalog/MXKUserDirectoryProviding.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogSource.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterProviding.h"

class LSKCertificate;
class MXKCertificateValidating;
class MXKVSMCourseCatalog;
class MXKVSMCredentialAccessSessionProvider;
class MXKVSMUserFetcherBackedStudentFetcher;

class MXKVSMCourseCatalogController : public PFObject, public MXKVSMCourseCatalogSource {
 public:
  // Daemon preferences that steer the directory: edits never sent (they wait
  // for ever), or no directory catalog at all. Both are off in a process that
  // has not set the library up; a test override of the first wins.
  static bool shouldSpinForever();
  static bool shouldDisableVSMClasses();
  static void setSpinForeverForTesting(std::optional<bool> value);

  // Nothing when directory classes are switched off; the in-memory directory
  // while the process is being tested, else the school's roster provider.
  static std::shared_ptr<MXKVSMCourseCatalogController> make();
  // Makes make() of a process under test do what it does outside tests: read
  // the roster file of the (test) home. Set before the daemon is made.
  static void setReadsRosterFileForTesting(bool reads);

  explicit MXKVSMCourseCatalogController(LSKVSMRosterProvidingRef rosterProvider);
  ~MXKVSMCourseCatalogController() override;

  const LSKVSMRosterProvidingRef& rosterProvider() const { return rosterProvider_; }
  const std::shared_ptr<MXKVSMCredentialAccessSessionProvider>& credentialAccessSessionProvider() const {
    return credentialAccessSessionProvider_;
  }

  // MXKVSMCourseCatalogSource
  std::shared_ptr<MXKCourseCatalog> catalog() const override;
  bool hasPopulatedVSMData() const override { return rosterProvider_->isPopulated(); }
  // The roster file's read error, for a file-backed roster.
  PFErrorRef populationError() const override;
  void addCourseToVSM(const std::shared_ptr<MXKCourse>& course, Completion completion) override;
  void updateExistingCourseWithCourse(const std::shared_ptr<MXKCourse>& existing,
                                      const std::shared_ptr<MXKCourse>& course, Completion completion) override;
  void removeCourseFromVSM(const std::shared_ptr<MXKCourse>& course, Completion completion) override;
  MXKUserDirectoryProvidingRef userDirectoryProvider() const override;
  MXKLocationProvidingRef locationProvider() const override;
  // A new session of the credential session provider on every call.
  MXKCredentialAccessSessionRef credentialAccessSessionForCourseWithIdentifier(
      const FWFControlGroupIdentifierRef& courseIdentifier) override;

  std::optional<std::string> organizationName() const override;
  std::optional<std::string> vorelID() const;
  LSKVSMUserFetcherRef userFetcher() const { return rosterProvider_->userFetcher(); }
  // Nothing when the directory cannot look people up.
  std::shared_ptr<MXKVSMUserFetcherBackedStudentFetcher> studentFetcher() const override;
  // Students named for removal by updates that wait for the directory.
  std::set<std::string> studentIdentifiersBeingRemoved() const;

  // Hands a student's device certificates to the directory. Each must be a
  // certificate the validator accepts; otherwise nothing is handed over.
  // Once the directory has them, the live credential sessions have them too.
  [[nodiscard]] bool ingestCertificatesForStudentIdentifier(
      const std::vector<std::shared_ptr<LSKCertificate>>& certificates, const std::string& studentIdentifier,
      PFErrorRef* error) override;
  void setCertificateValidator(std::shared_ptr<MXKCertificateValidating> validator) {
    certificateValidator_ = std::move(validator);
  }

  // The directory's identifier of a course of the mirror; empty for others.
  std::optional<std::string> directoryIdentifierForCourse(const MXKCourse& course) const;
  std::optional<std::string> directoryIdentifierForCourseIdentifier(const FWFControlGroupIdentifier& identifier) const;

  PFValue valueForKey(std::string_view key) const override;

 private:
  void updateVSMCatalog();
  std::shared_ptr<MXKVSMCourseCatalog> catalogWithVSMCourses(const std::vector<LSKVSMCourseRef>& courses);
  void removalDidFinish(const std::string& courseKey, PFErrorRef error);

  LSKVSMRosterProvidingRef rosterProvider_;
  std::shared_ptr<MXKVSMCredentialAccessSessionProvider> credentialAccessSessionProvider_;
  std::shared_ptr<MXKVSMCourseCatalog> catalog_;
  // By the course identifier's text.
  std::map<std::string, std::vector<Completion>> removalCompletionsByCourseIdentifier_;
  std::map<PFUUID, LSKVSMCourseUpdatePropertiesRef> inFlightUpdatePropertiesByIdentifier_;
  // Course identifier text to the directory's identifier of that class;
  // shared with the credential sessions, which may outlive the controller.
  std::shared_ptr<std::map<std::string, std::string>> directoryIdentifiers_ =
      std::make_shared<std::map<std::string, std::string>>();
  std::shared_ptr<MXKCertificateValidating> certificateValidator_;
  std::vector<PFCancelableRef> observations_;
};
