/*
 * Converts the description of one agenda file to and from two stored forms: a dictionary, and a
 * keyed archive with its own set of keys. The dictionary reader is strict and returns nothing when
 * a required entry is unusable, whereas the archive reader fills gaps with defaults. The
 * diagnostic form starts from the dictionary and replaces codes with words and the bookmark with a
 * path. Equality and hash draw on the same fields, which stay as they were set at construction, so
 * one object can be shared freely between holders.
 */
#include "MentorixKit/agenda_model/MXKAgendaDescriptor.h"

#include <cmath>
#include <functional>

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKURLResources.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFURLResources.h"

PF_REGISTER_CLASS(MXKAgendaDescriptor, MXKDictionaryCodableObject);

namespace {
// Keys of the dictionary form, used by both the reader and the writer. A changed spelling would
// make a reader that still uses the old one refuse the dictionary wherever the key is required.
constexpr const char* kDescriptorIdentifier = "Identifier";
constexpr const char* kDescriptorDisplayName = "DisplayName";
constexpr const char* kDescriptorLocationKind = "LocationKind";
constexpr const char* kDescriptorDownloadStatus = "DownloadStatus";
constexpr const char* kDescriptorLastModificationDate = "LastModificationDate";
constexpr const char* kDescriptorDownloadPercentage = "DownloadPercentage";
constexpr const char* kDescriptorBookmark = "Bookmark";
constexpr const char* kDescriptorCanMigrateToCloud = "CanMigrateToCloud";

// Keys of the archive form, which differ from the dictionary keys in their first letter. After a
// rename, existing archives would decode the field as its default without reporting an error.
constexpr const char* kDescriptorCodingIdentifier = "identifier";
constexpr const char* kDescriptorCodingDisplayName = "displayName";
constexpr const char* kDescriptorCodingLocationKind = "locationKind";
constexpr const char* kDescriptorCodingDownloadStatus = "downloadStatus";
constexpr const char* kDescriptorCodingLastModificationDate = "lastModificationDate";
constexpr const char* kDescriptorCodingDownloadPercentage = "downloadPercentage";
constexpr const char* kDescriptorCodingBookmark = "bookmark";
constexpr const char* kDescriptorCodingCanMigrateToCloud = "canMigrateToCloud";

// Only a present, finite real is a percentage.
double descriptorPercentage(const PFValue& number) {
  // Absent, infinite and NaN values become 0. A NaN kept here would make two otherwise identical
  // descriptors unequal, since NaN does not compare equal to itself. The range is not clamped.
  auto real = number.realValue();
  return real && std::isfinite(*real) ? *real : 0;
}
}  // namespace

std::string mxk_agendaDocumentIdentifier(std::int64_t documentIdentifier) {
  // The number is turned into text first because %@ is given a string here; 42 gives
  // "AgendaDocument-42".
  return PFFormat("AgendaDocument-%@", std::to_string(documentIdentifier));
}

// Holds a copy of the bookmark instead of the caller's object; a null bookmark is accepted and
// means there is none. The other values are stored unchecked, so a caller that builds a descriptor
// directly has to supply a finite date and percentage itself.
MXKAgendaDescriptor::MXKAgendaDescriptor(std::string identifier, std::string displayName, std::int64_t locationKind,
                                         std::int64_t downloadStatus, PFDate lastModificationDate,
                                         double downloadPercentage, MXKBookmarkURLRef bookmark, bool canMigrateToCloud)
    : identifier_(std::move(identifier)),
      displayName_(std::move(displayName)),
      locationKind_(locationKind),
      downloadStatus_(downloadStatus),
      lastModificationDate_(lastModificationDate),
      downloadPercentage_(downloadPercentage),
      bookmark_(bookmark ? bookmark->copy() : nullptr),
      canMigrateToCloud_(canMigrateToCloud) {}

// Missing texts decode as empty, missing numbers as 0 and a missing flag as false. The 0 matches
// no location kind or download status, so both would then read "Unknown".
MXKAgendaDescriptor::MXKAgendaDescriptor(PFCoder& coder)
    : identifier_(coder.decodeStringForKey(kDescriptorCodingIdentifier).value_or("")),
      displayName_(coder.decodeStringForKey(kDescriptorCodingDisplayName).value_or("")),
      locationKind_(MXKNumberSigned(coder.decodeNumberForKey(kDescriptorCodingLocationKind)).value_or(0)),
      downloadStatus_(MXKNumberSigned(coder.decodeNumberForKey(kDescriptorCodingDownloadStatus)).value_or(0)),
      lastModificationDate_(coder.decodeDateForKey(kDescriptorCodingLastModificationDate).value_or(PFDate())),
      downloadPercentage_(descriptorPercentage(coder.decodeNumberForKey(kDescriptorCodingDownloadPercentage))),
      bookmark_(coder.decodeObjectOfClass<MXKBookmarkURL>(kDescriptorCodingBookmark)),
      canMigrateToCloud_(MXKNumberBool(coder.decodeNumberForKey(kDescriptorCodingCanMigrateToCloud)).value_or(false)) {}

