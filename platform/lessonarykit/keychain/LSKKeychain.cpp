/*
 * Stores each item as a binary property list in a file of its own, named by a random persistent ID
 * or by a hash of service and account. Adding builds a dictionary, encodes it and writes it
 * atomically; looking up decodes the file, checks the item's class and rebuilds the certificate,
 * key or identity from its bytes. Files whose content cannot be used are moved aside instead of
 * being overwritten. The mutex covers whole sequences such as check and write: readItem, writeItem
 * and newPersistentID expect it to be held, while addItem and itemWithPersistentID take it
 * themselves and must be called without it.
 */
#include "platform/lessonarykit/keychain/LSKKeychain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFUnreadableFile.h"

namespace {

// In bytes; a file name carries twice as many hex digits, 32.
constexpr std::size_t kPersistentIDLength = 16;
// 4 MiB, the limit handed to the file manager when an item is read.
constexpr std::size_t kMaxItemFileBytes = 4u << 20;

// Item dictionary keys and kinds.
constexpr const char* kClassKey = "class";
constexpr const char* kAccessGroupKey = "accessGroup";
constexpr const char* kCertificateKey = "certificate";
constexpr const char* kPrivateKeyKey = "privateKey";
constexpr const char* kServiceKey = "service";
constexpr const char* kAccountKey = "account";
constexpr const char* kSecretKey = "secret";
constexpr const char* kCreationDateKey = "creationDate";
// Values stored under kClassKey. They and the key names above are written into the files, so
// changing one would cut off the items already stored. "certificate" is both a key and a class
// without clashing, as one is looked up and the other compared.
constexpr const char* kIdentityClass = "identity";
constexpr const char* kCertificateClass = "certificate";
constexpr const char* kKeyClass = "key";
constexpr const char* kGenericPasswordClass = "genericPassword";

const PFLogger& keychainLogger() {
  static const PFLogger log("com.vorel.lessonary", "Keychain");
  return log;
}

// Wraps a status code in the error type callers compare. The underlying error matters beyond
// logging: LSKKeychainErrorIsPassing decides by it.
PFErrorRef statusError(long status, PFErrorRef underlying = nullptr, const std::optional<std::string>& keptAt = std::nullopt) {
  PFValue::Dictionary userInfo;
  if (underlying) userInfo[PFUnderlyingErrorKey] = PFErrorValue(underlying);
  if (keptAt) userInfo[LSKKeychainKeptItemPathKey] = PFValue(*keptAt);
  return PFError::errorWithDomain(PFOSStatusErrorDomain, status, std::move(userInfo));
}

const std::string* keychainString(const PFValue::Dictionary& item, const char* key) {
  auto it = item.find(key);
  return it == item.end() ? nullptr : it->second.stringValue();
}

// The pointer leads into the dictionary itself, so it may be used only while `item` lives and the
// entry is unchanged.
const PFData* dataIn(const PFValue::Dictionary& item, const char* key) {
  auto it = item.find(key);
  return it == item.end() ? nullptr : it->second.dataValue();
}

// An item without a class string matches no kind.
bool isClass(const PFValue::Dictionary& item, const char* kind) {
  auto* s = keychainString(item, kClassKey);
  return s && *s == kind;
}

// Wipes the secret bytes a decoded item holds before it goes away.
struct WipedItem {
  PFValue::Dictionary item;
  ~WipedItem() {
    for (const char* key : {kPrivateKeyKey, kSecretKey}) {
      auto it = item.find(key);
      if (it == item.end()) continue;
      // dataValue() gives only const access, so the cast is what lets the bytes be overwritten in
      // place. Entries that are not data are passed over.
      if (PFData* data = it->second.type() == PFValue::Type::Data ? const_cast<PFData*>(it->second.dataValue()) : nullptr)
        std::fill(data->begin(), data->end(), 0);
    }
  }
};

}  // namespace

