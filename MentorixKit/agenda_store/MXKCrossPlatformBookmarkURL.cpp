// Creation, device-bookmark writing, dictionary and archive forms, equality.
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"

#include "MentorixKit/agenda_model/MXKAgendaAsset.h"
#include "MentorixKit/agenda_store/MXKFileSystemPrimitivesBookmarkAccess.h"
#include "MentorixKit/agenda_store/MXKURLAgendaAssetAdditions.h"
#include "MentorixKit/core/files/MXKFileAccessIntent.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFURLResources.h"

// Makes bookmarks from files, turns them into dictionaries and archives and back, and compares
// them. Creation settles the stored data, then the identifier, then the cloud location, and writes
// the device bookmark last; its cache file is named by the identifier, so the identifier must be
// set before that step. The dictionary form and the fields in the archive are both parsed by
// read(), so the two accept and refuse the same input. The device bookmark takes no part in
// equality or hash and is not added to either form, because it means something on this device
// alone.
PF_REGISTER_CLASS(MXKCrossPlatformBookmarkURL, MXKBookmarkURL);

namespace {

constexpr const char* kData = "Data";
constexpr const char* kIdentifier = "identifier";
constexpr const char* kBasePlatform = "basePlatform";
constexpr const char* kUbiquityBookmark = "ubiquityBookmark";
constexpr const char* kArchivedDictionary = "dictionaryValue";

std::string localizedDescription(const PFErrorRef& error) {
  return error ? error->localizedDescription() : std::string("unknown error");
}

// Answers nothing when the attribute is missing, empty, or not UUID text; initWithURL then gives
// the file a new identifier. UUID text is plain ASCII, so a byte above 0x7f rules the value out
// before it is turned into a string.
std::optional<PFUUID> identifierInAttribute(const PFURL& url) {
  auto bytes = mxk_dataForExtendedAttribute(url, MXKAgendaAssetIdentifierExtendedAttribute);
  if (!bytes || bytes->empty()) return std::nullopt;
  for (auto byte : *bytes)
    if (byte > 0x7f) return std::nullopt;
  return PFUUID::fromString(PFStringFromData(*bytes));
}

}  // namespace

void mxk_registerAgendaAssetBookmarks() {
  MXKAgendaAssetSetBookmarkMaker(MXKAgendaAssetBookmarkMaker{
      "MXKCrossPlatformBookmarkURL",
      [] { return MXKBookmarkURLRef(MXKCrossPlatformBookmarkURL::emptyCrossPlatformURL()); },
      [](const PFValue::Dictionary& dictionary) {
        // A dictionary that read() refuses gives a null reference here, not an empty bookmark.
        return MXKBookmarkURLRef(MXKCrossPlatformBookmarkURL::initWithDictionary(dictionary));
      }});
}

const std::vector<std::string>& MXKCrossPlatformBookmarkURL::defaultBookmarkResourceKeys() {
  static const std::vector<std::string> keys{PFURLLocalizedNameKey};
  return keys;
}

PFURL MXKCrossPlatformBookmarkURL::bookmarkCacheURL() {
  // Asked of the installed primitives each time (tests install new ones);
  // making the folder again is cheap and a failure shows when writing.
  auto fileSystem = MXK::P()->fileSystem();
  auto folder = fileSystem->agendaAssetBookmarkDirectoryURL();
  PF_ASSERT(folder.has_value(), "%@", "The file-system primitives offer no agenda asset bookmark folder");
  (void)fileSystem->makeDirectoryAtURL(*folder);
  return *folder;
}

// The file name is the identifier alone, so a refreshed bookmark, which keeps its identifier,
// replaces the cache file of the one it was made from. Asking for the URL also makes the folder,
// even when the caller only wants to read.
std::optional<PFURL> MXKCrossPlatformBookmarkURL::cacheFileURL() const {
  if (!identifier_) return std::nullopt;
  return bookmarkCacheURL().URLByAppendingPathComponent(identifier_->UUIDString());
}

