#pragma once
// The accounts a relay broker serves: each relay address with the
// certificates (DER) its devices authenticate with. An account is known by
// certificate only: a connection's account is the one whose certificate it
// presented, whatever it claims.
//
// The program reads the table from a binary or XML property list, a
// dictionary from address to an array of certificate data; an entry that is
// not exactly that, or an address that is not a relay address, fails the
// whole file (nothing half-loaded).

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"

class LSKRelayonBrokerAccountTable : public PFObject {
 public:
  LSKRelayonBrokerAccountTable() = default;

  static std::shared_ptr<LSKRelayonBrokerAccountTable> tableWithContentsOfFile(const std::string& path,
                                                                               PFErrorRef* error);

  // Adds a device certificate to the account (made when missing). False when
  // the certificate already belongs to another account: one certificate
  // names one account.
  bool addCertificateForAddress(const LSKCertificateRef& certificate, const std::string& address);
  void removeAccount(const std::string& address);

  bool hasAccount(const std::string& address) const { return certificatesByAddress_.count(address) > 0; }
  // The account of a certificate's SHA-256 fingerprint (lower-case hex).
  std::optional<std::string> addressForCertificateFingerprint(const std::string& fingerprint) const;
  // Every account's certificates: the ones the broker's TLS side trusts.
  std::vector<LSKCertificateRef> allCertificates() const;
  std::vector<std::string> addresses() const;

 private:
  std::map<std::string, std::vector<LSKCertificateRef>> certificatesByAddress_;
  std::map<std::string, std::string> addressByFingerprint_;
};
