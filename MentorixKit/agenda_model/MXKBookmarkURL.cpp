/*
 * Wraps bookmark data as bytes that can be stored, compared and later resolved to a URL. Creation
 * and resolution both go through the file system of MXK::P(), so that must be available before
 * either is called. Everything else works on the stored bytes alone and does not tell whether they
 * still resolve.
 */
#include "MentorixKit/agenda_model/MXKBookmarkURL.h"

#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFCrypto.h"

PF_REGISTER_CLASS(MXKBookmarkURL, PFObject);

namespace {
// The two keys differ only in case, "Data" for the dictionary and "data" for the archive, and must
// not be swapped.
constexpr const char* kDictionaryData = "Data";
constexpr const char* kArchiveData = "data";
}  // namespace

// Absent data decodes to an empty value, the same content that emptyURL holds.
MXKBookmarkURL::MXKBookmarkURL(PFCoder& coder) : data_(coder.decodeDataForKey(kArchiveData).value_or(PFData{})) {}

std::shared_ptr<MXKBookmarkURL> MXKBookmarkURL::initWithURL(const PFURL& url, PFErrorRef* error) {
  return initWithURLOptionsIncludingResourceValuesForKeys(url, MXKBookmarkCreationMinimalBookmark, std::nullopt, error);
}

std::shared_ptr<MXKBookmarkURL> MXKBookmarkURL::initWithURLOptionsIncludingResourceValuesForKeys(
    const PFURL& url, unsigned options, const std::optional<std::vector<std::string>>& keys, PFErrorRef* error) {
  auto data = MXK::P()->fileSystem()->bookmarkDataForURLOptionsIncludingResourceValuesForKeys(url, options, keys, error);
  // Failure gives null; the error pointer was handed straight to the file system, and nothing is
  // added to it here.
  if (!data) return nullptr;
  return std::make_shared<MXKBookmarkURL>(std::move(*data));
}

std::shared_ptr<MXKBookmarkURL> MXKBookmarkURL::emptyURL() { return std::make_shared<MXKBookmarkURL>(PFData{}); }

std::shared_ptr<MXKBookmarkURL> MXKBookmarkURL::initWithDictionary(const PFValue::Dictionary& dictionary) {
  auto it = dictionary.find(kDictionaryData);
  // The type test comes before the dereference below; data of zero length is accepted.
  if (it == dictionary.end() || !it->second.isData()) return nullptr;
  return std::make_shared<MXKBookmarkURL>(*it->second.dataValue());
}

PFValue::Dictionary MXKBookmarkURL::dictionaryValue() const { return {{kDictionaryData, data_}}; }

std::optional<PFURL> MXKBookmarkURL::URLWithIsStale(bool* isStale, PFErrorRef* error) const {
  // Resolution sits in a non-virtual helper so that a subclass overriding this method can still
  // call the base behaviour.
  return resolveStoredData(isStale, error);
}

std::optional<PFURL> MXKBookmarkURL::resolveStoredData(bool* isStale, PFErrorRef* error) const {
  return MXK::P()->fileSystem()->URLFromBookmarkDataOptionsIsStale(
      data_, MXKBookmarkResolutionWithoutUI | MXKBookmarkResolutionWithoutImplicitStartAccessing, isStale, error);
}

void MXKBookmarkURL::encodeWithCoder(PFCoder& coder) const { coder.encodeValue(data_, kArchiveData); }

bool MXKBookmarkURL::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The class must match exactly, so a subclass object with the same bytes is not equal.
  if (other.className() != className()) return false;
  auto* bookmark = dynamic_cast<const MXKBookmarkURL*>(&other);
  return bookmark && bookmark->data_ == data_;
}

std::size_t MXKBookmarkURL::hash() const { return PFValue(data_).hash(); }

std::string MXKBookmarkURL::description() const { return "<" + className() + ": <" + PFHexEncode(data_) + ">>"; }
