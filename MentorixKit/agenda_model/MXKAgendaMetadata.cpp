/*
 * Builds, reads, writes and compares the metadata record of an agenda. The same six keys serve two
 * stored forms: a dictionary, which is checked on reading and refused when a required part is
 * absent, and a coder archive, which fills gaps with empty values. The dictionary a record was
 * read from is handed to the base class, and the fields are laid over the base's dictionary on
 * writing. An edit goes through mutableCopy, which carries the creator fields and the version
 * along.
 */
#include "MentorixKit/agenda_model/MXKAgendaMetadata.h"

#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/lessonarykit/desktop/LSKSystemInfo.h"

PF_REGISTER_CLASS(MXKAgendaMetadata, MXKDictionaryCodableObject);
PF_REGISTER_CLASS(MXKMutableAgendaMetadata, MXKAgendaMetadata);

namespace {
// Used by both the dictionary and the coder form. A changed spelling of a required key would make
// initWithDictionary refuse the files already written.
constexpr const char* kVersion = "version";
constexpr const char* kBundleIdentifier = "creatorBundleIdentifier";
constexpr const char* kBuildTag = "creatorBuildTag";
constexpr const char* kPlatform = "creatorPlatform";
constexpr const char* kOSBuildVersion = "creatorOSBuildVersion";
constexpr const char* kTitle = "title";
// The build version of this library, recorded in the files it creates.
constexpr const char* kMentorixKitBuildVersion = "1";
}  // namespace

// The localized text is stored as an ordinary title, so a file keeps the wording of the language
// it was made in. A file without a title gets the wording of whoever reads it.
std::string MXKDefaultAgendaName() { return PFLocalizedString("My Agenda"); }

// The creator fields are taken from the running app and system at the time of the call. To change
// an existing record, start from mutableCopy, or its creator is replaced by this one.
MXKAgendaMetadata::MXKAgendaMetadata()
    : MXKAgendaMetadata(std::make_shared<MXKAgendaVersion>(), MXKLessonaryCurrentPlatformBundleIdentifier(),
                        kMentorixKitBuildVersion, static_cast<std::uint64_t>(MXKCurrentPlatform()),
                        LSKSystemInfo::sharedSystemInfo().buildVersion(), MXKDefaultAgendaName()) {}

MXKAgendaMetadata::MXKAgendaMetadata(MXKAgendaVersionRef version, std::string creatorBundleIdentifier,
                                     std::string creatorBuildTag, std::uint64_t creatorPlatform,
                                     std::string creatorOSBuildVersion, std::string title)
    : version_(std::move(version)),
      creatorBundleIdentifier_(std::move(creatorBundleIdentifier)),
      creatorBuildTag_(std::move(creatorBuildTag)),
      creatorPlatform_(creatorPlatform),
      creatorOSBuildVersion_(std::move(creatorOSBuildVersion)),
      title_(std::move(title)) {}

MXKAgendaMetadata::MXKAgendaMetadata(const MXKAgendaMetadata& metadata)
    : MXKDictionaryCodableObject(),
      version_(metadata.version_),
      creatorBundleIdentifier_(metadata.creatorBundleIdentifier_),
      creatorBuildTag_(metadata.creatorBuildTag_),
      creatorPlatform_(metadata.creatorPlatform_),
      creatorOSBuildVersion_(metadata.creatorOSBuildVersion_),
      title_(metadata.title_) {
  // The base part was default-constructed above, not copied, so the source's retained dictionary
  // reaches the copy only through this call.
  mergeDictionaryWithDictionaryFromObject(metadata);
}

// Lenient, unlike initWithDictionary: a missing string becomes "", a missing or unsuitable
// platform becomes 0, and a missing title stays "" instead of taking the default name.
MXKAgendaMetadata::MXKAgendaMetadata(PFCoder& coder)
    : version_(coder.decodeObjectOfClass<MXKAgendaVersion>(kVersion)),
      creatorBundleIdentifier_(coder.decodeStringForKey(kBundleIdentifier).value_or("")),
      creatorBuildTag_(coder.decodeStringForKey(kBuildTag).value_or("")),
      creatorPlatform_(MXKNumberUnsigned(coder.decodeNumberForKey(kPlatform)).value_or(0)),
      creatorOSBuildVersion_(coder.decodeStringForKey(kOSBuildVersion).value_or("")),
      title_(coder.decodeStringForKey(kTitle).value_or("")) {}

