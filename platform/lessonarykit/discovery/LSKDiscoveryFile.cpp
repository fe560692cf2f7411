#include "platform/lessonarykit/discovery/LSKDiscoveryFile.h"

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFJSON.h"
#include "platform/lessonarykit/discovery/LSKServiceNames.h"
#include "platform/lessonarykit/discovery/LSKTXTRecord.h"

namespace {

constexpr long kFileReadCorruptError = 259;

bool refuse(PFErrorRef* error, const std::string& reason) {
  return PFSetError(error, PFError::errorWithDomain(
                               PFCocoaErrorDomain, kFileReadCorruptError,
                               {{PFLocalizedDescriptionKey, "The discovery file is not in the right format."},
                                {PFLocalizedFailureReasonErrorKey, reason}}));
}

const std::string* stringAt(const PFValue::Dictionary& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? nullptr : it->second.stringValue();
}

}  // namespace

std::optional<PFData> LSKDiscoveryFileRecord::encode(PFErrorRef* error) const {
  PFValue::Array addresses;
  for (const auto& a : resolved.addresses) addresses.emplace_back(a);
  const PFValue document(PFValue::Dictionary{
      {"version", PFValue(1)},
      {"type", PFValue(service.type)},
      {"domain", PFValue(LSKServiceIdentity::normalizedDomain(service.domain))},
      {"name", PFValue(service.name)},
      {"hostName", PFValue(resolved.hostName)},
      {"addresses", PFValue(std::move(addresses))},
      {"port", PFValue(static_cast<std::int64_t>(resolved.port))},
      {"txt", PFValue(PFBase64Encode(resolved.TXTRecordData))},
  });
  return PFJSON::serializeData(document, PFJSONWritingSortedKeys, error);
}

std::optional<LSKDiscoveryFileRecord> LSKDiscoveryFileRecord::decode(const PFData& bytes, PFErrorRef* error) {
  if (bytes.size() > kMaximumFileSize) return refuse(error, "The file is too large."), std::nullopt;
  PFErrorRef parseError;
  auto document = PFJSON::parse(bytes, 0, &parseError);
  if (!document) return refuse(error, "The file is not JSON."), std::nullopt;
  const auto* d = document->dictionaryValue();
  if (!d) return refuse(error, "The file is not a JSON object."), std::nullopt;

  auto version = d->find("version");
  if (version == d->end() || !version->second.isInteger() || *version->second.integerValue() != 1)
    return refuse(error, "The file has no version or one this program does not read."), std::nullopt;

  LSKDiscoveryFileRecord record;
  const auto* type = stringAt(*d, "type");
  const auto* domain = stringAt(*d, "domain");
  const auto* name = stringAt(*d, "name");
  const auto* hostName = stringAt(*d, "hostName");
  if (!type || !lsk_isValidServiceType(*type)) return refuse(error, "The service type is missing or invalid."), std::nullopt;
  if (!domain || domain->empty() || domain->size() > 255)
    return refuse(error, "The domain is missing or invalid."), std::nullopt;
  if (!name || !lsk_isValidServiceName(*name)) return refuse(error, "The service name is missing or invalid."), std::nullopt;
  if (!hostName || hostName->size() > 255) return refuse(error, "The host name is missing or invalid."), std::nullopt;
  record.service = {*name, *type, LSKServiceIdentity::normalizedDomain(*domain)};
  record.resolved.hostName = *hostName;

  auto port = d->find("port");
  if (port == d->end() || !port->second.isInteger() || *port->second.integerValue() < 0 ||
      *port->second.integerValue() > 65535)
    return refuse(error, "The port is missing or out of range."), std::nullopt;
  record.resolved.port = static_cast<std::uint16_t>(*port->second.integerValue());

  auto addresses = d->find("addresses");
  const auto* list = addresses == d->end() ? nullptr : addresses->second.arrayValue();
  if (!list || list->size() > kMaximumAddresses) return refuse(error, "The addresses are missing or too many."), std::nullopt;
  for (const auto& entry : *list) {
    const auto* address = entry.stringValue();
    if (!address || !lsk_isNumericAddress(*address)) return refuse(error, "An address is not numeric."), std::nullopt;
    record.resolved.addresses.push_back(*address);
  }

  const auto* txt = stringAt(*d, "txt");
  if (!txt) return refuse(error, "The TXT record is missing."), std::nullopt;
  auto txtData = PFBase64Decode(*txt);
  if (!txtData || !LSKTXTRecord::dictionaryFromData(*txtData))
    return refuse(error, "The TXT record is not readable."), std::nullopt;
  record.resolved.TXTRecordData = std::move(*txtData);
  return record;
}
