/*
 * Turns a certificate answer into its dictionary form and back. resultWithDictionary() ends in one
 * of the two factories or in null, so callers must keep two cases apart: null means the dictionary
 * could not be read, while an invalid result is a readable refusal.
 */
#include "platform/lessonarykit/requests/LSKCertificatesRequestResult.h"

#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/relay/LSKPrimitiveBackedCertificateConduit.h"

namespace {
constexpr const char* kInvalidKey = "invalidRequest";
// Inclusive: a list of 64 entries is read, one of 65 gives null before any entry is copied.
constexpr std::size_t kMaximumCertificates = 64;
}  // namespace

std::shared_ptr<LSKCertificatesRequestResult> LSKCertificatesRequestResult::invalidResult() {
  return std::make_shared<LSKCertificatesRequestResult>(false, std::vector<PFData>{});
}

std::shared_ptr<LSKCertificatesRequestResult> LSKCertificatesRequestResult::resultWithCertificateDataCollection(
    std::vector<PFData> datas) {
  return std::make_shared<LSKCertificatesRequestResult>(true, std::move(datas));
}

std::shared_ptr<LSKCertificatesRequestResult> LSKCertificatesRequestResult::resultWithDictionary(
    const PFValue::Dictionary& dictionary) {
  auto invalid = dictionary.find(kInvalidKey);
  // The refusal key is looked at first and decides alone: with true, certificates beside it are
  // ignored; with another value the answer is null, even if a good list is there.
  if (invalid != dictionary.end()) return invalid->second.boolValue() == true ? invalidResult() : nullptr;
  auto it = dictionary.find(LSKCertificateConduitCertificatesKey);
  const PFValue::Array* list = it == dictionary.end() ? nullptr : it->second.arrayValue();
  if (!list || list->size() > kMaximumCertificates) return nullptr;
  std::vector<PFData> datas;
  for (const PFValue& item : *list) {
    const PFData* data = item.dataValue();
    // One entry that is not data rejects the whole list, so callers never get a partial one. An
    // empty list passes and gives a valid result without certificates.
    if (!data) return nullptr;
    datas.push_back(*data);
  }
  return resultWithCertificateDataCollection(std::move(datas));
}

PFValue::Dictionary LSKCertificatesRequestResult::dictionaryValue() const {
  if (!valid_) return {{kInvalidKey, true}};
  PFValue::Array list;
  for (const PFData& data : datas_) list.emplace_back(data);
  return {{LSKCertificateConduitCertificatesKey, std::move(list)}};
}

std::string LSKCertificatesRequestResult::description() const {
  return PFFormat("<%@: %p { valid = %@, certificates = %ld }>", className(), static_cast<const void*>(this),
                  valid_ ? "YES" : "NO", static_cast<long>(datas_.size()));
}
