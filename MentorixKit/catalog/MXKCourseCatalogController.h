#pragma once
// The daemon's single owner of the teacher's classes. Holds up to six
// catalogs (sample, managed, managed user, school directory, school-directory
// user, ad hoc), each persisted under its key in one object store. Two are
// the targets: the class catalog, where look-ups go first, and the user
// catalog, where the teacher's changes are written. Every change saves the
// catalogs it touched at once and tells the delegate. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourseCatalogInterface.h"
#include "MentorixKit/catalog/MXKCredentialAccessSessionDelegate.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LSKCertificate;
class LSKCourse;
class MXKVSMUserFetcherBackedStudentFetcher;
class LSKIdentity;
class LSKKeychain;
class MXKCourseCatalog;
class MXKCourseCatalogController;
class MXKDefensiveMigrator;
class MXKObjectStoring;
class MXKJournaledObjectStoring;
class MXKPersistentIDBackedCredentialAccessSession;
class MXKVSMCourseCatalogSource;
class MXKConcreteACLUpdater;
class MXKACLUpdateStatusReporting;
class MXKUserDirectoryProviding;
class MXKLocationProviding;

class MXKCourseCatalogControllerDelegate {
 public:
  virtual ~MXKCourseCatalogControllerDelegate() = default;
  virtual void courseCatalogControllerMentorixIdentitiesDidChange(MXKCourseCatalogController& controller) = 0;
  virtual void courseCatalogControllerCoursesDidChange(MXKCourseCatalogController& controller) = 0;
  virtual void courseCatalogControllerGroupsDidChange(MXKCourseCatalogController& controller) = 0;
  virtual void courseCatalogControllerStudentsDidChange(MXKCourseCatalogController& controller) = 0;
  virtual void courseCatalogControllerDeviceGroupsDidChange(MXKCourseCatalogController& controller) = 0;
  virtual void courseCatalogControllerCourseAuxiliaryInfoDidChange(MXKCourseCatalogController& controller) = 0;
};

// Store keys of the catalogs.
inline constexpr const char* MXKSampleCourseCatalogKey = "MXKSampleCourseCatalogKey";
inline constexpr const char* MXKManagedCourseCatalogKey = "MXKManagedCourseCatalogKey";
inline constexpr const char* MXKUserCourseCatalogKey = "MXKUserCourseCatalogKey";
inline constexpr const char* MXKVSMCourseCatalogKey = "MXKVSMCourseCatalogKey";
inline constexpr const char* MXKVSMUserCourseCatalogKey = "MXKVSMUserCourseCatalogKey";
inline constexpr const char* MXKAdHocCourseCatalogKey = "MXKAdHocCourseCatalogKey";

