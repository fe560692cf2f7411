#pragma once
// A file a device offers for download: where it is served, its file name,
// its size in bytes and its type. Its dictionary form is what travels inside
// a shared link's details.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFValue.h"

// Keys of the dictionary form.
inline constexpr const char* LSKResourceURLKey = "URL";
inline constexpr const char* LSKResourceFileNameKey = "fileName";
inline constexpr const char* LSKResourceFileSizeKey = "fileSize";
inline constexpr const char* LSKResourceContentTypeKey = "contentType";

class LSKResource : public PFObject {
 public:
  LSKResource() = default;
  explicit LSKResource(PFURL URL) : URL_(std::move(URL)) {}
  explicit LSKResource(PFCoder& coder);

  // initWithDictionary: nothing unless the dictionary has a URL (text with a
  // scheme) under LSKResourceURLKey; the other entries are taken when they
  // are of their kind (a file size must not be negative).
  static std::shared_ptr<LSKResource> initWithDictionary(const PFValue::Dictionary& dictionary);
  // The dictionary form; entries without a value are left out.
  PFValue::Dictionary dictionaryRepresentation() const;

  const std::optional<PFURL>& URL() const { return URL_; }
  void setURL(std::optional<PFURL> URL) { URL_ = std::move(URL); }
  const std::optional<std::string>& fileName() const { return fileName_; }
  void setFileName(std::optional<std::string> name) { fileName_ = std::move(name); }
  std::int64_t fileSize() const { return fileSize_; }
  void setFileSize(std::int64_t size) { fileSize_ = size; }
  const std::optional<std::string>& contentType() const { return contentType_; }
  void setContentType(std::optional<std::string> type) { contentType_ = std::move(type); }

  std::string description() const override;
  // Equal when every field is equal, so published resources compare as sets.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::optional<PFURL> URL_;
  std::optional<std::string> fileName_;
  std::int64_t fileSize_ = 0;
  std::optional<std::string> contentType_;
};
