/*
 * Converts a served file's description between three forms: keyed archive, dictionary and object.
 * Both readers fill the same four fields, but only the dictionary reader refuses input without a
 * URL; the archive reader leaves the URL unset. Equality and hashing work on the URL's text, so
 * they agree on which resources are the same.
 */
#include "platform/lessonarykit/resources/LSKResource.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/requests/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKResource, PFObject);

// The keys must stay the same as those in encodeWithCoder, or archived values are no longer found.
LSKResource::LSKResource(PFCoder& coder)
    : URL_(coder.decodeURLForKey("URL")),
      fileName_(coder.decodeStringForKey("fileName")),
      fileSize_(lsk_coding::decodeInteger(coder, "fileSize")),
      contentType_(coder.decodeStringForKey("contentType")) {}

void LSKResource::encodeWithCoder(PFCoder& coder) const {
  if (URL_) coder.encodeValue(*URL_, "URL");
  lsk_coding::encodeString(coder, fileName_, "fileName");
  lsk_coding::encodeInteger(coder, fileSize_, "fileSize");
  lsk_coding::encodeString(coder, contentType_, "contentType");
}

std::shared_ptr<LSKResource> LSKResource::initWithDictionary(const PFValue::Dictionary& dictionary) {
  // An absent key reads as a null value, so it takes the same path as an entry of the wrong kind:
  // the field keeps its default.
  auto entry = [&](const char* key) -> const PFValue& {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? PFValue::null() : it->second;
  };
  std::optional<PFURL> url;
  if (auto* text = entry(LSKResourceURLKey).stringValue())
    url = PFURL::URLWithString(*text);
  else if (auto* value = entry(LSKResourceURLKey).urlValue())
    url = *value;
  if (!url) return nullptr;

  auto resource = std::make_shared<LSKResource>(std::move(*url));
  if (auto* name = entry(LSKResourceFileNameKey).stringValue()) resource->fileName_ = *name;
  // Zero is accepted; -1 or a value that is no integer leaves the size at 0 without rejecting the
  // resource.
  if (auto size = entry(LSKResourceFileSizeKey).integerValue(); size && *size >= 0) resource->fileSize_ = *size;
  if (auto* type = entry(LSKResourceContentTypeKey).stringValue()) resource->contentType_ = *type;
  return resource;
}

PFValue::Dictionary LSKResource::dictionaryRepresentation() const {
  PFValue::Dictionary dictionary;
  if (URL_) dictionary[LSKResourceURLKey] = URL_->absoluteString();
  if (fileName_) dictionary[LSKResourceFileNameKey] = *fileName_;
  // The size has no unset state, so 0 is written too.
  dictionary[LSKResourceFileSizeKey] = fileSize_;
  if (contentType_) dictionary[LSKResourceContentTypeKey] = *contentType_;
  return dictionary;
}

bool LSKResource::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* o = dynamic_cast<const LSKResource*>(&other);
  if (!o) return false;
  // Presence is compared first, so the other URL is read only when both exist; two missing URLs
  // count as equal.
  const bool sameURL =
      URL_.has_value() == o->URL_.has_value() && (!URL_ || URL_->absoluteString() == o->URL_->absoluteString());
  return sameURL && o->fileName_ == fileName_ && o->fileSize_ == fileSize_ && o->contentType_ == contentType_;
}

// File name and type are left out: resources that differ only there share a hash, and isEqual
// tells them apart. Equal resources still hash alike.
std::size_t LSKResource::hash() const {
  std::size_t h = URL_ ? std::hash<std::string>()(URL_->absoluteString()) : 0;
  return h ^ (std::hash<std::int64_t>()(fileSize_) * 31);
}

std::string LSKResource::description() const {
  return PFFormat("<%@: %@ \"%@\" %lld bytes>", className(), URL_ ? URL_->absoluteString() : std::string("(none)"),
                  fileName_.value_or(""), static_cast<long long>(fileSize_));
}