// Two empty bookmarks are never the same asset: each draws its own identifier, and isEqual
// compares identifiers.
std::shared_ptr<MXKCrossPlatformBookmarkURL> MXKCrossPlatformBookmarkURL::emptyCrossPlatformURL() {
  auto bookmark = std::make_shared<MXKCrossPlatformBookmarkURL>(PFData{});
  bookmark->identifier_ = PFUUID::UUID();
  return bookmark;
}

PFResult<std::shared_ptr<MXKCrossPlatformBookmarkURL>> MXKCrossPlatformBookmarkURL::initWithURL(
    const PFURL& url, const Ref& staleBookmark) {
  auto fileSystem = MXK::P()->fileSystem();
  // Held for the whole of creation; released (and so cancelled) on every return.
  auto token = mxk_bookmarkAccessToken(fileSystem, url);
  const bool ubiquitous = fileSystem->isUbiquitousItemAtURL(url);
  const Platform current = MXKCrossPlatformBookmarkCurrentPlatform();

  std::shared_ptr<MXKCrossPlatformBookmarkURL> bookmark;
  bool keepStaleData = false;
  // Stored data is kept only if it comes from another platform and the file is still on the same
  // side of the cloud boundary. For example, a local file's bookmark made on Varnix and refreshed
  // on Tabrix keeps its data and stays marked Varnix; if the file is now in the cloud drive,
  // isUbiquitous() is false and ubiquitous is true, so new data is made and marked Tabrix. A stale
  // bookmark without a platform counts as made elsewhere.
  if (staleBookmark && staleBookmark->basePlatform_ != current)
    keepStaleData = staleBookmark->isUbiquitous() == ubiquitous;
  if (keepStaleData) {
    // Data made on the other platform cannot be made afresh here; it still
    // resolves there.
    bookmark = std::make_shared<MXKCrossPlatformBookmarkURL>(staleBookmark->data());
    bookmark->basePlatform_ = staleBookmark->basePlatform_;
  } else {
    PFErrorRef error;
    auto data = fileSystem->bookmarkDataForURLOptionsIncludingResourceValuesForKeys(
        url, MXKBookmarkCreationWithSecurityScope, defaultBookmarkResourceKeys(), &error);
    // Returning here, before the identifier step, means a file that cannot be bookmarked does not
    // get an identifier written into it.
    if (!data) return PFResult<std::shared_ptr<MXKCrossPlatformBookmarkURL>>(error);
    bookmark = std::make_shared<MXKCrossPlatformBookmarkURL>(std::move(*data));
    bookmark->basePlatform_ = current;
  }

  std::optional<PFUUID> candidate;
  // The stale bookmark's identifier wins over the one in the file, so a refresh stays the same
  // asset even if the attribute was lost. The attribute is written only when neither source has an
  // identifier.
  if (staleBookmark && staleBookmark->identifier_)
    candidate = staleBookmark->identifier_;
  else
    candidate = identifierInAttribute(url);
  if (candidate) {
    bookmark->identifier_ = candidate;
    mxk_lessonaryAssetResolver().info("Using existing asset id: %{public}s", candidate->UUIDString());
  } else {
    bookmark->identifier_ = PFUUID::UUID();
    mxk_setExtendedAttributeValueUUID(url, bookmark->identifier_, MXKAgendaAssetIdentifierExtendedAttribute);
  }

  if (ubiquitous) {
    auto location = UbiquityBookmark::initWithURL(url);
    // A cloud file without a readable location fails the whole creation, although its data was
    // made. An identifier written to the file just above stays there and is found by the next
    // attempt.
    if (!location) {
      mxk_lessonaryAssetResolver().error("Failed to deconstruct the ubiquity item URL: %{public}s", url.path());
      return PFResult<std::shared_ptr<MXKCrossPlatformBookmarkURL>>(location.error());
    }
    bookmark->ubiquityBookmark_ = location.value();
  }

  // Failures in this step are only logged, so the new bookmark is answered even without a device
  // bookmark; its stored data can still resolve.
  bookmark->updateDeviceBookmark(url);
  return bookmark;
}

