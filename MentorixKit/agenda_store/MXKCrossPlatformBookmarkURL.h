#pragma once
// A file reference that keeps finding its file after the agenda holding it
// was copied to another device, opened on the other platform, or moved in or
// out of the cloud drive. Beside the bookmark data stored in the document
// (the agenda-stored bookmark, the base's `data`) it carries:
// - an asset identifier, also written into the file's extended attribute, so
//   a re-bookmarked file is recognised as the same asset;
// - the platform the stored data was made on;
// - for a file in the cloud drive, its cloud-relative location;
// - this device's own bookmark of the file (the device bookmark), in memory
//   and in the cache folder "AgendaAssetBookmarks" under the asset identifier.
//
// Resolution tries the device bookmark first and then the stored one; for a
// cloud file both must land inside the cloud drive, and staleness is judged
// against the cloud-relative location too. Callers told a bookmark is stale
// make a new one with initWithURL(url, staleBookmark).
//
// Dictionary form: "Data", "identifier" (UUID text), "basePlatform"
// ("Tabrix"/"Varnix"), "ubiquityBookmark" (JSON bytes of the location). The
// archive keeps the base's "data" and the whole dictionary form under
// "dictionaryValue", so a cloud asset sent between app and daemon still
// resolves on the other side.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKBookmarkURL.h"
#include "MentorixKit/agenda_store/MXKUbiquityBookmark.h"
#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFUUID.h"

class MXKCrossPlatformBookmarkURL : public MXKBookmarkURL {
 public:
  using UbiquityBookmark = MXKUbiquityBookmark;
  using Platform = MXKCrossPlatformBookmarkPlatform;
  using AssetError = MXKCrossPlatformBookmarkAssetError;
  using Ref = std::shared_ptr<const MXKCrossPlatformBookmarkURL>;

  // The stored data alone; the other fields absent.
  explicit MXKCrossPlatformBookmarkURL(PFData data) : MXKBookmarkURL(std::move(data)) {}
  explicit MXKCrossPlatformBookmarkURL(PFCoder& coder);

  // A new bookmark each time: empty data, a new identifier, nothing else.
  static std::shared_ptr<MXKCrossPlatformBookmarkURL> emptyCrossPlatformURL();
  // A bookmark of the file; with `staleBookmark` (the one that resolved to
  // this URL) a refresh of it. Fails with the platform's bookmark error or,
  // for a cloud file without a location, an asset error.
  static PFResult<std::shared_ptr<MXKCrossPlatformBookmarkURL>> initWithURL(const PFURL& url,
                                                                          const Ref& staleBookmark = nullptr);
  // The plain bookmark's creation is not offered here.
  [[nodiscard]] static std::shared_ptr<MXKBookmarkURL> initWithURLOptionsIncludingResourceValuesForKeys(
      const PFURL&, unsigned, const std::optional<std::vector<std::string>>&, PFErrorRef*) = delete;

  static std::shared_ptr<MXKCrossPlatformBookmarkURL> initWithDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const override;

  const std::optional<UbiquityBookmark>& ubiquityBookmark() const { return ubiquityBookmark_; }
  const std::optional<PFUUID>& id() const { return identifier_; }
  const std::optional<Platform>& basePlatform() const { return basePlatform_; }

  // The URL on this device. `isStale` is written on success and failure:
  // true when the URL is right now but the bookmark should be made afresh.
  [[nodiscard]] std::optional<PFURL> URLWithIsStale(bool* isStale, PFErrorRef* error) const override;
  PFResult<PFURL> urlWithIsStale(bool* isStale) const;

  bool isUbiquitous() const { return ubiquityBookmark_.has_value(); }
  // A cloud bookmark whose device bookmark is not loaded yet.
  bool needsResolution() const { return ubiquityBookmark_.has_value() && !cachedBookmarkData_.has_value(); }
  // Read from the bookmark bytes and the location; nothing is resolved.
  std::optional<std::string> lastKnownDisplayName() const override;
  std::optional<std::string> lastKnownPath() const;
  std::optional<PFURL> lastKnownContainingDirectoryURL() const;

  // The resource keys every bookmark made here carries: the localized name.
  static const std::vector<std::string>& defaultBookmarkResourceKeys();
  // The device-bookmark cache folder (made when asked); fatal when the
  // primitives offer none.
  static PFURL bookmarkCacheURL();

  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  // The resource values stored in the device bookmark, else in `data`.
  std::optional<PFValue::Dictionary> storedResourceValues(const char* key) const;
  PFResult<PFURL> deviceBookmark(bool* isStale) const;
  void updateDeviceBookmark(const PFURL& url);
  std::optional<PFURL> cacheFileURL() const;
  // The fields of a dictionary form, or nothing when it is refused.
  static std::shared_ptr<MXKCrossPlatformBookmarkURL> read(const PFValue::Dictionary& dictionary);

  std::optional<UbiquityBookmark> ubiquityBookmark_;
  std::optional<PFUUID> identifier_;
  std::optional<Platform> basePlatform_;
  // This device's bookmark of the file; resolution loads and drops it.
  mutable std::optional<PFData> cachedBookmarkData_;
};

// Tells agenda assets (agenda_model, below this module) to hold
// cross-platform bookmarks. Every process that makes or reads agendas calls
// it at start-up: the daemon's start-up does, as do the tool and the tests
// that use agendas without a daemon. Calling it again changes nothing.
void mxk_registerAgendaAssetBookmarks();
