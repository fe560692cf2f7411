#pragma once
// One catalog of classes: the courses of one organization with their
// students, groups, device groups and display settings, the teacher's
// identifier and identity persistent IDs, and the keychain persistent IDs of
// the certificate anchors that identify students' devices. Mutable, main
// thread, owned by the catalog controller, stored as a secure keyed archive.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/catalog/MXKCourseCatalogHousekeeper.h"
#include "MentorixKit/catalog/MXKCourseCatalogInterface.h"
#include "MentorixKit/catalog/MXKCredentialAccessSessionDelegate.h"
#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFValue.h"

class LSKKeychain;

class MXKCourseCatalog : public PFObject,
                         public PFObservable,
                         public MXKCourseCatalogInterface,
                         public MXKCourseCatalogHousekeeperDelegate,
                         public MXKPersistentIDBackedCredentialAccessSessionDelegate {
 public:
  // Modifiable, beacon ID 0, the teacher identifier the UUID's text.
  MXKCourseCatalog(const PFUUID& organizationUUID, std::string loggingPrefix);
  explicit MXKCourseCatalog(PFCoder& coder);

  // Reads an education configuration-profile payload; nothing with the
  // error set. Nothing is saved.
  struct ProfileOptions {
    bool modifiable = false;
    bool subtitleModifiable = false;
    bool backgroundModifiable = false;
    bool mascotModifiable = false;
    bool sharedSlatexFeaturesSupported = false;
    std::string loggingPrefix;
    bool remoteConnectable = false;
  };
  [[nodiscard]] static std::shared_ptr<MXKCourseCatalog> initWithDictionary(const PFValue* payload,
                                                                            const ProfileOptions& options,
                                                                            PFErrorRef* error);

  // The configuration of a test profile: none in this build, so the
  // dictionary is empty and there is no payload certificate (the out
  // parameter, when given, is set to nothing).
  static PFValue::Dictionary testConfigurationWithPayloadCertificateUUIDOut(std::optional<PFUUID>* payloadCertificateUUID);

  // Takes over everything `other` holds (a copy of this catalog made
  // earlier), telling observers of the collections. The controller puts a
  // catalog back this way when a change to it could not be saved.
  void takeContentsOf(MXKCourseCatalog&& other);

  // The entries the collection operations below changed since the changes
  // were last cleared are recorded, so that a save can write those alone
  // (MXKCourseCatalogJournalRecord). Code that edits an entry in place
  // without upserting it again must have the catalog saved whole.
  bool hasRecordedChanges() const;
  void clearRecordedChanges() { recorded_ = RecordedChanges{}; }

  bool isModifiable() const { return modifiable_; }
  void setModifiable(bool modifiable) { modifiable_ = modifiable; }
  std::uint16_t nextAvailableCourseBeaconID() const { return nextAvailableCourseBeaconID_; }
  const std::optional<PFData>& mentorixIdentityPersistentID() const { return mentorixIdentityPersistentID_; }
  void setMentorixIdentityPersistentID(std::optional<PFData> id) { mentorixIdentityPersistentID_ = std::move(id); }
  const std::optional<PFData>& stagedMentorixIdentityPersistentID() const { return stagedMentorixIdentityPersistentID_; }
  void setStagedMentorixIdentityPersistentID(std::optional<PFData> id) {
    stagedMentorixIdentityPersistentID_ = std::move(id);
  }
  const std::string& loggingPrefix() const { return loggingPrefix_; }
  void setMentorixIdentifier(std::optional<std::string> identifier) { mentorixIdentifier_ = std::move(identifier); }
  const std::optional<std::vector<PFData>>& studentCertificatePersistentIDs() const {
    return studentCertificatePersistentIDs_;
  }
  void setStudentCertificatePersistentIDs(std::optional<std::vector<PFData>> ids) {
    studentCertificatePersistentIDs_ = std::move(ids);
    studentCertificatesChanged();
  }
  // Changes with every change of the courses or the certificate anchors,
  // unique across catalogs: the device connections ask for a class's student
  // certificates on every connection.
  std::uint64_t studentCertificatesVersion() const { return studentCertificatesVersion_; }

  // MXKCourseCatalogInterface
  std::optional<PFUUID> organizationUUID() const override { return organizationUUID_; }
  std::optional<std::string> mentorixIdentifier() const override { return mentorixIdentifier_; }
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
  void upsertDeviceGroup(const std::shared_ptr<MXKDeviceGroup>& deviceGroup) override;
  void removeDeviceGroup(const std::shared_ptr<MXKDeviceGroup>& deviceGroup) override;

  // Teacher identity of a course: the course's own private identity in a
  // modifiable catalog, the catalog's in one that is not.
  std::optional<PFData> mentorixIdentityPersistentIDForCourseWithIdentifier(const FWFControlGroupIdentifier& id) const;
  std::optional<PFData> stagedMentorixIdentityPersistentIDForCourseWithIdentifier(
      const FWFControlGroupIdentifier& id) const;
  MXKPersistentIDSet studentCertificateAnchorPersistentIDs() const;
  // The per-enrolment anchors when the course has any, else the profile's.
  std::optional<MXKPersistentIDSet> studentCertificateAnchorPersistentIDsForCourseWithIdentifier(
      const FWFControlGroupIdentifier& id) const;
  MXKPersistentIDSet studentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
      const std::string& studentIdentifier, const FWFControlGroupIdentifier& courseIdentifier) const;
  std::shared_ptr<LSKKeychain> keychain() const;

  // MXKCourseCatalogHousekeeperDelegate
  std::optional<MXKPersistentIDSet> housekeeperStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
      const MXKCourseCatalogHousekeeper& housekeeper, const FWFControlGroupIdentifier& courseIdentifier,
      const std::string& studentIdentifier) override;

  // MXKPersistentIDBackedCredentialAccessSessionDelegate
  std::optional<PFData> credentialAccessSessionMentorixActiveIdentityPersistentIDForCourseWithIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& id) override;
  std::optional<PFData> credentialAccessSessionMentorixStagedIdentityPersistentIDForCourseWithIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& id) override;
  std::optional<MXKPersistentIDSet> credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& id) override;
  std::optional<std::uint64_t> credentialAccessSessionStudentCertificatesVersion(
      const MXKPersistentIDBackedCredentialAccessSession*) override {
    return studentCertificatesVersion_;
  }
  MXKPersistentIDSet credentialAccessSessionStudentCertificatePersistentIDsForCourseWithIdentifierStudentIdentifier(
      const MXKPersistentIDBackedCredentialAccessSession* session, const FWFControlGroupIdentifier& id,
      const std::string& studentIdentifier) override;

  std::string description() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;
  // The fields, listed once (MXKCourseCatalogFields.h).
  PF_FIELD_LIST()

 private:
  friend class MXKCourseCatalogJournalRecord;
  using CourseKey = std::pair<PFUUID, std::uint16_t>;
  static CourseKey keyOf(const FWFControlGroupIdentifier& identifier) {
    return {identifier.organizationUUID(), identifier.groupID()};
  }
  struct CourseEntry {
    FWFControlGroupIdentifierRef identifier;
    std::shared_ptr<MXKCourse> course;
  };
  struct AuxiliaryEntry {
    FWFControlGroupIdentifierRef identifier;
    std::shared_ptr<MXKCourseAuxiliaryInfo> info;
  };
  using AnchorsByStudent = std::map<std::string, MXKPersistentIDSet>;
  struct AnchorEntry {
    FWFControlGroupIdentifierRef identifier;
    AnchorsByStudent byStudent;
  };

  bool hasCourseWithGroupID(std::uint16_t groupID) const;

  bool modifiable_ = true;
  std::uint16_t nextAvailableCourseBeaconID_ = 0;
  std::optional<PFData> mentorixIdentityPersistentID_;
  std::optional<PFData> stagedMentorixIdentityPersistentID_;
  std::string loggingPrefix_;
  std::optional<PFUUID> organizationUUID_;
  std::optional<std::string> mentorixIdentifier_;
  std::optional<std::vector<PFData>> studentCertificatePersistentIDs_;
  std::map<CourseKey, CourseEntry> coursesByIdentifier_;
  std::map<CourseKey, AuxiliaryEntry> auxiliaryInfoByCourseIdentifier_;
  std::map<std::string, std::shared_ptr<MXKStudentGroup>> groupsByIdentifier_;
  std::map<std::string, std::shared_ptr<MXKStudent>> studentsByIdentifier_;
  std::map<std::string, std::shared_ptr<MXKDeviceGroup>> deviceGroupsByIdentifier_;
  std::map<CourseKey, AnchorEntry> studentCertificatePersistentIDsByStudentIdentifierByCourseIdentifier_;
  std::uint64_t studentCertificatesVersion_ = nextStudentCertificatesVersion();
  static std::uint64_t nextStudentCertificatesVersion();
  void studentCertificatesChanged() { studentCertificatesVersion_ = nextStudentCertificatesVersion(); }

  struct RecordedChanges {
    std::set<CourseKey> courses, auxiliaryInfos, anchors;
    std::set<std::string> groups, students, deviceGroups;
  };
  RecordedChanges recorded_;
};

using MXKCourseCatalogRef = std::shared_ptr<MXKCourseCatalog>;