void MXKCrossPlatformBookmarkURL::updateDeviceBookmark(const PFURL& url) {
  auto fileSystem = MXK::P()->fileSystem();
  // Remembered so that access is stopped below only if it was started here, which keeps the two
  // calls balanced.
  const bool started = fileSystem->startAccessingBookmarkURL(url);
  PFErrorRef error;
  auto data = fileSystem->bookmarkDataForURLOptionsIncludingResourceValuesForKeys(
      url, MXKBookmarkCreationWithSecurityScope, defaultBookmarkResourceKeys(), &error);
  if (!data) mxk_lessonaryAssetResolver().error("Failed to create bookmark: %{public}s", localizedDescription(error));
  // Assigned on failure too: the member is then empty, and a cloud bookmark reports
  // needsResolution().
  cachedBookmarkData_ = data;

  if (data && identifier_) {
    // The dereference relies on the identifier_ check above, since cacheFileURL() is empty only
    // without an identifier.
    auto cacheFile = *cacheFileURL();
    auto intent = fileSystem->writingIntentForURLOptions(cacheFile, MXKFileCoordinatorWritingForReplacing);
    const std::string cacheName = cacheFile.lastPathComponent();
    const std::string itemName = url.lastPathComponent();
    const PFData bytes = *data;
    // The accessor captures copies and not `this`, so the write does not depend on the bookmark
    // still existing when it runs. It needs only the bytes, not access to the bookmarked file.
    fileSystem->coordinateAccessWithIntentsQueueByAccessor(
        {intent}, PFOperationQueue::mainQueue(), [fileSystem, intent, cacheName, itemName, bytes](PFErrorRef failure) {
          if (failure) {
            mxk_lessonaryAssetResolver().error("Failed to coordinate writing %{public}s: %{public}s", cacheName,
                                               localizedDescription(failure));
            return;
          }
          PFErrorRef writeError;
          // The cache file is a keyed archive whose root is the bookmark data, which is what
          // deviceBookmark() unarchives; a change of format has to be made in both places.
          auto archive = PFKeyedArchiver::archivedDataWithRootObject(PFValue(bytes), &writeError);
          if (!archive || !fileSystem->writeDataToURLOptions(*archive, intent->URL(), MXKDataWritingAtomic, &writeError)) {
            mxk_lessonaryAssetResolver().error("Failed to write device bookmark: %{public}s",
                                               localizedDescription(writeError));
            return;
          }
          mxk_lessonaryAssetResolver().info("Wrote device bookmark %{public}s for %{public}s", cacheName, itemName);
        });
  }
  if (started) fileSystem->stopAccessingBookmarkURL(url);
}

// Identifier, platform and data are all required: a missing one, a malformed UUID or an unknown
// platform name refuses the whole dictionary with null. Only the cloud location is optional.
std::shared_ptr<MXKCrossPlatformBookmarkURL> MXKCrossPlatformBookmarkURL::read(const PFValue::Dictionary& dictionary) {
  auto* identifierText = MXKDictionaryString(dictionary, kIdentifier);
  if (!identifierText) return nullptr;
  auto identifier = PFUUID::fromString(*identifierText);
  if (!identifier) return nullptr;
  auto* platformText = MXKDictionaryString(dictionary, kBasePlatform);
  if (!platformText) return nullptr;
  auto platform = MXKCrossPlatformBookmarkPlatformFromRawValue(*platformText);
  if (!platform) return nullptr;
  auto* data = MXKDictionaryData(dictionary, kData);
  if (!data) return nullptr;
  // The device bookmark stays unset here; for a cloud bookmark, the first resolution looks for it
  // in the cache file.
  auto bookmark = std::make_shared<MXKCrossPlatformBookmarkURL>(*data);
  bookmark->identifier_ = identifier;
  bookmark->basePlatform_ = platform;
  // A location that cannot be read (or could leave its container) leaves
  // the bookmark without a cloud part.
  if (auto* location = MXKDictionaryData(dictionary, kUbiquityBookmark))
    bookmark->ubiquityBookmark_ = UbiquityBookmark::fromJSONData(*location);
  return bookmark;
}