std::shared_ptr<MXKAgendaDescriptor> MXKAgendaDescriptor::initWithDictionary(const PFValue::Dictionary& dictionary) {
  // The lookups run first and are judged together further down. The texts are pointers into the
  // dictionary and are copied when the descriptor is made.
  auto* identifier = MXKDictionaryString(dictionary, kDescriptorIdentifier);
  auto* displayName = MXKDictionaryString(dictionary, kDescriptorDisplayName);
  auto locationKind = MXKDictionarySigned(dictionary, kDescriptorLocationKind);
  auto downloadStatus = MXKDictionarySigned(dictionary, kDescriptorDownloadStatus);
  // A date that is not a point in time is no date. (A plain date and a flag
  // rather than an optional: GCC 12 at -O2 takes the optional's payload for
  // uninitialised where it is passed on below.)
  PFDate date;
  bool hasDate = false;
  if (auto it = dictionary.find(kDescriptorLastModificationDate); it != dictionary.end()) {
    // An infinite or NaN time is refused here; a NaN date would also spoil equality between
    // descriptors.
    if (auto value = it->second.dateValue(); value && std::isfinite(value->timeIntervalSinceReferenceDate())) {
      date = *value;
      hasDate = true;
    }
  }
  auto canMigrate = MXKDictionaryBool(dictionary, kDescriptorCanMigrateToCloud);
  // The percentage and the bookmark are deliberately not in this test: without them a descriptor
  // is still made.
  if (!identifier || !displayName || !locationKind || !downloadStatus || !hasDate || !canMigrate) return nullptr;
  double percentage = 0;
  // An absent or unusable percentage becomes 0 instead of refusing the dictionary.
  if (auto it = dictionary.find(kDescriptorDownloadPercentage); it != dictionary.end())
    percentage = descriptorPercentage(it->second);
  MXKBookmarkURLRef bookmark;
  // Without a dictionary under this key the bookmark stays null.
  if (auto* form = MXKDictionaryDictionary(dictionary, kDescriptorBookmark)) bookmark = MXKBookmarkURL::initWithDictionary(*form);
  return std::make_shared<MXKAgendaDescriptor>(*identifier, *displayName, *locationKind, *downloadStatus, date,
                                               percentage, std::move(bookmark), *canMigrate);
}

PFValue::Dictionary MXKAgendaDescriptor::dictionaryValue() const {
  // These seven entries are written whatever their values, so a descriptor with a finite date can
  // be read back by initWithDictionary. The bookmark entry is added only when there is a bookmark,
  // and its nested form carries the data alone.
  PFValue::Dictionary dictionary{{kDescriptorIdentifier, identifier_},
                                 {kDescriptorDisplayName, displayName_},
                                 {kDescriptorLocationKind, PFValue(locationKind_)},
                                 {kDescriptorDownloadStatus, PFValue(downloadStatus_)},
                                 {kDescriptorLastModificationDate, PFValue(lastModificationDate_)},
                                 {kDescriptorDownloadPercentage, PFValue(downloadPercentage_)},
                                 {kDescriptorCanMigrateToCloud, PFValue(canMigrateToCloud_)}};
  // The plain bookmark form, whatever kind of bookmark this is.
  if (bookmark_) dictionary.emplace(kDescriptorBookmark, PFValue::Dictionary{{"Data", bookmark_->data()}});
  return dictionary;
}

PFValue::Dictionary MXKAgendaDescriptor::humanReadableDictionaryValue() const {
  auto dictionary = dictionaryValue();
  // The keys are already present with their numeric codes, so insert_or_assign is needed; emplace
  // would leave the numbers in place.
  dictionary.insert_or_assign(kDescriptorLocationKind, stringForLocationKind(locationKind_));
  dictionary.insert_or_assign(kDescriptorDownloadStatus, stringForDownloadStatus(downloadStatus_));
  // Removed first because emplace does not replace an existing entry. It also keeps the raw
  // bookmark data out of the output when the bookmark cannot be resolved: the key is then absent
  // and the error is logged.
  dictionary.erase(kDescriptorBookmark);
  if (bookmark_) {
    PFErrorRef error;
    if (auto url = bookmark_->URLWithError(&error))
      dictionary.emplace(kDescriptorBookmark, url->path());
    else
      mxk_lessonaryGeneral().error("Failed to resolve bookmark. Error: %{public}@", PFVerboseDescription(error));
  }
  return dictionary;
}