// Does not create the folder; prepareDirectory does that before a write.
LSKKeychain::LSKKeychain(std::string directory, bool syncToDisk)
    : directory_(std::move(directory)), syncToDisk_(syncToDisk) {
  // A write killed midway leaves its staging file among the items.
  PFFileManager::defaultManager().removeStaleStagingItemsInDirectory(directory_);
}

LSKIdentityRef LSKKeychain::makeIdentityWithConfiguration(const LSKIdentityConfiguration& configuration,
                                                          PFErrorRef* error) const {
  return LSKIdentity::makeIdentityWithConfiguration(configuration, error);
}

LSKCertificateRef LSKKeychain::makeCertificateWithData(const PFData& data, PFErrorRef* error) const {
  return LSKCertificate::certificateWithData(data, error);
}

// An ID of any length other than 16 bytes gives an empty path, which the lookup and removal
// methods treat as an item that does not exist.
std::string LSKKeychain::pathForPersistentID(const PFData& persistentID) const {
  if (persistentID.size() != kPersistentIDLength) return {};
  return PFPathByAppendingComponent(directory_, PFHexEncode(persistentID) + ".item");
}

std::string LSKKeychain::pathForGenericPassword(const std::string& service, const std::string& account) const {
  // Hashed so that any service and account text gives one safe file name.
  std::string name = service;
  // The separator keeps the boundary between the two texts in the hash: without it "ab" with "c"
  // and "a" with "bc" would both hash "abc" and share a file.
  name.push_back('\0');
  name += account;
  return PFPathByAppendingComponent(directory_, "genp-" + PFSHA256Hex(name) + ".item");
}

// Has three outcomes: the dictionary; nothing with `error` left untouched when the file does not
// exist; nothing with `error` set when it cannot be read or decoded. Callers that must tell the
// last two apart pass an error and test whether it was set. Although const, this can rename a
// damaged file, so the mutex must be held.
std::optional<PFValue::Dictionary> LSKKeychain::readItem(const std::string& path, PFErrorRef* error) const {
  PFErrorRef readError;
  auto bytes = PFFileManager::defaultManager().contentsAtPath(path, kMaxItemFileBytes, &readError);
  if (!bytes) {
    if (readError && readError->code() == ENOENT) return std::nullopt;
    keychainLogger().error("Failed to read keychain item %{public}@: %{public}@", PFLastPathComponent(path),
                   PFVerboseDescription(readError));
    // Kept, never written over: moved aside unless the failure was passing.
    std::optional<std::string> kept;
    // After a passing failure the file may be intact, so it stays under its name for a later
    // attempt, and `kept` remains empty.
    if (!PFIsPassingReadFailure(readError)) kept = PFMoveAsideUnreadableItem(path, readError);
    PFSetError(error, statusError(kLSKKeychainIOStatus, readError, kept));
    return std::nullopt;
  }
  auto value = PFPropertyList::propertyListWithData(*bytes);
  // The raw file bytes can hold a private key or password, so they are cleared once parsed, before
  // any of the returns below.
  std::fill(bytes->begin(), bytes->end(), 0);
  if (!value || !value->isDictionary()) {
    keychainLogger().error("Keychain item %{public}@ cannot be read back", PFLastPathComponent(path));
    // A list that parses but is not a dictionary brings no parse error of its own, so EINVAL
    // stands in as the reason.
    const PFErrorRef reason = value ? PFFileError(EINVAL, path) : value.error();
    // The bytes were read in full here, so the content itself is at fault and trying again would
    // not help; the file is moved aside without asking whether the failure is passing.
    auto kept = PFMoveAsideUnreadableItem(path, reason);
    PFSetError(error, statusError(kLSKKeychainDecodeStatus, reason, kept));
    return std::nullopt;
  }
  return std::move(*value.value().dictionaryValue());
}

