#pragma once
// The keychain: identities, certificates, private keys and generic-password
// items kept in one folder, one file per item (folder mode 0700, files 0600,
// written atomically).
//
// Identities, certificates and keys are added to an access group and get a
// persistent ID back: 16 random bytes that name the item from then on. Every
// add makes a new item, so two holders of the same certificate each own
// their own item. Looking up an ID that names nothing (or the wrong kind of
// item) answers nothing; it is not an error. An identity's ID also answers
// the certificate and key lookups.
//
// Generic-password items are named by service and account and hold secret
// data. Their calls report the status codes callers compare (duplicate item,
// item not found) as errors of PFOSStatusErrorDomain.
//
// Secrets (private keys, password data) are never logged and never part of
// a description. Safe from any thread.

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"

inline constexpr long kLSKKeychainDuplicateItemStatus = -25299;
inline constexpr long kLSKKeychainItemNotFoundStatus = -25300;
inline constexpr long kLSKKeychainIOStatus = -36;          // the underlying error is in the user info
inline constexpr long kLSKKeychainDecodeStatus = -26275;   // an item file that cannot be read back
// In the user info of a failed read of a damaged item: where it was moved
// aside and kept (absent when it could not be moved).
inline constexpr const char* LSKKeychainKeptItemPathKey = "LSKKeychainKeptItemPath";

class LSKKeychain : public PFObject {
 public:
  // A keychain that does not `syncToDisk` keeps each write whole across a
  // killed process but waits for no disk (a simulated device's, which is a
  // test's fixture: 250 of them enrolling at once would wait on 250 syncs).
  explicit LSKKeychain(std::string directory, bool syncToDisk = true);

  const std::string& directory() const { return directory_; }

  // Made in memory; not in the keychain until added.
  LSKIdentityRef makeIdentityWithConfiguration(const LSKIdentityConfiguration& configuration,
                                               PFErrorRef* error = nullptr) const;
  // Nothing, and LSK error 11, for data that is not one DER certificate.
  LSKCertificateRef makeCertificateWithData(const PFData& data, PFErrorRef* error = nullptr) const;

  // The new item's persistent ID, or nothing with the error.
  std::optional<PFData> addIdentityToAccessGroup(const LSKIdentity& identity, const std::string& accessGroup,
                                                 PFErrorRef* error = nullptr);
  std::optional<PFData> addCertificateToAccessGroup(const LSKCertificate& certificate, const std::string& accessGroup,
                                                    PFErrorRef* error = nullptr);
  // Certificates added together, their items written with one wait for the
  // disk; their persistent IDs in the same order, or nothing (and no item
  // of them kept) with the error.
  std::optional<std::vector<PFData>> addCertificatesToAccessGroup(const std::vector<LSKCertificateRef>& certificates,
                                                                  const std::string& accessGroup,
                                                                  PFErrorRef* error = nullptr);
  // Certificates added to several keychains (each of its own folder) as one
  // batch, as addCertificatesToAccessGroup does for one: every item written,
  // then all synced at once. Each addition's persistent IDs in its order, or
  // nothing (and no item of the batch kept) with the error.
  struct CertificateAddition {
    LSKKeychain* keychain = nullptr;  // held by the caller
    std::vector<LSKCertificateRef> certificates;
    std::string accessGroup;
  };
  static std::optional<std::vector<std::vector<PFData>>> addCertificatesToKeychains(
      const std::vector<CertificateAddition>& additions, PFErrorRef* error = nullptr);
  // An empty access group puts the key in no group.
  std::optional<PFData> addPrivateKeyToAccessGroup(const LSKPrivateKey& privateKey, const std::string& accessGroup,
                                                   PFErrorRef* error = nullptr);

  LSKIdentityRef identityWithPersistentID(const PFData& persistentID) const;
  // The identity, for a holder that depends on it and must know why there
  // is none: kLSKKeychainItemNotFoundStatus when there is no item;
  // kLSKKeychainIOStatus when it cannot be read (a passing failure, see
  // LSKKeychainErrorIsPassing, leaves it where it is); kLSKKeychainDecodeStatus
  // when it is no usable identity (it cannot be read back, is of another
  // kind, or its certificate and key make none). A damaged item is moved
  // aside and kept, its new path under LSKKeychainKeptItemPathKey.
  LSKIdentityRef identityWithPersistentIDOrError(const PFData& persistentID, PFErrorRef* error) const;
  LSKCertificateRef certificateWithPersistentID(const PFData& persistentID) const;
  LSKPrivateKeyRef privateKeyWithPersistentID(const PFData& persistentID) const;
  // The access group the item was added to ("" for none); nothing when there is no such item.
  std::optional<std::string> accessGroupOfItemWithPersistentID(const PFData& persistentID) const;
  // The persistent IDs of the identities, certificates and keys added to an
  // access group, in byte order of the IDs; an item that cannot be read is
  // left out (and logged).
  std::vector<PFData> persistentIDsOfItemsInAccessGroup(const std::string& accessGroup) const;
  // Fails with kLSKKeychainItemNotFoundStatus when there is no such item.
  [[nodiscard]] bool removeItemWithPersistentID(const PFData& persistentID, PFErrorRef* error = nullptr);
  // Removes an item nothing uses any more. A failure is logged, not answered:
  // the item stays, unused, and the caller goes on as if it were gone.
  void discardItemWithPersistentID(const PFData& persistentID);

  // Fails with kLSKKeychainDuplicateItemStatus when the item exists.
  [[nodiscard]] bool addGenericPassword(const std::string& service, const std::string& account, const PFData& secret,
                          PFErrorRef* error = nullptr);
  // The secret; nothing without an error when there is no such item.
  std::optional<PFData> genericPasswordForServiceAccount(const std::string& service, const std::string& account,
                                                         PFErrorRef* error = nullptr) const;
  // Fails with kLSKKeychainItemNotFoundStatus when there is no such item.
  [[nodiscard]] bool updateGenericPassword(const std::string& service, const std::string& account, const PFData& secret,
                             PFErrorRef* error = nullptr);
  [[nodiscard]] bool removeGenericPassword(const std::string& service, const std::string& account, PFErrorRef* error = nullptr);

  std::string description() const override;

 private:
  std::optional<PFValue::Dictionary> readItem(const std::string& path, PFErrorRef* error) const;
  [[nodiscard]] bool prepareDirectory(PFErrorRef* error) const;
  static std::optional<PFData> encodeItem(const PFValue::Dictionary& item, PFErrorRef* error);
  [[nodiscard]] bool writeItem(const std::string& path, const PFValue::Dictionary& item, PFErrorRef* error) const;
  // A persistent ID that names no item and none of `taken`.
  std::optional<PFData> newPersistentID(const std::set<PFData>& taken, PFErrorRef* error) const;
  std::optional<PFData> addItem(PFValue::Dictionary item, PFErrorRef* error);
  std::optional<PFValue::Dictionary> itemWithPersistentID(const PFData& persistentID) const;
  std::string pathForPersistentID(const PFData& persistentID) const;
  std::string pathForGenericPassword(const std::string& service, const std::string& account) const;

  std::string directory_;
  bool syncToDisk_ = true;
  mutable std::mutex mutex_;
};

using LSKKeychainRef = std::shared_ptr<LSKKeychain>;

// Whether a failed read says nothing about the item (out of descriptors or
// memory, an I/O error): the item is then kept as it is, and nothing that
// depends on it may be replaced.
bool LSKKeychainErrorIsPassing(const PFErrorRef& error);