std::shared_ptr<MXKCrossPlatformBookmarkURL> MXKCrossPlatformBookmarkURL::initWithDictionary(
    const PFValue::Dictionary& dictionary) {
  return read(dictionary);
}

// Absent fields get no key, and read() treats a missing identifier or platform as a refusal.
PFValue::Dictionary MXKCrossPlatformBookmarkURL::dictionaryValue() const {
  auto dictionary = MXKBookmarkURL::dictionaryValue();
  if (identifier_) dictionary.insert_or_assign(kIdentifier, identifier_->UUIDString());
  if (basePlatform_) dictionary.insert_or_assign(kBasePlatform, MXKCrossPlatformBookmarkPlatformRawValue(*basePlatform_));
  if (ubiquityBookmark_) {
    PFErrorRef error;
    // If encoding fails, the rest is still answered without the location, and reading that
    // dictionary back gives a bookmark that is not a cloud one.
    if (auto json = ubiquityBookmark_->JSONData(&error))
      dictionary.insert_or_assign(kUbiquityBookmark, std::move(*json));
    else
      mxk_lessonaryAssetResolver().error("Failed to encode ubiquity bookmark: %{public}@", error);
  }
  return dictionary;
}

MXKCrossPlatformBookmarkURL::MXKCrossPlatformBookmarkURL(PFCoder& coder) : MXKBookmarkURL(coder) {
  auto form = coder.decodeDictionaryOfClasses({PFDataClassName, PFStringClassName}, kArchivedDictionary);
  if (!form) return;
  // The stored data was already decoded by the base constructor, so only the three extra fields
  // are taken. When the form is absent or refused, the object remains a bookmark with stored data
  // alone.
  if (auto fields = read(*form)) {
    identifier_ = fields->identifier_;
    basePlatform_ = fields->basePlatform_;
    ubiquityBookmark_ = fields->ubiquityBookmark_;
  }
}

void MXKCrossPlatformBookmarkURL::encodeWithCoder(PFCoder& coder) const {
  MXKBookmarkURL::encodeWithCoder(coder);
  coder.encodeValue(PFValue(dictionaryValue()), kArchivedDictionary);
}

bool MXKCrossPlatformBookmarkURL::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // A plain base bookmark is not equal to this one, even with the same data.
  auto* bookmark = dynamic_cast<const MXKCrossPlatformBookmarkURL*>(&other);
  if (!bookmark) return false;
  return identifier_ == bookmark->identifier_ && basePlatform_ == bookmark->basePlatform_ &&
         ubiquityBookmark_ == bookmark->ubiquityBookmark_ && MXKBookmarkURL::isEqual(other);
}

std::size_t MXKCrossPlatformBookmarkURL::hash() const {
  std::size_t hash = MXKBookmarkURL::hash();
  // Multiplies first and then XORs, so the order of the fields matters. Only fields that isEqual
  // compares are fed, which keeps equal bookmarks on equal hashes, and each optional is preceded
  // by 1 or 0 so that absence counts as well.
  const auto feed = [&hash](std::size_t value) { hash = hash * 1099511628211ull ^ value; };
  feed(identifier_ ? 1 : 0);
  if (identifier_) feed(identifier_->hash());
  feed(basePlatform_ ? 1 : 0);
  if (basePlatform_) feed(std::hash<std::string>()(MXKCrossPlatformBookmarkPlatformRawValue(*basePlatform_)));
  feed(ubiquityBookmark_ ? 1 : 0);
  if (ubiquityBookmark_) feed(ubiquityBookmark_->hash());
  return hash;
}

// Leaves out the bookmark bytes and shows absent fields as "(null)".
std::string MXKCrossPlatformBookmarkURL::description() const {
  return "<" + className() + ": identifier=" + (identifier_ ? identifier_->UUIDString() : "(null)") +
         ", basePlatform=" + (basePlatform_ ? MXKCrossPlatformBookmarkPlatformRawValue(*basePlatform_) : "(null)") +
         ", ubiquityBookmark=" + (ubiquityBookmark_ ? ubiquityBookmark_->description() : "(null)") + ">";
}