std::shared_ptr<MXKAgendaMetadata> MXKAgendaMetadata::initWithDictionary(const PFValue::Dictionary& dictionary) {
  auto* versionForm = MXKDictionaryDictionary(dictionary, kVersion);
  auto* bundleIdentifier = MXKDictionaryString(dictionary, kBundleIdentifier);
  auto* buildTag = MXKDictionaryString(dictionary, kBuildTag);
  auto platform = MXKDictionaryUnsigned(dictionary, kPlatform);
  auto* osBuild = MXKDictionaryString(dictionary, kOSBuildVersion);
  auto* title = MXKDictionaryString(dictionary, kTitle);
  // Tests presence and type only: an empty string or a platform of 0 passes. The title is left out
  // because it has a fallback.
  if (!versionForm || !bundleIdentifier || !buildTag || !platform || !osBuild) return nullptr;
  auto version = MXKAgendaVersion::initWithDictionary(*versionForm);
  if (!version) return nullptr;
  auto metadata = std::make_shared<MXKAgendaMetadata>(std::move(version), *bundleIdentifier, *buildTag, *platform,
                                                      *osBuild, title ? *title : MXKDefaultAgendaName());
  // The whole source dictionary is kept, with any keys this class does not read; the base class's
  // dictionaryValue is where the written form starts.
  metadata->setCachedDictionary(dictionary);
  return metadata;
}

// The fields go in after the base's entries so that they win. After reading the title "A" and
// calling setTitle("B"), the retained dictionary may still say "A", but "B" is written.
PFValue::Dictionary MXKAgendaMetadata::dictionaryValue() const {
  auto dictionary = MXKDictionaryCodableObject::dictionaryValue();
  // The version can be null, for instance when the constructor was given none. The key is then
  // erased, since the base's dictionary may still hold an earlier one.
  if (version_)
    dictionary.insert_or_assign(kVersion, version_->dictionaryValue());
  else
    dictionary.erase(kVersion);
  dictionary.insert_or_assign(kBundleIdentifier, creatorBundleIdentifier_);
  dictionary.insert_or_assign(kBuildTag, creatorBuildTag_);
  dictionary.insert_or_assign(kPlatform, PFValue(creatorPlatform_));
  dictionary.insert_or_assign(kOSBuildVersion, creatorOSBuildVersion_);
  dictionary.insert_or_assign(kTitle, title_);
  return dictionary;
}

// Gives the immutable class even when called on a mutable object, so later calls of setTitle on
// the source do not reach the copy.
std::shared_ptr<MXKAgendaMetadata> MXKAgendaMetadata::copy() const {
  return std::make_shared<MXKAgendaMetadata>(*this);
}

std::shared_ptr<MXKMutableAgendaMetadata> MXKAgendaMetadata::mutableCopy() const {
  return std::make_shared<MXKMutableAgendaMetadata>(*this);
}

// Writes the six fields alone; the retained dictionary is not encoded here.
void MXKAgendaMetadata::encodeWithCoder(PFCoder& coder) const {
  coder.encodeObject(version_, kVersion);
  coder.encodeValue(creatorBundleIdentifier_, kBundleIdentifier);
  coder.encodeValue(creatorBuildTag_, kBuildTag);
  coder.encodeValue(PFValue(creatorPlatform_), kPlatform);
  coder.encodeValue(creatorOSBuildVersion_, kOSBuildVersion);
  coder.encodeValue(title_, kTitle);
}

// The retained dictionary takes no part, so records that differ only in unread keys are equal, and
// updateToAgenda does not rewrite the member for such a difference.
bool MXKAgendaMetadata::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (!isKindEitherDirection(other)) return false;
  auto* metadata = dynamic_cast<const MXKAgendaMetadata*>(&other);
  return metadata && PFObjectsEqual(version_, metadata->version_) &&
         creatorBundleIdentifier_ == metadata->creatorBundleIdentifier_ &&
         creatorBuildTag_ == metadata->creatorBuildTag_ && creatorPlatform_ == metadata->creatorPlatform_ &&
         creatorOSBuildVersion_ == metadata->creatorOSBuildVersion_ && title_ == metadata->title_;
}

// Covers the same six fields as isEqual; a field added to one belongs in the other. setTitle
// changes the hash, so a mutable object must not be edited while it is a key in a hashed
// container.
std::size_t MXKAgendaMetadata::hash() const {
  return MXKHashObject(version_.get()) ^ MXKHashString(creatorBundleIdentifier_) ^ MXKHashString(creatorBuildTag_) ^
         std::hash<std::uint64_t>()(creatorPlatform_) ^ MXKHashString(creatorOSBuildVersion_) ^ MXKHashString(title_);
}

std::string MXKAgendaMetadata::description() const {
  return MXKModelDescription(className(), {{"version", MXKModelDescriptionOf(version_.get())},
                                           {"creatorBundleIdentifier", creatorBundleIdentifier_},
                                           {"creatorBuildTag", creatorBuildTag_},
                                           {"creatorPlatform", std::to_string(creatorPlatform_)},
                                           {"creatorOSBuildVersion", creatorOSBuildVersion_},
                                           {"title", title_}});
}