// Runs before each write, so a folder that was removed in the meantime is made again. The mode is
// also set on a folder that already exists, which closes one that had been opened wider than 0700.
bool LSKKeychain::prepareDirectory(PFErrorRef* error) const {
  auto& files = PFFileManager::defaultManager();
  PFErrorRef ioError;
  bool isDirectory = false;
  if (!files.fileExistsAtPath(directory_, &isDirectory)) {
    const std::string parent = PFPathByDeletingLastPathComponent(directory_);
    if (!files.createDirectoryAtPath(parent, true, 0700, &ioError) ||
        !files.createDirectoryAtPath(directory_, true, 0700, &ioError))
      return PFSetError(error, statusError(kLSKKeychainIOStatus, ioError));
  } else if (!isDirectory) {
    // Something other than a folder occupies the path; it is reported and left alone.
    return PFSetError(error, statusError(kLSKKeychainIOStatus, PFFileError(ENOTDIR, directory_)));
  }
  ::chmod(directory_.c_str(), 0700);
  return true;
}

std::optional<PFData> LSKKeychain::encodeItem(const PFValue::Dictionary& item, PFErrorRef* error) {
  auto data = PFPropertyList::dataWithPropertyList(PFValue(item), PFPropertyListFormat::Binary);
  // The comma discards PFSetError's result, so what is returned is an empty optional.
  if (!data) return PFSetError(error, statusError(kLSKKeychainDecodeStatus, data.error())), std::nullopt;
  return std::move(data).value();
}

// Replaces whatever is at `path`. Callers that add an item must rule out an existing one first,
// under the same lock.
bool LSKKeychain::writeItem(const std::string& path, const PFValue::Dictionary& item, PFErrorRef* error) const {
  if (!prepareDirectory(error)) return false;
  auto encoded = encodeItem(item, error);
  if (!encoded) return false;
  PFData bytes = std::move(*encoded);
  PFErrorRef ioError;
  const bool written = PFFileManager::defaultManager().writeDataAtomically(bytes, path, 0600, &ioError, syncToDisk_);
  // The encoded form contains the item's secrets, so it is cleared after a failed write as well as
  // a successful one.
  std::fill(bytes.begin(), bytes.end(), 0);
  if (!written) {
    keychainLogger().error("Failed to write keychain item %{public}@: %{public}@", PFLastPathComponent(path),
                   PFVerboseDescription(ioError));
    return PFSetError(error, statusError(kLSKKeychainIOStatus, ioError));
  }
  return true;
}

// Nothing is reserved on disk: the ID stays unused only while the caller holds the lock up to the
// write. `taken` covers IDs already handed out in the same batch, whose files do not exist yet and
// so would not be noticed by the file check.
std::optional<PFData> LSKKeychain::newPersistentID(const std::set<PFData>& taken, PFErrorRef* error) const {
  // Repeated collisions end in the duplicate status instead of an endless loop.
  for (int attempt = 0; attempt < 4; ++attempt) {
    auto random = PFSecureRandomBytes(kPersistentIDLength);
    if (!random) {
      PFSetError(error, statusError(kLSKKeychainIOStatus, random.error()));
      return std::nullopt;
    }
    const PFData persistentID = random.value();
    // 2^-128, but never overwrite
    if (taken.count(persistentID) || PFFileManager::defaultManager().fileExistsAtPath(pathForPersistentID(persistentID)))
      continue;
    return persistentID;
  }
  PFSetError(error, statusError(kLSKKeychainDuplicateItemStatus));
  return std::nullopt;
}

// Holds the lock from choosing the ID until the file is written, so two adds cannot settle on the
// same name. The mutex is not recursive, so a caller must not already hold it.
std::optional<PFData> LSKKeychain::addItem(PFValue::Dictionary item, PFErrorRef* error) {
  item[kCreationDateKey] = PFDate::now();
  std::lock_guard lock(mutex_);
  auto persistentID = newPersistentID({}, error);
  if (!persistentID || !writeItem(pathForPersistentID(*persistentID), item, error)) return std::nullopt;
  return persistentID;
}

std::optional<std::vector<PFData>> LSKKeychain::addCertificatesToAccessGroup(
    const std::vector<LSKCertificateRef>& certificates, const std::string& accessGroup, PFErrorRef* error) {
  // A batch of one addition yields a list of one entry, so front() below is valid.
  auto kept = addCertificatesToKeychains({{this, certificates, accessGroup}}, error);
  if (!kept) return std::nullopt;
  return std::move(kept->front());
}

