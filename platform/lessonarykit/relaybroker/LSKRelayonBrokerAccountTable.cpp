/*
 * Reads the broker's accounts from a property list and answers which account a certificate belongs
 * to. Two maps hold the same facts from both sides, address to certificates and fingerprint to
 * address, so adding and removing must change them together. The file reader fills a fresh table
 * through the public add call and hands it out only after the last entry has passed; a failure on
 * the way returns null and drops the partial table. Lookups and lists are copies, so a result does
 * not follow later changes to the table.
 */
#include "platform/lessonarykit/relaybroker/LSKRelayonBrokerAccountTable.h"

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/lessonarykit/relay/LSKConcreteRelayonAddressTranslator.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/relay/LSKRelayonWireMessage.h"

namespace {
constexpr std::size_t kMaximumTableBytes = 16u << 20;

PFErrorRef tableError(const std::string& path, const std::string& why) {
  return LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter, {{kLSKInvalidParameterErrorKey, "accounts"},
                                                               {PFFilePathErrorKey, path},
                                                               {PFLocalizedFailureReasonErrorKey, why}});
}
}  // namespace

std::shared_ptr<LSKRelayonBrokerAccountTable> LSKRelayonBrokerAccountTable::tableWithContentsOfFile(
    const std::string& path, PFErrorRef* error) {
  auto bytes = PFFileManager::defaultManager().contentsAtPath(path, kMaximumTableBytes, error);
  if (!bytes) return nullptr;
  PFPropertyListLimits limits;
  limits.maxBytes = kMaximumTableBytes;
  limits.maxDepth = 4;
  auto parsed = PFPropertyList::propertyListWithData(*bytes, nullptr, limits);
  if (!parsed) return PFSetError(error, parsed.error()), nullptr;
  const PFValue::Dictionary* entries = parsed.value().dictionaryValue();
  if (!entries) return PFSetError(error, tableError(path, "The file holds no dictionary.")), nullptr;

  auto table = std::make_shared<LSKRelayonBrokerAccountTable>();
  LSKConcreteRelayonAddressTranslator translator;
  for (const auto& [key, value] : *entries) {
    // Accounts may be written as Vorel IDs or as relay addresses.
    std::string address = key;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Two spellings of one account can end at the same address, and their certificates then add
    // up.
    if (address.rfind(LSKRelayonVorelIDAddressPrefix, 0) != 0) {
      auto translated = translator.destinationAddressForVorelID(key);
      if (!translated) return PFSetError(error, tableError(path, "An account name is not valid.")), nullptr;
      address = *translated;
    }
    if (!LSKRelayonWireMessage::isValidAddress(address))
      return PFSetError(error, tableError(path, "An account name is not valid.")), nullptr;
    const PFValue::Array* list = value.arrayValue();
    if (!list || list->empty())
      return PFSetError(error, tableError(path, "An account has no list of certificates.")), nullptr;
    for (const PFValue& item : *list) {
      const PFData* der = item.dataValue();
      PFErrorRef certificateError;
      auto certificate = der ? LSKCertificate::certificateWithData(*der, &certificateError) : nullptr;
      if (!certificate) return PFSetError(error, tableError(path, "A certificate is not valid.")), nullptr;
      // Certificate and address were both checked above, so false here means that another account
      // holds the certificate. The same certificate twice under one account passes.
      if (!table->addCertificateForAddress(certificate, address))
        return PFSetError(error, tableError(path, "A certificate belongs to two accounts.")), nullptr;
    }
  }
  return table;
}

bool LSKRelayonBrokerAccountTable::addCertificateForAddress(const LSKCertificateRef& certificate,
                                                            const std::string& address) {
  if (!certificate || !LSKRelayonWireMessage::isValidAddress(address)) return false;
  auto owner = addressByFingerprint_.find(certificate->fingerprint());
  // A repeat for the same account counts as success but is not stored again, which keeps the lists
  // free of duplicates.
  if (owner != addressByFingerprint_.end()) return owner->second == address;
  addressByFingerprint_[certificate->fingerprint()] = address;
  certificatesByAddress_[address].push_back(certificate);
  return true;
}

void LSKRelayonBrokerAccountTable::removeAccount(const std::string& address) {
  auto it = certificatesByAddress_.find(address);
  if (it == certificatesByAddress_.end()) return;
  // The fingerprints go first, since they are read from the list that the next line destroys; one
  // left behind would still lead to the removed account.
  for (const auto& certificate : it->second) addressByFingerprint_.erase(certificate->fingerprint());
  certificatesByAddress_.erase(it);
}

std::optional<std::string> LSKRelayonBrokerAccountTable::addressForCertificateFingerprint(
    const std::string& fingerprint) const {
  auto it = addressByFingerprint_.find(fingerprint);
  if (it == addressByFingerprint_.end()) return std::nullopt;
  return it->second;
}

std::vector<LSKCertificateRef> LSKRelayonBrokerAccountTable::allCertificates() const {
  std::vector<LSKCertificateRef> all;
  for (const auto& [address, certificates] : certificatesByAddress_)
    all.insert(all.end(), certificates.begin(), certificates.end());
  return all;
}

// An address enters the map only together with a certificate, so an account listed here has at
// least one.
std::vector<std::string> LSKRelayonBrokerAccountTable::addresses() const {
  std::vector<std::string> all;
  for (const auto& [address, certificates] : certificatesByAddress_) all.push_back(address);
  return all;
}