// Takes a plain integer rather than the enum because decoded values are not checked against it: 2
// gives "Nimbra", while 0 or 7 gives "Unknown".
std::string MXKAgendaDescriptor::stringForLocationKind(std::int64_t locationKind) {
  switch (locationKind) {
    case MXKAgendaLocationKindLocal:
      return "Local";
    case MXKAgendaLocationKindNimbra:
      return "Nimbra";
    default:
      return "Unknown";
  }
}

// Codes outside 1 to 5 give "Unknown" instead of failing, so a descriptor with an unlisted status
// can still be printed.
std::string MXKAgendaDescriptor::stringForDownloadStatus(std::int64_t downloadStatus) {
  switch (downloadStatus) {
    case MXKAgendaDownloadStatusNotDownloaded:
      return "NotDownloaded";
    case MXKAgendaDownloadStatusDownloading:
      return "Downloading";
    case MXKAgendaDownloadStatusUploading:
      return "Uploading";
    case MXKAgendaDownloadStatusDownloaded:
      return "Downloaded";
    case MXKAgendaDownloadStatusChangesAvailable:
      return "ChangesAvailable";
    default:
      return "Unknown";
  }
}

std::optional<std::string> MXKAgendaDescriptor::makeIdentifierFromURL(const PFURL& url, PFErrorRef* error) {
  // The error pointer is handed on, so a failed read reports the file system's own error.
  auto resources = fileSystem()->promisedResourceValuesForKeysFromURL({PFURLDocumentIdentifierKey}, url, error);
  if (!resources) return std::nullopt;
  auto documentIdentifier = resources->documentIdentifier();
  // Here the read succeeded but the file has no document identifier, so this method supplies the
  // error itself. The comma expression sets the error and then returns the empty optional.
  if (!documentIdentifier) return PFSetError(error, MXKError(MXKErrorCodeFileMissingResources)), std::nullopt;
  return mxk_agendaDocumentIdentifier(*documentIdentifier);
}

std::shared_ptr<MXKFileSystemPrimitives> MXKAgendaDescriptor::fileSystem() { return MXK::P()->fileSystem(); }

void MXKAgendaDescriptor::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(identifier_, kDescriptorCodingIdentifier);
  coder.encodeValue(displayName_, kDescriptorCodingDisplayName);
  coder.encodeValue(PFValue(locationKind_), kDescriptorCodingLocationKind);
  coder.encodeValue(PFValue(downloadStatus_), kDescriptorCodingDownloadStatus);
  coder.encodeValue(PFValue(lastModificationDate_), kDescriptorCodingLastModificationDate);
  coder.encodeValue(PFValue(downloadPercentage_), kDescriptorCodingDownloadPercentage);
  // The bookmark is archived as an object, not as the bare data that dictionaryValue writes.
  // Without a bookmark the key is left out.
  if (bookmark_) coder.encodeObject(bookmark_, kDescriptorCodingBookmark);
  coder.encodeValue(PFValue(canMigrateToCloud_), kDescriptorCodingCanMigrateToCloud);
}

bool MXKAgendaDescriptor::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // Comparing class names keeps equality the same in both directions: a subclass instance is
  // unequal to a plain descriptor whichever side asks.
  if (other.className() != className()) return false;
  auto* descriptor = dynamic_cast<const MXKAgendaDescriptor*>(&other);
  // Percentages are compared exactly, so 0.5 and 0.51 make two descriptors different even when
  // everything else agrees.
  return descriptor && identifier_ == descriptor->identifier_ && displayName_ == descriptor->displayName_ &&
         locationKind_ == descriptor->locationKind_ && downloadStatus_ == descriptor->downloadStatus_ &&
         lastModificationDate_ == descriptor->lastModificationDate_ &&
         downloadPercentage_ == descriptor->downloadPercentage_ && PFObjectsEqual(bookmark_, descriptor->bookmark_) &&
         canMigrateToCloud_ == descriptor->canMigrateToCloud_;
}

std::size_t MXKAgendaDescriptor::hash() const {
  // The fields combined here are the ones isEqual compares; a field added to the hash alone would
  // let equal descriptors hash differently. XOR ignores order, so swapping the identifier and the
  // display name gives the same hash, and isEqual has to tell such descriptors apart.
  return MXKHashString(identifier_) ^ MXKHashString(displayName_) ^ std::hash<std::int64_t>()(locationKind_) ^
         std::hash<std::int64_t>()(downloadStatus_) ^
         std::hash<double>()(lastModificationDate_.timeIntervalSinceReferenceDate()) ^
         std::hash<double>()(downloadPercentage_) ^ MXKHashObject(bookmark_.get()) ^
         std::hash<bool>()(canMigrateToCloud_);
}