std::optional<std::vector<std::vector<PFData>>> LSKKeychain::addCertificatesToKeychains(
    const std::vector<CertificateAddition>& additions, PFErrorRef* error) {
  // Each keychain's lock once, in one order, so two batches never wait on each other.
  std::vector<LSKKeychain*> keychains;
  for (const auto& addition : additions) {
    PF_PARAMETER_ASSERT(addition.keychain);
    keychains.push_back(addition.keychain);
  }
  // Sorting by address gives the common lock order and brings repeats together, which std::unique
  // needs because it drops only neighbours. Additions for A, B and A become A, B; locking A twice
  // from one thread would be undefined for std::mutex.
  std::sort(keychains.begin(), keychains.end());
  keychains.erase(std::unique(keychains.begin(), keychains.end()), keychains.end());
  // Held until the function returns, so the chosen IDs stay free until their files are written, or
  // removed again after a failure.
  std::vector<std::unique_lock<std::mutex>> locks;
  for (LSKKeychain* keychain : keychains) {
    locks.emplace_back(keychain->mutex_);
    // The batch write below bypasses writeItem, so each folder is prepared here.
    if (!keychain->prepareDirectory(error)) return std::nullopt;
  }
  const PFDate now = PFDate::now();
  // Kept per keychain, since an ID only has to be unique within its own folder.
  std::map<LSKKeychain*, std::set<PFData>> taken;
  std::vector<std::vector<PFData>> persistentIDs;
  std::vector<std::pair<std::string, PFData>> files;
  // Every item is encoded before the first file is written, so a failure in this loop leaves
  // nothing on disk to undo.
  for (const auto& addition : additions) {
    LSKKeychain& keychain = *addition.keychain;
    // Each addition gets an entry even when it has no certificates, so results match additions by
    // index. The reference stays valid because the outer vector does not grow in the inner loop.
    auto& ids = persistentIDs.emplace_back();
    for (const auto& certificate : addition.certificates) {
      PF_PARAMETER_ASSERT(certificate);
      auto persistentID = keychain.newPersistentID(taken[&keychain], error);
      auto encoded = persistentID ? encodeItem({{kClassKey, kCertificateClass},
                                                {kAccessGroupKey, addition.accessGroup},
                                                {kCertificateKey, certificate->dataRepresentation()},
                                                {kCreationDateKey, now}},
                                               error)
                                  : std::nullopt;
      // Covers both failures: without an ID the encoding is skipped and `encoded` is empty too,
      // with the error already set by whichever step failed.
      if (!encoded) return std::nullopt;
      taken[&keychain].insert(*persistentID);
      ids.push_back(*persistentID);
      files.emplace_back(keychain.pathForPersistentID(*persistentID), std::move(*encoded));
    }
  }
  PFErrorRef ioError;
  // The batch waits for the disk when any of its keychains does.
  const bool syncToDisk = std::any_of(keychains.begin(), keychains.end(), [](const LSKKeychain* k) { return k->syncToDisk_; });
  if (!PFFileManager::defaultManager().writeDatasAtomically(files, 0600, &ioError, syncToDisk)) {
    keychainLogger().error("Failed to write %{public}@ keychain items: %{public}@", std::to_string(files.size()),
                           PFVerboseDescription(ioError));
    // A batch is whole: items it put in place before the failure go again.
    for (const auto& [path, data] : files) ::unlink(path.c_str());
    return PFSetError(error, statusError(kLSKKeychainIOStatus, ioError)), std::nullopt;
  }
  return persistentIDs;
}

// Certificate and key go into one item, so a single ID answers the identity, certificate and key
// lookups, and removing it takes both away together.
std::optional<PFData> LSKKeychain::addIdentityToAccessGroup(const LSKIdentity& identity,
                                                           const std::string& accessGroup, PFErrorRef* error) {
  WipedItem item{{{kClassKey, kIdentityClass},
                  {kAccessGroupKey, accessGroup},
                  {kCertificateKey, identity.certificate()->dataRepresentation()},
                  {kPrivateKeyKey, identity.privateKey()->dataRepresentation()}}};
  return addItem(item.item, error);
}

