/*
 * Wraps one bookmark as an agenda asset and converts it to and from dictionaries and archives.
 * Creating bookmarks is left to a maker kept in process-wide state, which must be installed before
 * an asset is default-constructed, decoded, or read from a dictionary that holds a bookmark form.
 * Writing, hashing and describing dereference the bookmark without a check, so they depend on it
 * never being null.
 */
#include "MentorixKit/agenda_model/MXKAgendaAsset.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(MXKAgendaAsset, MXKDictionaryCodableObject);
PF_REGISTER_CLASS(MXKMutableAgendaAsset, MXKAgendaAsset);

namespace {
constexpr const char* kBookmarkURL = "bookmarkURL";

// Made on first use.
std::optional<MXKAgendaAssetBookmarkMaker>& installedMaker() {
  // A function-local static is initialised at the first call, so a maker can be installed even
  // during another source file's static initialisation.
  static std::optional<MXKAgendaAssetBookmarkMaker> maker;
  return maker;
}
}  // namespace

// A later call replaces the earlier maker in place, so references already handed out then see the
// new one.
void MXKAgendaAssetSetBookmarkMaker(MXKAgendaAssetBookmarkMaker maker) { installedMaker() = std::move(maker); }

const MXKAgendaAssetBookmarkMaker& MXKAgendaAssetBookmarkMakerInstalled() {
  auto& maker = installedMaker();
  // Must precede the dereference below, since reading an empty optional is undefined behaviour.
  PF_ASSERT(maker.has_value(), "%@", "No cross-platform bookmark maker is registered for agenda assets");
  return *maker;
}

MXKAgendaAsset::MXKAgendaAsset() : bookmarkURL_(MXKAgendaAssetBookmarkMakerInstalled().emptyBookmark()) {}

MXKAgendaAsset::MXKAgendaAsset(MXKBookmarkURLRef bookmarkURL) : bookmarkURL_(std::move(bookmarkURL)) {
  // Checks the member, because the parameter has already been moved from and is null by now.
  PF_ASSERT(bookmarkURL_ != nullptr, "Invalid parameter not satisfying: %@", "bookmarkURL != nil");
}

MXKAgendaAsset::MXKAgendaAsset(PFValue::Dictionary dictionary, MXKBookmarkURLRef bookmarkURL)
    : MXKDictionaryCodableObject(std::move(dictionary)), bookmarkURL_(std::move(bookmarkURL)) {}

// The copy shares the bookmark object with its source; only the retained dictionary is merged
// over.
MXKAgendaAsset::MXKAgendaAsset(const MXKAgendaAsset& asset)
    : MXKDictionaryCodableObject(), bookmarkURL_(asset.bookmarkURL_) {
  mergeDictionaryWithDictionaryFromObject(asset);
}

MXKAgendaAsset::MXKAgendaAsset(PFCoder& coder) {
  const auto& maker = MXKAgendaAssetBookmarkMakerInstalled();
  // The maker names the class to decode, and the cast gives null for an object that is not a
  // bookmark, which then counts as a missing one.
  bookmarkURL_ = std::dynamic_pointer_cast<const MXKBookmarkURL>(coder.decodeObjectOfClass(maker.className, kBookmarkURL));
  // The bookmark is never absent; an archive without one gives the empty one.
  if (!bookmarkURL_) bookmarkURL_ = maker.emptyBookmark();
}

std::shared_ptr<MXKAgendaAsset> MXKAgendaAsset::initWithDictionary(const PFValue::Dictionary& dictionary) {
  auto* form = MXKDictionaryDictionary(dictionary, kBookmarkURL);
  // Returns before the maker is fetched, so a dictionary without a bookmark form is refused even
  // when no maker is installed.
  if (!form) return nullptr;
  auto bookmark = MXKAgendaAssetBookmarkMakerInstalled().bookmarkWithDictionary(*form);
  if (!bookmark) return nullptr;
  return std::shared_ptr<MXKAgendaAsset>(new MXKAgendaAsset(dictionary, std::move(bookmark)));
}

PFValue::Dictionary MXKAgendaAsset::dictionaryValue() const {
  auto dictionary = MXKDictionaryCodableObject::dictionaryValue();
  dictionary.insert_or_assign(kBookmarkURL, bookmarkURL_->dictionaryValue());
  return dictionary;
}

std::shared_ptr<MXKAgendaAsset> MXKAgendaAsset::copy() const { return std::make_shared<MXKAgendaAsset>(*this); }

std::shared_ptr<MXKMutableAgendaAsset> MXKAgendaAsset::mutableCopy() const {
  return std::make_shared<MXKMutableAgendaAsset>(*this);
}

void MXKAgendaAsset::encodeWithCoder(PFCoder& coder) const { coder.encodeObject(bookmarkURL_, kBookmarkURL); }

bool MXKAgendaAsset::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (!isKindEitherDirection(other)) return false;
  auto* asset = dynamic_cast<const MXKAgendaAsset*>(&other);
  // Compares the bookmarks as objects, so two assets holding separate but equal bookmarks are
  // equal.
  return asset && PFObjectsEqual(bookmarkURL_, asset->bookmarkURL_);
}

std::size_t MXKAgendaAsset::hash() const { return bookmarkURL_->hash(); }

std::string MXKAgendaAsset::description() const {
  return MXKModelDescription(className(), {{"bookmarkURL", bookmarkURL_->description()}});
}

void MXKMutableAgendaAsset::setBookmarkURL(MXKBookmarkURLRef bookmarkURL) {
  // Checked before the move, which would leave the parameter null. Setting another bookmark can
  // change the asset's hash, so an asset should not be altered while it is a key in a hashed
  // container.
  PF_ASSERT(bookmarkURL != nullptr, "Invalid parameter not satisfying: %@", "bookmarkURL != nil");
  bookmarkURL_ = std::move(bookmarkURL);
}
