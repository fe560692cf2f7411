#pragma once
// A plain file bookmark of the agenda model: the bookmark data of a file URL
// from the file-system primitives, resolvable back into a URL. Immutable;
// equal (exactly this class) when the data are. Dictionary form {"Data": data};
// archive key "data".

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKDictionaryCodable.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

// Bookmark creation and resolution options of the file-system primitives.
inline constexpr unsigned MXKBookmarkCreationMinimalBookmark = 512;
inline constexpr unsigned MXKBookmarkCreationWithSecurityScope = 2048;
inline constexpr unsigned MXKBookmarkResolutionWithoutUI = 256;
inline constexpr unsigned MXKBookmarkResolutionWithSecurityScope = 1024;
inline constexpr unsigned MXKBookmarkResolutionWithoutImplicitStartAccessing = 32768;

class MXKBookmarkURL : public PFObject, public MXKDictionaryCodable {
 public:
  explicit MXKBookmarkURL(PFData data) : data_(std::move(data)) {}
  explicit MXKBookmarkURL(PFCoder& coder);

  // A minimal bookmark of the URL.
  [[nodiscard]] static std::shared_ptr<MXKBookmarkURL> initWithURL(const PFURL& url, PFErrorRef* error);
  [[nodiscard]] static std::shared_ptr<MXKBookmarkURL> initWithURLOptionsIncludingResourceValuesForKeys(
      const PFURL& url, unsigned options, const std::optional<std::vector<std::string>>& keys, PFErrorRef* error);
  static std::shared_ptr<MXKBookmarkURL> emptyURL();
  // Nothing when "Data" is missing or not data.
  static std::shared_ptr<MXKBookmarkURL> initWithDictionary(const PFValue::Dictionary& dictionary);

  const PFData& data() const { return data_; }
  PFValue::Dictionary dictionaryValue() const override;

  [[nodiscard]] std::optional<PFURL> URLWithError(PFErrorRef* error) const { return URLWithIsStale(nullptr, error); }
  // Resolves without user interface and without starting security-scoped
  // access; `isStale` reports a bookmark that still resolves but should be
  // made afresh.
  [[nodiscard]] virtual std::optional<PFURL> URLWithIsStale(bool* isStale, PFErrorRef* error) const;
  // The file's display name when it was last seen, where the bookmark knows it.
  virtual std::optional<std::string> lastKnownDisplayName() const { return std::nullopt; }

  // Immutable: the receiver itself.
  std::shared_ptr<const MXKBookmarkURL> copy() const { return sharedAs<MXKBookmarkURL>(); }

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 protected:
  // The base's own resolution of `data`, for subclasses that resolve differently.
  [[nodiscard]] std::optional<PFURL> resolveStoredData(bool* isStale, PFErrorRef* error) const;

 private:
  PFData data_;
};

using MXKBookmarkURLRef = std::shared_ptr<const MXKBookmarkURL>;
