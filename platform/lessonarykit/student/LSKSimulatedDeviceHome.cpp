/*
 * Opens a simulated device from its folder and saves the courses it belongs to. A device lives in
 * two stores, the record file and the keychain: the record names keychain items by persistent ID,
 * while fingerprints decide whether two certificates are the same. A save therefore runs in a
 * fixed order: gather what is kept, add the new certificates to the keychain, write the record
 * that names them, and only then discard the ones no longer named. The fingerprint cache is filled
 * by const methods too, so even readers of one home must not run at the same time as each other.
 */
#include "platform/lessonarykit/student/LSKSimulatedDeviceHome.h"

#include <map>
#include <set>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/LSKDataAdditions.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"

namespace {
const PFLogger& simulatedDeviceHomeLogger() {
  static const PFLogger log("LessonaryKit", "SimulatedDevice");
  return log;
}

constexpr std::int64_t kRecordVersion = 1;
// Counted in bytes, not characters: a text of 1024 bytes passes, one of 1025 is refused, and
// accented letters in UTF-8 use up the limit faster.
constexpr std::size_t kMaximumTextBytes = 1024;
// 1,048,576 bytes. The same bound applies when the file is read, when recordWithData is given its
// bytes and inside the property list parser.
constexpr std::size_t kMaximumRecordBytes = 1u << 20;

// Adds a slash only where one is missing: "a" and "b" give "a/b", as do "a/" and "b". An empty
// folder gives the bare name, a path relative to the working directory.
std::string joinPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A string of the record: bounded, without control characters (none of its
// fields has a use for them, and the writer refuses some).
const std::string* text(const PFValue& value) {
  // The result is not a copy, so callers copy the text while `value` is still alive. An empty
  // string passes; a field that must not be empty needs its own check.
  const std::string* s = value.stringValue();
  if (!s || s->size() > kMaximumTextBytes) return nullptr;
  for (char c : *s) {
    // Without the cast, a platform whose char is signed would see the bytes of non-ASCII UTF-8
    // letters as negative, so below 0x20, and a name such as "Zoë" would be refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return nullptr;
  }
  return s;
}

// Checks type and length only. Whether the keychain still has an item under the ID shows when
// homeAtPath or enrolments looks it up.
bool isPersistentID(const PFValue& value) { return value.dataValue() && value.dataValue()->size() == 16; }
}  // namespace

// Reads all or nothing: the first field that fails ends the reading, and no partial record gets
// out. What dataWithRecord writes has to pass these checks, or the device cannot be opened again.
PFResult<LSKSimulatedDeviceHome::Record> LSKSimulatedDeviceHome::recordWithData(const PFData& data) {
  using Result = PFResult<Record>;
  if (data.size() > kMaximumRecordBytes) return Result(LSKInvalidParameterError(kRecordFileName));
  PFPropertyListLimits limits;
  limits.maxBytes = kMaximumRecordBytes;
  // A record nests five levels deep: the root, the Enrolments array, one enrolment, its anchor
  // array and an ID in it. 256 enrolments of 16 anchors make 4096 IDs, well under the object limit
  // of 65,536.
  limits.maxDepth = 8;
  limits.maxObjects = 1u << 16;
  auto plist = PFPropertyList::propertyListWithData(data, nullptr, limits);
  if (!plist) return Result(plist.error());
  const PFValue& root = *plist;
  if (!root.isDictionary()) return Result(LSKInvalidParameterError(kRecordFileName));
  // Both tests are needed: the number alone does not tell that the value was stored as an integer.
  // Any other version, higher or lower, is refused, so a change of format needs its own reading
  // path here.
  if (root["Version"].integerValue() != kRecordVersion || !root["Version"].isInteger()) {
    return Result(LSKInvalidParameterError("Version"));
  }
  Record record;
  const std::string* identifier = text(root["Identifier"]);
  // The parsed UUID serves only as a check. The text is kept as it was read, so saving the record
  // again does not alter the identifier.
  if (!identifier || !PFUUID::fromString(*identifier)) return Result(LSKInvalidParameterError("Identifier"));
  record.deviceIdentifier = *identifier;
  if (!isPersistentID(root["IdentityPersistentID"])) return Result(LSKInvalidParameterError("IdentityPersistentID"));
  record.identityPersistentID = *root["IdentityPersistentID"].dataValue();
  const PFValue& enrolments = root["Enrolments"];
  // A record without the key is a device that belongs to no course; a value of the wrong type is
  // still an error.
  if (!enrolments.isNull()) {
    if (!enrolments.isArray() || enrolments.count() > kMaximumEnrolments) return Result(LSKInvalidParameterError("Enrolments"));
    for (const PFValue& item : *enrolments.arrayValue()) {
      if (!item.isDictionary()) return Result(LSKInvalidParameterError("Enrolments"));
      Record::Enrolment enrolment;
      const std::string* course = text(item["Course"]);
      const std::string* student = text(item["StudentIdentifier"]);
      const std::string* base = text(item["BaseStudentIdentifier"]);
      // Parsed only to refuse bad text early; the record keeps the string, and enrolments() parses
      // it again when it builds the identifier object.
      if (!course || !FWFControlGroupIdentifier::initWithString(*course)) return Result(LSKInvalidParameterError("Course"));
      // The student identifier must have content, while the base identifier below may be empty as
      // long as it is a string.
      if (!student || student->empty()) return Result(LSKInvalidParameterError("StudentIdentifier"));
      if (!base) return Result(LSKInvalidParameterError("BaseStudentIdentifier"));
      enrolment.courseIdentifier = *course;
      enrolment.studentIdentifier = *student;
      enrolment.baseStudentIdentifier = *base;
      // A missing name stays unset, but an unusable one fails the whole record. That is why
      // keepRecord tests a name with the same text() before it stores it.
      if (!item["CourseName"].isNull()) {
        const std::string* name = text(item["CourseName"]);
        if (!name) return Result(LSKInvalidParameterError("CourseName"));
        enrolment.courseName = *name;
      }
      const PFValue& anchors = item["AnchorPersistentIDs"];
      // Unlike the name, this key is required. An empty array is accepted and gives an enrolment
      // without certificates.
      if (!anchors.isArray() || anchors.count() > kMaximumAnchorsPerEnrolment) {
        return Result(LSKInvalidParameterError("AnchorPersistentIDs"));
      }
      for (const PFValue& anchor : *anchors.arrayValue()) {
        if (!isPersistentID(anchor)) return Result(LSKInvalidParameterError("AnchorPersistentIDs"));
        enrolment.anchorPersistentIDs.push_back(*anchor.dataValue());
      }
      record.enrolments.push_back(std::move(enrolment));
    }
  }
  return record;
}

// The keys here must stay the same as those recordWithData looks up. Values are not checked on the
// way out.
PFResult<PFData> LSKSimulatedDeviceHome::dataWithRecord(const Record& record) {
  PFValue::Array enrolments;
  for (const auto& enrolment : record.enrolments) {
    PFValue::Array anchors(enrolment.anchorPersistentIDs.begin(), enrolment.anchorPersistentIDs.end());
    PFValue::Dictionary item{{"Course", PFValue(enrolment.courseIdentifier)},
                             {"StudentIdentifier", PFValue(enrolment.studentIdentifier)},
                             {"BaseStudentIdentifier", PFValue(enrolment.baseStudentIdentifier)},
                             {"AnchorPersistentIDs", PFValue(std::move(anchors))}};
    // Leaving the key out makes an unset name read back as unset, not as an empty string.
    if (enrolment.courseName) item["CourseName"] = PFValue(*enrolment.courseName);
    enrolments.emplace_back(std::move(item));
  }
  PFValue root(PFValue::Dictionary{{"Version", PFValue(kRecordVersion)},
                                   {"Identifier", PFValue(record.deviceIdentifier)},
                                   {"IdentityPersistentID", PFValue(record.identityPersistentID)},
                                   {"Enrolments", PFValue(std::move(enrolments))}});
  return PFPropertyList::dataWithPropertyList(root, PFPropertyListFormat::Binary);
}

// Members are initialised in the order the class declares them, so directory_ is ready when
// recordWriter_, declared last, uses it; the parameter has been moved from by then. The error
// handler captures its own copy of the folder rather than `this`, so it does not depend on the
// home being alive.
LSKSimulatedDeviceHome::LSKSimulatedDeviceHome(std::string directory, Record record, LSKKeychainRef keychain,
                                               LSKIdentityRef identity)
    : directory_(std::move(directory)),
      record_(std::move(record)),
      keychain_(std::move(keychain)),
      identity_(std::move(identity)),
      // As its keychain's, the record's writes stay whole but wait for no disk.
      recordWriter_(std::make_unique<PFBackgroundFileWriter>(
          joinPath(directory_, kRecordFileName), 0600, [folder = directory_](const PFErrorRef& error) {
            simulatedDeviceHomeLogger().error("%{public}@: failed to keep the courses: %{public}@", folder,
                                              PFVerboseDescription(error));
          },
          false)) {}

// The folder has to exist before the keychain and the record are placed in it. After that the
// presence of the record file alone decides between opening a device and making one.
PFResult<std::shared_ptr<LSKSimulatedDeviceHome>> LSKSimulatedDeviceHome::homeAtPath(const std::string& directory) {
  using Result = PFResult<std::shared_ptr<LSKSimulatedDeviceHome>>;
  auto& files = PFFileManager::defaultManager();
  PFErrorRef error;
  if (!files.createDirectoryAtPath(directory, true, 0700, &error)) return Result(error);
  // A simulated device is a test's fixture: its keychain's writes stay
  // whole, but none waits for the disk.
  auto keychain = std::make_shared<LSKKeychain>(joinPath(directory, "Library/Keychains"), false);
  const std::string path = joinPath(directory, kRecordFileName);
  // From here each failure returns. Falling through to the part below would give the device
  // another identifier and identity and replace its record.
  if (files.fileExistsAtPath(path)) {
    auto data = files.contentsAtPath(path, kMaximumRecordBytes, &error);
    if (!data) return Result(error);
    auto record = recordWithData(*data);
    if (!record) {
      // The outer error names the file and the underlying one the field, so a message can show
      // both.
      return Result(LSKErrorWithCodeAndUserInfo(
          LSKErrorInvalidParameter, {{kLSKInvalidParameterErrorKey, PFValue(path)}, {PFUnderlyingErrorKey, PFErrorValue(record.error())}}));
    }
    auto identity = keychain->identityWithPersistentID(record->identityPersistentID);
    if (!identity) {
      return Result(LSKErrorWithCodeAndUserInfo(LSKErrorMissingItem, {{kLSKItemNameErrorKey, PFValue("IdentityPersistentID")}}));
    }
    return std::make_shared<LSKSimulatedDeviceHome>(directory, std::move(record).value(), keychain, identity);
  }
  // The identity goes into the keychain first because the record needs its persistent ID. If a
  // step fails before the record is written, the next call finds no record and starts again with a
  // new identifier.
  Record record;
  record.deviceIdentifier = PFUUID::UUID().UUIDString();
  // The teacher admits device certificates whose common name starts "member".
  auto identity = keychain->makeIdentityWithConfiguration(LSKIdentityConfiguration("member." + record.deviceIdentifier), &error);
  if (!identity) return Result(error);
  auto persistentID = keychain->addIdentityToAccessGroup(*identity, kKeychainAccessGroup, &error);
  if (!persistentID) return Result(error);
  record.identityPersistentID = *persistentID;
  auto home = std::make_shared<LSKSimulatedDeviceHome>(directory, std::move(record), keychain, identity);
  // Written on this thread, so a failure is returned to the caller instead of only being logged.
  if (!home->writeRecord(home->record_, &error)) return Result(error);
  return home;
}

bool LSKSimulatedDeviceHome::writeRecord(const Record& record, PFErrorRef* error) const {
  auto data = dataWithRecord(record);
  if (!data) return PFSetError(error, data.error());
  return recordWriter_->writeNow(*data, error);
}

void LSKSimulatedDeviceHome::flush() { recordWriter_->flush(); }

// Nothing is returned for an ID whose certificate the keychain cannot give. That outcome is not
// cached, so the next call asks the keychain again.
std::optional<std::string> LSKSimulatedDeviceHome::anchorFingerprint(const PFData& persistentID) const {
  if (auto found = anchorFingerprints_.find(persistentID); found != anchorFingerprints_.end()) return found->second;
  auto certificate = keychain_->certificateWithPersistentID(persistentID);
  if (!certificate) return std::nullopt;
  return anchorFingerprints_[persistentID] = certificate->fingerprint();
}

// An enrolment is given out whole or not at all, never with only some of its certificates. One
// that is left out remains in record_ until the next save, which writes only the list it is given.
std::vector<LSKSimulatedEnrolment> LSKSimulatedDeviceHome::enrolments() const {
  std::vector<LSKSimulatedEnrolment> enrolments;
  for (const auto& kept : record_.enrolments) {
    LSKSimulatedEnrolment enrolment;
    enrolment.courseIdentifier = FWFControlGroupIdentifier::initWithString(kept.courseIdentifier);
    enrolment.studentIdentifier = kept.studentIdentifier;
    enrolment.baseStudentIdentifier = kept.baseStudentIdentifier;
    enrolment.courseName = kept.courseName;
    bool complete = enrolment.courseIdentifier != nullptr;
    for (const auto& persistentID : kept.anchorPersistentIDs) {
      auto certificate = keychain_->certificateWithPersistentID(persistentID);
      if (!certificate) {
        complete = false;
        break;
      }
      // The certificate is loaded here anyway, so noting its fingerprint spares keptAnchors a
      // keychain lookup at the next save.
      anchorFingerprints_[persistentID] = certificate->fingerprint();
      enrolment.anchorCertificates.push_back(std::move(certificate));
    }
    if (!complete) {
      simulatedDeviceHomeLogger().error("%{public}@: leaving out the enrolment in %{public}@: its certificates are gone", directory_,
                     kept.courseIdentifier);
      continue;
    }
    enrolments.push_back(std::move(enrolment));
  }
  return enrolments;
}

bool LSKSimulatedDeviceHome::saveEnrolments(const std::vector<LSKSimulatedEnrolment>& enrolments, PFErrorRef* error) {
  return keepEnrolments(enrolments, false, error);
}

bool LSKSimulatedDeviceHome::saveEnrolmentsInBackground(const std::vector<LSKSimulatedEnrolment>& enrolments,
                                                        PFErrorRef* error) {
  return keepEnrolments(enrolments, true, error);
}

// A certificate that several enrolments share appears once. One that has gone from the keychain is
// missing from the map, so newAnchors treats it as new and it is added again if an enrolment still
// carries it.
std::map<std::string, PFData> LSKSimulatedDeviceHome::keptAnchors() const {
  std::map<std::string, PFData> kept;
  for (const auto& enrolment : record_.enrolments) {
    for (const auto& persistentID : enrolment.anchorPersistentIDs) {
      if (auto fingerprint = anchorFingerprint(persistentID)) kept[*fingerprint] = persistentID;
    }
  }
  return kept;
}

// With A already kept and enrolments carrying [A, B] and [B, C], the result is [B, C]. The order
// matters, since rememberAnchors pairs certificates with their new IDs by position.
std::vector<LSKCertificateRef> LSKSimulatedDeviceHome::newAnchors(const std::vector<LSKSimulatedEnrolment>& enrolments,
                                                                  const std::map<std::string, PFData>& kept) {
  std::vector<LSKCertificateRef> added;
  std::set<std::string> seen;
  for (const auto& enrolment : enrolments)
    for (const auto& certificate : enrolment.anchorCertificates)
      if (!kept.contains(certificate->fingerprint()) && seen.insert(certificate->fingerprint()).second)
        added.push_back(certificate);
  return added;
}

// persistentIDs[i] must belong to added[i]. The loop stops at the shorter list; a certificate left
// without an ID would be absent from `kept`, which keepRecord asserts against.
void LSKSimulatedDeviceHome::rememberAnchors(const std::vector<LSKCertificateRef>& added,
                                             const std::vector<PFData>& persistentIDs,
                                             std::map<std::string, PFData>& kept) {
  for (std::size_t index = 0; index < added.size() && index < persistentIDs.size(); ++index) {
    kept.emplace(added[index]->fingerprint(), persistentIDs[index]);
    anchorFingerprints_[persistentIDs[index]] = added[index]->fingerprint();
  }
}

bool LSKSimulatedDeviceHome::keepEnrolments(const std::vector<LSKSimulatedEnrolment>& enrolments, bool inBackground,
                                            PFErrorRef* error) {
  auto kept = keptAnchors();
  const auto added = newAnchors(enrolments, kept);
  if (!added.empty()) {
    auto persistentIDs = keychain_->addCertificatesToAccessGroup(added, kKeychainAccessGroup, error);
    // Returns before the record is touched, so the courses kept so far stay as they were, in
    // memory and on disk.
    if (!persistentIDs) return false;
    rememberAnchors(added, *persistentIDs, kept);
  }
  return keepRecord(enrolments, kept, inBackground, error);
}

// Works in three passes: collect what each home lacks, add it all in one keychain call, then write
// each home's record. A failure in one home's record does not stop the others.
std::vector<PFErrorRef> LSKSimulatedDeviceHome::saveEnrolmentsOfHomes(const std::vector<EnrolmentSave>& saves) {
  // errors, kept and added have one slot per save, whereas additions and homesAdding have one per
  // home with new certificates. If only saves 0 and 2 of three add any, homesAdding is {0, 2} and
  // the second list of IDs belongs to save 2.
  std::vector<PFErrorRef> errors(saves.size());
  std::vector<std::map<std::string, PFData>> kept;
  std::vector<std::vector<LSKCertificateRef>> added;
  std::vector<LSKKeychain::CertificateAddition> additions;
  std::vector<std::size_t> homesAdding;
  for (std::size_t index = 0; index < saves.size(); ++index) {
    PF_PARAMETER_ASSERT(saves[index].home != nullptr);
    const auto& home = *saves[index].home;
    kept.push_back(home.keptAnchors());
    added.push_back(newAnchors(saves[index].enrolments, kept.back()));
    if (added.back().empty()) continue;
    // The keychain is passed as a plain pointer; the home owns it and has to outlive the batch
    // call.
    additions.push_back({home.keychain_.get(), added.back(), kKeychainAccessGroup});
    homesAdding.push_back(index);
  }
  if (!additions.empty()) {
    PFErrorRef keychainError;
    auto persistentIDs = LSKKeychain::addCertificatesToKeychains(additions, &keychainError);
    for (std::size_t addition = 0; addition < homesAdding.size(); ++addition) {
      const std::size_t index = homesAdding[addition];
      // The batch has a single error, which is copied to each save that took part. Saves with
      // nothing new are untouched by it and still get their record written below.
      if (!persistentIDs) errors[index] = keychainError;
      else saves[index].home->rememberAnchors(added[index], (*persistentIDs)[addition], kept[index]);
    }
  }
  for (std::size_t index = 0; index < saves.size(); ++index)
    if (!errors[index] && !saves[index].home->keepRecord(saves[index].enrolments, kept[index], true, &errors[index]) &&
        !errors[index])
      errors[index] = LSKErrorWithCodeAndUserInfo(LSKErrorUnknown);
  return errors;
}

// Works on a copy and replaces record_ only once the write has succeeded or been handed to the
// writer. On a false return record_ and the old certificates are unchanged, and the caller may try
// again.
bool LSKSimulatedDeviceHome::keepRecord(const std::vector<LSKSimulatedEnrolment>& enrolments,
                                        const std::map<std::string, PFData>& kept, bool inBackground,
                                        PFErrorRef* error) {
  // Copying first carries over the device identifier and the identity's persistent ID; only the
  // enrolments are rebuilt.
  Record record = record_;
  record.enrolments.clear();
  std::set<std::string> used;
  for (const auto& enrolment : enrolments) {
    Record::Enrolment item;
    // The course identifier must be set. enrolments() gives out only entries that have one.
    item.courseIdentifier = enrolment.courseIdentifier->stringValue();
    item.studentIdentifier = enrolment.studentIdentifier;
    item.baseStudentIdentifier = enrolment.baseStudentIdentifier;
    // A name the record could not read back (it came from a teacher) is not kept.
    if (enrolment.courseName && text(PFValue(*enrolment.courseName))) item.courseName = enrolment.courseName;
    for (const auto& certificate : enrolment.anchorCertificates) {
      // The callers have merged the new certificates into `kept` by now, so each lookup has to
      // succeed.
      auto found = kept.find(certificate->fingerprint());
      PF_ASSERT(found != kept.end(), "an enrolment's certificate was not kept");
      used.insert(found->first);
      item.anchorPersistentIDs.push_back(found->second);
    }
    record.enrolments.push_back(std::move(item));
  }
  // With A and B kept and the new enrolments using only B, A ends up here. Certificates added by
  // this save come from the same enrolments and so are never among them.
  std::vector<PFData> unused;
  for (const auto& [fingerprint, persistentID] : kept) {
    if (!used.contains(fingerprint)) unused.push_back(persistentID);
  }
  // A background write has no result yet at this point: record_ moves on regardless, and a later
  // failure reaches only the handler set in the constructor.
  if (inBackground && unused.empty()) {
    auto data = dataWithRecord(record);
    if (!data) return PFSetError(error, data.error());
    recordWriter_->write(std::move(data).value());
  } else if (!writeRecord(record, error)) {
    return false;
  }
  record_ = std::move(record);
  // Discarding comes last because a record on disk that still named these IDs would lose those
  // enrolments at the next start. The cache entry goes with the item, so no fingerprint is kept
  // for an ID that is gone.
  for (const auto& persistentID : unused) {
    keychain_->discardItemWithPersistentID(persistentID);
    anchorFingerprints_.erase(persistentID);
  }
  return true;
}