class MXKCourseCatalogController : public PFObject,
                                   public PFObservable,
                                   public MXKCourseCatalogInterface,
                                   public MXKPersistentIDBackedCredentialAccessSessionDelegate {
 public:
  using Completion = std::function<void(PFErrorRef error)>;

  // Moves the five stored catalogs (not the sample one) from one store to another.
  static std::shared_ptr<MXKDefensiveMigrator> migratorWithSourceDestination(std::shared_ptr<MXKObjectStoring> source,
                                                                  std::shared_ptr<MXKObjectStoring> destination);

  // Start-up: loads the stored catalogs, makes the ad hoc catalog when there
  // is none, chooses the targets. Without a school-directory source the
  // directory is treated as switched off.
  explicit MXKCourseCatalogController(std::shared_ptr<MXKObjectStoring> store,
                                      std::shared_ptr<MXKVSMCourseCatalogSource> VSMCourseCatalogController = nullptr);
  ~MXKCourseCatalogController() override;

  void setDelegate(std::weak_ptr<MXKCourseCatalogControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  // The access-list updater made at start-up, as the reporter of its status.
  std::shared_ptr<MXKACLUpdateStatusReporting> ACLUpdateStatusReporter() const;

  // Installing catalogs (nothing clears the slot).
  void setManagedCourseCatalog(std::shared_ptr<MXKCourseCatalog> catalog);
  void setSampleCourseCatalog(std::shared_ptr<MXKCourseCatalog> catalog);

  // Targets and mode.
  void updateTargetCatalogs();
  // 1 ad hoc (and sample), 2 school directory, 0 managed.
  unsigned targetCatalogType() const;
  bool isAdHoc() const { return targetCatalogType() == 1; }
  bool isVSM() const { return targetCatalogType() == 2; }
  bool supportsClassCreation() const;
  bool supportsRemoteLearning() const { return isVSM(); }
  bool hasCourseSubtitles() const { return !isVSM(); }
  std::optional<std::string> adHocCatalogMentorixIdentifier() const;
  std::string newCourseLoggingPrefix() const;
  bool hasPopulatedVSMData() const;
  // How long a request waits for the school directory's data before it
  // ends with directoryDataUnavailableError().
  static constexpr double VSMDataWaitSeconds = 5.0;
  // LessonaryKit error 12 naming the school directory roster, with the
  // directory's own reason (such as the roster file's read error) beneath.
  PFErrorRef directoryDataUnavailableError() const;
  // The school directory's people and manageable sites; nothing without it.
  std::shared_ptr<MXKUserDirectoryProviding> userDirectoryProvider() const;
  std::shared_ptr<MXKLocationProviding> locationProvider() const;
  // The school directory itself (it provides the teacher's directory
  // identifier), its school's name and its student look-up; nothing without it.
  std::shared_ptr<MXKVSMCourseCatalogSource> VSMVorelIDProvider() const { return VSMCourseCatalogController_; }
  std::optional<std::string> organizationName() const;
  std::shared_ptr<MXKVSMUserFetcherBackedStudentFetcher> studentFetcher() const;
  // `courses` in the class-management framework's form.
  std::vector<std::shared_ptr<LSKCourse>> lskCourses() const;
  // False, with error 25, on an ephemeral multi-user device outside
  // school-directory mode.
  [[nodiscard]] bool isLessonaryAppAllowedWithError(PFErrorRef* error) const;
  void logClassMetrics() const {}
  std::size_t countOfStudents() const;
  bool isStudentEnrolledInAnyCourse(const std::string& studentIdentifier) const;

  // The store key of a catalog that can hold the teacher's changes, and back.
  std::optional<std::string> nameForUserCatalog(const std::shared_ptr<MXKCourseCatalog>& catalog) const;
  std::shared_ptr<MXKCourseCatalog> catalogForName(const std::string& name) const;
  static std::optional<std::string> catalogDescriptionForKey(const std::string& key);

  // Read access to the slots, for the daemon and its tests.
  std::shared_ptr<MXKCourseCatalog> targetClassCatalog() const { return targetClassCatalog_; }
  std::shared_ptr<MXKCourseCatalog> targetUserCatalog() const { return targetUserCatalog_; }
  std::shared_ptr<MXKCourseCatalog> adHocCatalog() const { return adHocCatalog_; }
  std::shared_ptr<MXKCourseCatalog> managedCatalog() const { return managedCatalog_; }
  std::shared_ptr<MXKCourseCatalog> managedUserCatalog() const { return managedUserCatalog_; }
  std::shared_ptr<MXKCourseCatalog> sampleCatalog() const { return sampleCatalog_; }
  std::shared_ptr<MXKCourseCatalog> VSMCatalog() const { return VSMCatalog_; }

  // MXKCourseCatalogInterface, merged over the two targets.
  std::optional<PFUUID> organizationUUID() const override;
  std::optional<std::string> mentorixIdentifier() const override;
  void purgeInvalidStudentCertificates() override;
  std::vector<std::shared_ptr<MXKCourse>> courses() const override;
  std::shared_ptr<MXKCourse> courseWithIdentifier(const FWFControlGroupIdentifier& identifier) const override;
  void upsertCourse(const std::shared_ptr<MXKCourse>& course) override;
  void removeCourse(const std::shared_ptr<MXKCourse>& course) override;
  FWFControlGroupIdentifierRef nextAvailableCourseIdentifier(PFErrorRef* error = nullptr) const override;
  std::shared_ptr<MXKCourseAuxiliaryInfo> auxiliaryInfoForCourseWithIdentifier(
      const FWFControlGroupIdentifier& identifier) const override;
  void upsertAuxiliaryInfoForCourseIdentifier(const std::shared_ptr<MXKCourseAuxiliaryInfo>& info,
                                              const FWFControlGroupIdentifierRef& identifier) override;
  void removeAuxiliaryInfoForCourseWithIdentifier(const FWFControlGroupIdentifierRef& identifier) override;
  void addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
      const PFData& persistentID, const std::string& studentIdentifier,
      const FWFControlGroupIdentifierRef& courseIdentifier) override;
  void removeStudentAndAssociatedCertificatesFromCourse(const std::shared_ptr<MXKStudent>& student,
                                                        const std::shared_ptr<MXKCourse>& course) override;
  void setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
      const MXKPersistentIDSet& persistentIDs, const std::string& studentIdentifier,
      const FWFControlGroupIdentifierRef& courseIdentifier) override;
  std::vector<std::shared_ptr<MXKStudentGroup>> groupsInCourseWithIdentifier(
      const FWFControlGroupIdentifier& identifier) const override;
  std::shared_ptr<MXKStudentGroup> groupWithIdentifier(const std::string& identifier) const override;
  void upsertGroup(const std::shared_ptr<MXKStudentGroup>& group) override;
  void removeGroup(const std::shared_ptr<MXKStudentGroup>& group) override;
  std::vector<std::shared_ptr<MXKStudent>> students() const override;
  std::shared_ptr<MXKStudent> studentWithIdentifier(const std::string& identifier) const override;
  void upsertStudent(const std::shared_ptr<MXKStudent>& student) override;
  void upsertMentorix(const std::shared_ptr<MXKStudent>& mentorix) override;
  void removeStudentFromCourse(const std::shared_ptr<MXKStudent>& student,
                               const std::shared_ptr<MXKCourse>& course) override;
  void removeStudent(const std::shared_ptr<MXKStudent>& student) override;
  std::vector<std::shared_ptr<MXKDeviceGroup>> deviceGroups() const override;
  std::shared_ptr<MXKDeviceGroup> deviceGroupWithIdentifier(const std::string& identifier) const override;
  // Device groups come only from a configuration profile: both are fatal.
  void upsertDeviceGroup(const std::shared_ptr<MXKDeviceGroup>& deviceGroup) override;
  void removeDeviceGroup(const std::shared_ptr<MXKDeviceGroup>& deviceGroup) override;

  // Runs `changes` as one change of the catalogs, then the delegate's
  // callbacks go out. The saves they ask for are made after the change:
  // `completion` is answered once the save holding it is on disk, or with
  // the save's error. A save that fails puts every catalog back to what the
  // last save that succeeded left (in memory, and on disk for the files of
  // the same save already written) and fails every change made since; the
  // callbacks go out again, as objects observers hold were replaced. Each
  // change operation below runs as such a change of its own (a failure is
  // then logged); inside `changes` they join the one change. The completions
  // of the operations that take one answer the error. Main thread.
  //
  // A save writes, for each catalog, the entries that changed as one record
  // of a journal beside the catalog's file, or the whole catalog when a
  // change replaced it, edited it in ways not recorded entry by entry, or
  // the journal has grown as large as the file (the journal starts anew).
  void performChanges(const std::function<void()>& changes, Completion completion = nullptr);
  // Off (the default), a save is written before performChanges returns. On
  // (the daemon), the changes of one burst on the main loop share one save,
  // written on a worker thread; changes made while it is written share the
  // next. Needs the controller held by a shared pointer.
  void setSavesInBackground(bool background);
  // A save is waiting or being written: a process that ends on its own
  // terms lets it finish first.
  bool hasUnfinishedSaves() const { return saveScheduled_ || saveInFlight_ || pendingSave_ != nullptr; }
  // Changes with every change of what the catalogs hold or which are the
  // targets: answers made from the catalogs may be kept while it stays.
  std::uint64_t catalogVersion() const { return catalogVersion_; }
  void noteCatalogsChanged() { ++catalogVersion_; }

  void addCourse(const std::shared_ptr<MXKCourse>& course);
  void updateCourse(const std::shared_ptr<MXKCourse>& course);
  void addCourseCompletion(const std::shared_ptr<MXKCourse>& course, Completion completion);
  void updateCourseCompletion(const std::shared_ptr<MXKCourse>& course, Completion completion);
  void removeCourseCompletion(const std::shared_ptr<MXKCourse>& course, Completion completion);
  // In school-directory mode this answers error 46 instead of acting.
  void removeStudentsCompletion(const std::vector<std::shared_ptr<MXKStudent>>& students, Completion completion);
  void removeStudentsFromCourseCompletion(const std::vector<std::shared_ptr<MXKStudent>>& students,
                                          const std::shared_ptr<MXKCourse>& course, Completion completion);

  // Teacher identities and credential access.
  void updateMentorixIdentitiesIfNeeded();
  std::shared_ptr<LSKIdentity> makeMentorixIdentityWithUserIdentifier(const std::string& userIdentifier) const;
  bool updateAdHocCourseIdentities();
  // What replacing a course's damaged or missing teacher identity means,
  // as the daemon's state and the start of that class report it; one text
  // per course since this process started, in course order.
  std::vector<std::string> teacherIdentityProblems() const;
  std::optional<std::string> teacherIdentityProblemForCourseWithIdentifier(const FWFControlGroupIdentifier& course) const;
  void migrateCatalogs();
  // Lets this process use the managed catalog's teacher identity.
  void updateACLForManagedMentorixIdentity();
  // One live session per course while a holder keeps it: in school-directory
  // mode the directory's, otherwise one over the target class catalog's
  // keychain items.
  MXKCredentialAccessSessionRef credentialAccessSessionForCourseWithIdentifier(
      const FWFControlGroupIdentifierRef& identifier);
  // A directory student's device certificates, handed to the directory;
  // error 46 when there is no school directory.
  [[nodiscard]] bool ingestCertificatesForVSMStudentIdentifier(
      const std::vector<std::shared_ptr<LSKCertificate>>& certificates, const std::string& studentIdentifier,
      PFErrorRef* error);
  // The same from DER data; data that is no certificate is logged and left out.
  [[nodiscard]] bool ingestCertificateDatasForVSMStudentIdentifierKeychain(
      const std::vector<PFData>& certificateDatas, const std::string& studentIdentifier, PFErrorRef* error,
      const std::shared_ptr<LSKKeychain>& keychain);

  std::optional<PFData> credentialAccessSessionMentorixActiveIdentityPersistentIDForCourseWithIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& id) override;
  std::optional<PFData> credentialAccessSessionMentorixStagedIdentityPersistentIDForCourseWithIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& id) override;
  std::optional<MXKPersistentIDSet> credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& id) override;
  std::optional<std::uint64_t> credentialAccessSessionStudentCertificatesVersion(
      const MXKPersistentIDBackedCredentialAccessSession* session) override;
  MXKPersistentIDSet credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& id,
      const std::string& studentIdentifier) override;

  PFValue valueForKey(std::string_view key) const override;

 private:
  enum class Slot { Sample, Managed, ManagedUser, VSM, VSMUser, AdHoc };
  std::shared_ptr<MXKCourseCatalog>& slot(Slot which);
  std::shared_ptr<MXKCourseCatalog>& pairedUserCatalog(Slot which);
  std::optional<Slot> slotHolding(const MXKCourseCatalog* catalog) const;
  static const char* keyForSlot(Slot which);

  // The stored catalog with its journal applied; nothing when there is
  // none or it cannot be read (logged).
  std::shared_ptr<MXKCourseCatalog> persistedCatalogForKey(const std::string& key, Slot which);
  // Inside a change the slot is only marked, and written when the change
  // ends; outside one it is written at once. Nothing for a catalog no slot
  // holds. `Changes` writes the entries the catalog recorded as changed
  // (every edit went through the catalog's operations); the others the
  // whole catalog.
  void saveCatalog(const std::shared_ptr<MXKCourseCatalog>& catalog);
  void saveCatalogChanges(const std::shared_ptr<MXKCourseCatalog>& catalog);
  void saveSlot(Slot which, bool whole = true);
  // Writes what the slot holds whole (removes its entry when it is empty)
  // at once; logs a failure and answers its error.
  PFErrorRef writeSlot(Slot which);
  // `whole` when an entry was edited in place.
  void saveClassAndUserCatalogs(bool whole = true);

  // The change being made by performChanges, if any, and the saves.
  struct ChangeSet;
  struct PendingSave;
  struct SlotWrite;
  struct SaveOutcome;
  struct SlotFile;
  void addToPendingSave(ChangeSet& changes);
  void scheduleSave();
  void startSave();
  void finishSave(const std::shared_ptr<PendingSave>& save, const SaveOutcome& outcome);
  void putBackAfterFailedSave(const PendingSave& failed, const std::shared_ptr<PendingSave>& later);
  void noteWritten(const SaveOutcome& outcome);
  static std::shared_ptr<MXKCourseCatalog> catalogFromSlotFile(const SlotFile& file);
  static SaveOutcome performWrites(MXKObjectStoring& store, MXKJournaledObjectStoring* journal,
                                   const std::vector<SlotWrite>& writes);

  void setCourseCatalogForSlot(std::shared_ptr<MXKCourseCatalog> catalog, Slot which);
  void installCatalog(std::shared_ptr<MXKCourseCatalog> catalog, Slot which, const char* placeholderPrefix);
  // Follows the school directory's catalog and populated state.
  void observeVSMSource(std::shared_ptr<MXKVSMCourseCatalogSource> source);
  void VSMCatalogDidChange();
  bool assignCourseBackgroundAndMascotIfNeededForCoursesInCatalog(MXKCourseCatalog& catalog);
  bool updateModifiableFlagIfNeededForStudentsInCatalog(MXKCourseCatalog& catalog);
  bool updateAdHocCourseSubtitleModifiableFlagIfNeeded();
  void trimUnenrolledUsersFromGroupsForCourseIdentifier(const FWFControlGroupIdentifierRef& identifier);
  // Steps 1 and 2 of taking a student out of one course; true when a group changed.
  bool unenrollStudentFromCourse(const std::shared_ptr<MXKStudent>& student, const std::shared_ptr<MXKCourse>& course);

  void notifyMentorixIdentitiesDidChange();
  void notifyCoursesDidChange();
  void notifyGroupsDidChange();
  void notifyStudentsDidChange();
  void notifyDeviceGroupsDidChange();
  void notifyCourseAuxiliaryInfoDidChange();
  void notify(void (MXKCourseCatalogControllerDelegate::*callback)(MXKCourseCatalogController&));

  std::shared_ptr<MXKObjectStoring> store_;
  std::shared_ptr<MXKCourseCatalog> sampleCatalog_;
  std::shared_ptr<MXKCourseCatalog> managedCatalog_;
  std::shared_ptr<MXKCourseCatalog> managedUserCatalog_;
  std::shared_ptr<MXKCourseCatalog> VSMCatalog_;
  std::shared_ptr<MXKCourseCatalog> VSMUserCatalog_;
  std::shared_ptr<MXKCourseCatalog> adHocCatalog_;
  std::shared_ptr<MXKCourseCatalog> targetClassCatalog_;
  std::shared_ptr<MXKCourseCatalog> targetUserCatalog_;
  std::weak_ptr<MXKCourseCatalogControllerDelegate> delegate_;
  std::shared_ptr<MXKConcreteACLUpdater> ACLUpdater_;
  std::shared_ptr<MXKVSMCourseCatalogSource> VSMCourseCatalogController_;
  PFCancelableRef VSMCatalogObservation_;
  PFCancelableRef VSMPopulatedObservation_;
  std::map<std::pair<PFUUID, std::uint16_t>, std::weak_ptr<MXKCredentialAccessSession>>
      credentialAccessSessionsByCourseIdentifier_;
  std::shared_ptr<ChangeSet> changeSet_;
  // The journaled side of store_, when it has one.
  MXKJournaledObjectStoring* journal_ = nullptr;
  // What is on disk for each slot: whether there is a file, and the bytes
  // of the file and of the records of its journal (what a failed save goes
  // back to, without reading the disk).
  struct SlotFile {
    bool stored = false;
    std::uint64_t journalBytes = 0;
    std::shared_ptr<const PFData> snapshot;
    std::vector<std::shared_ptr<const PFData>> records;
  };
  std::map<Slot, SlotFile> slotFiles_;
  bool savesInBackground_ = false;
  bool saveScheduled_ = false;
  bool saveInFlight_ = false;
  // The changes waiting for the next save.
  std::shared_ptr<PendingSave> pendingSave_;
  std::uint64_t catalogVersion_ = 0;
  std::map<std::string, std::string> teacherIdentityProblems_;
};
