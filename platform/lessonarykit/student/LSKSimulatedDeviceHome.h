#pragma once
// The folder a simulated device keeps itself in, so that it is the same
// device across runs: its identifier, its keychain identity
// (Library/Keychains) and the courses it belongs to with the teacher
// certificates it trusts for each (kept in that keychain), in "Device.plist"
// (binary property list, mode 0600, written atomically; the writes a
// connection causes go off the main thread, see saveEnrolmentsInBackground).
//
// A record that cannot be read is an error; it is never written over.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFBackgroundFileWriter.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFResult.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"

class LSKSimulatedDeviceHome {
 public:
  // What Device.plist holds.
  struct Record {
    std::string deviceIdentifier;
    PFData identityPersistentID;
    struct Enrolment {
      std::string courseIdentifier;  // FWFControlGroupIdentifier text form
      std::string studentIdentifier;
      std::string baseStudentIdentifier;
      std::optional<std::string> courseName;
      std::vector<PFData> anchorPersistentIDs;
    };
    std::vector<Enrolment> enrolments;
  };
  static constexpr const char* kRecordFileName = "Device.plist";
  static constexpr const char* kKeychainAccessGroup = "com.vorel.lessonary.student";
  static constexpr std::size_t kMaximumEnrolments = 256;
  static constexpr std::size_t kMaximumAnchorsPerEnrolment = 16;

  // Opens the device in `directory`, making the folder, the identifier and
  // the identity the first time.
  static PFResult<std::shared_ptr<LSKSimulatedDeviceHome>> homeAtPath(const std::string& directory);

  // Reads a record (LSK error 2 naming the field at fault for anything but
  // a well-formed one).
  static PFResult<Record> recordWithData(const PFData& data);
  static PFResult<PFData> dataWithRecord(const Record& record);

  const std::string& directory() const { return directory_; }
  const std::string& deviceIdentifier() const { return record_.deviceIdentifier; }
  const LSKIdentityRef& identity() const { return identity_; }
  const LSKKeychainRef& keychain() const { return keychain_; }

  // The enrolments kept, with their certificates from the keychain. An
  // enrolment whose course text or certificates cannot be read is left out
  // (and logged).
  std::vector<LSKSimulatedEnrolment> enrolments() const;
  // Keeps `enrolments` instead of the ones kept so far: new certificates go
  // into the keychain, those no enrolment names any more leave it.
  [[nodiscard]] bool saveEnrolments(const std::vector<LSKSimulatedEnrolment>& enrolments, PFErrorRef* error = nullptr);
  // The same, with the record written off this thread (a failure there is
  // logged), unless certificates leave the keychain: those go only once a
  // record that no longer names them is on disk. False for what fails here
  // (the keychain, the encoding).
  [[nodiscard]] bool saveEnrolmentsInBackground(const std::vector<LSKSimulatedEnrolment>& enrolments,
                                                PFErrorRef* error = nullptr);
  // Waits until the record given last is on disk.
  void flush();
  // Keeps each home's enrolments as saveEnrolmentsInBackground does, the
  // new certificates of all of them written into their keychains as one
  // batch: a class's devices enrolled at once wait for the disk together.
  // One error (or nothing) per save, in order; when the keychain batch
  // fails, every save that needed it fails and keeps nothing.
  struct EnrolmentSave {
    LSKSimulatedDeviceHome* home = nullptr;
    std::vector<LSKSimulatedEnrolment> enrolments;
  };
  static std::vector<PFErrorRef> saveEnrolmentsOfHomes(const std::vector<EnrolmentSave>& saves);

  LSKSimulatedDeviceHome(std::string directory, Record record, LSKKeychainRef keychain, LSKIdentityRef identity);

 private:
  [[nodiscard]] bool keepEnrolments(const std::vector<LSKSimulatedEnrolment>& enrolments, bool inBackground,
                                    PFErrorRef* error);
  // Certificates already kept, by fingerprint.
  std::map<std::string, PFData> keptAnchors() const;
  // The certificates of `enrolments` not in `kept`, each once.
  static std::vector<LSKCertificateRef> newAnchors(const std::vector<LSKSimulatedEnrolment>& enrolments,
                                                   const std::map<std::string, PFData>& kept);
  void rememberAnchors(const std::vector<LSKCertificateRef>& added, const std::vector<PFData>& persistentIDs,
                       std::map<std::string, PFData>& kept);
  // Writes the record of `enrolments`, whose certificates are all in
  // `kept`, and lets go of the certificates no enrolment names any more.
  [[nodiscard]] bool keepRecord(const std::vector<LSKSimulatedEnrolment>& enrolments,
                                const std::map<std::string, PFData>& kept, bool inBackground, PFErrorRef* error);
  [[nodiscard]] bool writeRecord(const Record& record, PFErrorRef* error) const;
  // The fingerprint of a kept certificate, read from the keychain only the
  // first time.
  std::optional<std::string> anchorFingerprint(const PFData& persistentID) const;
  std::string directory_;
  Record record_;
  LSKKeychainRef keychain_;
  LSKIdentityRef identity_;
  mutable std::map<PFData, std::string> anchorFingerprints_;
  std::unique_ptr<PFBackgroundFileWriter> recordWriter_;
};