std::optional<PFData> LSKKeychain::addCertificateToAccessGroup(const LSKCertificate& certificate,
                                                              const std::string& accessGroup, PFErrorRef* error) {
  return addItem({{kClassKey, kCertificateClass},
                  {kAccessGroupKey, accessGroup},
                  {kCertificateKey, certificate.dataRepresentation()}},
                 error);
}

// An empty group is stored as an empty string, not left out.
std::optional<PFData> LSKKeychain::addPrivateKeyToAccessGroup(const LSKPrivateKey& privateKey,
                                                             const std::string& accessGroup, PFErrorRef* error) {
  WipedItem item{
      {{kClassKey, kKeyClass}, {kAccessGroupKey, accessGroup}, {kPrivateKeyKey, privateKey.dataRepresentation()}}};
  return addItem(item.item, error);
}

// Passes no error on, so a missing item and an unreadable one look the same to the caller, though
// readItem still logs the latter and may move it aside. The lock ends here; callers work on their
// own dictionary.
std::optional<PFValue::Dictionary> LSKKeychain::itemWithPersistentID(const PFData& persistentID) const {
  const std::string path = pathForPersistentID(persistentID);
  if (path.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  return readItem(path, nullptr);
}

LSKIdentityRef LSKKeychain::identityWithPersistentID(const PFData& persistentID) const {
  auto found = itemWithPersistentID(persistentID);
  if (!found || !isClass(*found, kIdentityClass)) return nullptr;
  // The item is moved first and the pointers taken afterwards, so they lead into the dictionary
  // that lives until return.
  WipedItem item{std::move(*found)};
  auto* certificateData = dataIn(item.item, kCertificateKey);
  auto* keyData = dataIn(item.item, kPrivateKeyKey);
  if (!certificateData || !keyData) return nullptr;
  // Certificate or key data that cannot be read comes through as null, and
  // identityWithCertificatePrivateKey answers null for that as it does for a pair that does not
  // match.
  return LSKIdentity::identityWithCertificatePrivateKey(LSKCertificate::certificateWithData(*certificateData),
                                                        LSKPrivateKey::privateKeyWithData(*keyData));
}

LSKIdentityRef LSKKeychain::identityWithPersistentIDOrError(const PFData& persistentID, PFErrorRef* error) const {
  const std::string path = pathForPersistentID(persistentID);
  if (path.empty()) return PFSetError(error, statusError(kLSKKeychainItemNotFoundStatus)), nullptr;
  // Held past the read until a useless item has been moved aside, so no other call on this
  // keychain can change the file in between.
  std::lock_guard lock(mutex_);
  PFErrorRef readError;
  auto found = readItem(path, &readError);
  // An unset readError means there was no file. The local variable makes this work even when the
  // caller passes no `error`.
  if (!found) return PFSetError(error, readError ? readError : statusError(kLSKKeychainItemNotFoundStatus)), nullptr;
  WipedItem item{std::move(*found)};
  LSKIdentityRef identity;
  if (isClass(item.item, kIdentityClass)) {
    auto* certificateData = dataIn(item.item, kCertificateKey);
    auto* keyData = dataIn(item.item, kPrivateKeyKey);
    if (certificateData && keyData)
      identity = LSKIdentity::identityWithCertificatePrivateKey(LSKCertificate::certificateWithData(*certificateData),
                                                                LSKPrivateKey::privateKeyWithData(*keyData));
  }
  if (identity) return identity;
  // Readable, but no identity (another kind of item, or values that make
  // none): kept aside like an item that cannot be read at all.
  keychainLogger().error("Keychain item %{public}@ holds no usable identity", PFLastPathComponent(path));
  const PFErrorRef reason = PFFileError(EINVAL, path);
  auto kept = PFMoveAsideUnreadableItem(path, reason);
  return PFSetError(error, statusError(kLSKKeychainDecodeStatus, reason, kept)), nullptr;
}

// Only the I/O status can be passing, and then the underlying error decides. A decode or not-found
// status, or no error at all, gives false.
bool LSKKeychainErrorIsPassing(const PFErrorRef& error) {
  if (!error || error->domain() != PFOSStatusErrorDomain || error->code() != kLSKKeychainIOStatus) return false;
  return PFIsPassingReadFailure(error->underlyingError());
}

LSKCertificateRef LSKKeychain::certificateWithPersistentID(const PFData& persistentID) const {
  auto found = itemWithPersistentID(persistentID);
  // An identity item holds its certificate under the same key as a certificate item, so both
  // classes are accepted.
  if (!found || !(isClass(*found, kCertificateClass) || isClass(*found, kIdentityClass))) return nullptr;
  WipedItem item{std::move(*found)};
  auto* certificateData = dataIn(item.item, kCertificateKey);
  return certificateData ? LSKCertificate::certificateWithData(*certificateData) : nullptr;
}

LSKPrivateKeyRef LSKKeychain::privateKeyWithPersistentID(const PFData& persistentID) const {
  auto found = itemWithPersistentID(persistentID);
  if (!found || !(isClass(*found, kKeyClass) || isClass(*found, kIdentityClass))) return nullptr;
  WipedItem item{std::move(*found)};
  auto* keyData = dataIn(item.item, kPrivateKeyKey);
  return keyData ? LSKPrivateKey::privateKeyWithData(*keyData) : nullptr;
}

std::optional<std::string> LSKKeychain::accessGroupOfItemWithPersistentID(const PFData& persistentID) const {
  auto found = itemWithPersistentID(persistentID);
  if (!found || isClass(*found, kGenericPasswordClass)) return std::nullopt;
  WipedItem item{std::move(*found)};
  auto* group = keychainString(item.item, kAccessGroupKey);
  // An item without a group string answers "", the same as one added to no group.
  return group ? *group : std::string();
}

// There is no index: every file with a matching name is read and decoded under the lock, so the
// cost grows with the whole folder and not with the group. A folder that cannot be listed gives an
// empty result.
std::vector<PFData> LSKKeychain::persistentIDsOfItemsInAccessGroup(const std::string& accessGroup) const {
  std::vector<PFData> result;
  std::lock_guard lock(mutex_);
  auto names = PFFileManager::defaultManager().contentsOfDirectoryAtPath(directory_);
  if (!names) return result;
  constexpr std::string_view suffix = ".item";
  for (const std::string& name : *names) {
    // Only files named by a persistent ID; generic passwords have their own prefix.
    if (name.size() != 2 * kPersistentIDLength + suffix.size() || !name.ends_with(suffix)) continue;
    auto persistentID = PFHexDecode(std::string_view(name).substr(0, 2 * kPersistentIDLength));
    if (!persistentID || persistentID->size() != kPersistentIDLength) continue;
    auto found = readItem(PFPathByAppendingComponent(directory_, name), nullptr);
    if (!found || isClass(*found, kGenericPasswordClass)) continue;
    WipedItem item{std::move(*found)};
    auto* group = keychainString(item.item, kAccessGroupKey);
    if (group && *group == accessGroup) result.push_back(std::move(*persistentID));
  }
  // Directory listings come in no dependable order, so sorting is what makes the result
  // repeatable.
  std::sort(result.begin(), result.end());
  return result;
}

// Takes no lock itself, because removeItemWithPersistentID does and the mutex cannot be taken
// twice.
void LSKKeychain::discardItemWithPersistentID(const PFData& persistentID) {
  PFErrorRef error;
  if (!removeItemWithPersistentID(persistentID, &error))
    keychainLogger().error("Unused keychain item %{public}@ stays: %{public}@", PFHexEncode(persistentID),
                           PFVerboseDescription(error));
}

bool LSKKeychain::removeItemWithPersistentID(const PFData& persistentID, PFErrorRef* error) {
  const std::string path = pathForPersistentID(persistentID);
  if (path.empty()) return PFSetError(error, statusError(kLSKKeychainItemNotFoundStatus));
  std::lock_guard lock(mutex_);
  auto& files = PFFileManager::defaultManager();
  // Checked ahead of the removal so that a missing item gets its own status and not a general I/O
  // error.
  if (!files.fileExistsAtPath(path)) return PFSetError(error, statusError(kLSKKeychainItemNotFoundStatus));
  PFErrorRef ioError;
  if (!files.removeItemAtPath(path, &ioError)) return PFSetError(error, statusError(kLSKKeychainIOStatus, ioError));
  return true;
}

bool LSKKeychain::addGenericPassword(const std::string& service, const std::string& account, const PFData& secret,
                                     PFErrorRef* error) {
  const std::string path = pathForGenericPassword(service, account);
  std::lock_guard lock(mutex_);
  // writeItem would replace an existing password without notice, so this check and the write share
  // one lock.
  if (PFFileManager::defaultManager().fileExistsAtPath(path))
    return PFSetError(error, statusError(kLSKKeychainDuplicateItemStatus));
  WipedItem item{{{kClassKey, kGenericPasswordClass},
                  {kServiceKey, service},
                  {kAccountKey, account},
                  {kSecretKey, secret},
                  {kCreationDateKey, PFDate::now()}}};
  return writeItem(path, item.item, error);
}

std::optional<PFData> LSKKeychain::genericPasswordForServiceAccount(const std::string& service,
                                                                    const std::string& account,
                                                                    PFErrorRef* error) const {
  const std::string path = pathForGenericPassword(service, account);
  std::lock_guard lock(mutex_);
  // For a missing item readItem leaves `error` untouched, which is how callers tell "no such
  // password" from a failed read.
  auto found = readItem(path, error);
  if (!found) return std::nullopt;
  WipedItem item{std::move(*found)};
  auto* storedService = keychainString(item.item, kServiceKey);
  auto* storedAccount = keychainString(item.item, kAccountKey);
  auto* secret = dataIn(item.item, kSecretKey);
  // The file name is only a hash, so the stored service and account are compared with those asked
  // for. A mismatch is reported as a decode failure, and the file stays where it is.
  if (!isClass(item.item, kGenericPasswordClass) || !storedService || *storedService != service || !storedAccount ||
      *storedAccount != account || !secret) {
    PFSetError(error, statusError(kLSKKeychainDecodeStatus));
    return std::nullopt;
  }
  // The secret is copied into the result before `item` is destroyed and wiped.
  return *secret;
}

// Reads the item, replaces only its secret and writes it back, so the creation date and other
// entries survive. The lock spans all three steps, so updates through this keychain cannot
// overwrite each other halfway.
bool LSKKeychain::updateGenericPassword(const std::string& service, const std::string& account, const PFData& secret,
                                        PFErrorRef* error) {
  const std::string path = pathForGenericPassword(service, account);
  std::lock_guard lock(mutex_);
  PFErrorRef readError;
  auto found = readItem(path, &readError);
  if (!found) return PFSetError(error, readError ? readError : statusError(kLSKKeychainItemNotFoundStatus));
  WipedItem item{std::move(*found)};
  item.item[kSecretKey] = secret;
  return writeItem(path, item.item, error);
}

// Finds the file by the hashed name alone and does not decode it, so even an item with damaged
// content can be removed.
bool LSKKeychain::removeGenericPassword(const std::string& service, const std::string& account, PFErrorRef* error) {
  const std::string path = pathForGenericPassword(service, account);
  std::lock_guard lock(mutex_);
  auto& files = PFFileManager::defaultManager();
  if (!files.fileExistsAtPath(path)) return PFSetError(error, statusError(kLSKKeychainItemNotFoundStatus));
  PFErrorRef ioError;
  if (!files.removeItemAtPath(path, &ioError)) return PFSetError(error, statusError(kLSKKeychainIOStatus, ioError));
  return true;
}

// Shows the folder only, nothing of the items.
std::string LSKKeychain::description() const { return PFFormat("<%@: %p; %@>", className(), this, directory_); }
