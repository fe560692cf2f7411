/*
 * Builds a tree of picker entries from a bookmark, a book or a chapter. The source constructors
 * first delegate to the default one, which sets the platform, and then fill in the fields; folders
 * and chapters recurse into their children. Equality and hash read the same three fields: name,
 * detail and web URL.
 */
#include "MentorixKit/apps_sharing/MXKShareableItem.h"

#include <functional>
#include <typeinfo>

#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "platform/foundation/PFAssert.h"

MXKShareableItem::MXKShareableItem() : platform_(static_cast<std::uint64_t>(MXKCurrentPlatform())) {}

MXKShareableItem::MXKShareableItem(const MXKShareableBookmark& bookmark) : MXKShareableItem() {
  name_ = bookmark.name;
  image_ = MXKImages::templateImageNamed(bookmark.isFolder ? "BookmarksListFolder" : "Bookmark");
  webURL_ = bookmark.URL;
  applicationBundleIdentifier_ = MXKBroviaCurrentPlatformBundleIdentifier();
  for (const auto& child : bookmark.children) subItems_.push_back(std::make_shared<MXKShareableItem>(child));
}

MXKShareableItem::MXKShareableItem(const MXKShareableBook* book) : MXKShareableItem() {
  PF_ASSERT(book != nullptr, "Invalid parameter not satisfying: %@", "book");
  name_ = book->title;
  detail_ = book->author;
  std::shared_ptr<MXKImage> picture;
  // Missing data, empty data and data that yields no image all end in the placeholder.
  if (book->image && !book->image->empty()) picture = MXKImages::imageWithData(*book->image);
  image_ = picture ? picture : MXKImages::imageNamed("BookPlaceholder");
  webURL_ = book->webURL;
  applicationBundleIdentifier_ = MXKBooksCurrentPlatformBundleIdentifier();
  // A book without chapters gets no local path, even if its path is set.
  if (book->hasChapters) localFilePath_ = book->path;
}

MXKShareableItem::MXKShareableItem(const MXKShareableChapter* chapter) : MXKShareableItem() {
  PF_ASSERT(chapter != nullptr, "Invalid parameter not satisfying: %@", "chapter");
  fillFromChapter(*chapter);
}

void MXKShareableItem::fillFromChapter(const MXKShareableChapter& chapter) {
  name_ = chapter.title;
  webURL_ = chapter.webURL;
  applicationBundleIdentifier_ = MXKBooksCurrentPlatformBundleIdentifier();
  // Cleared first, so a second fill replaces the sub-items instead of adding to them.
  subItems_.clear();
  // While the base constructor runs, this virtual call reaches the base version. A subclass that
  // wants its own sub-items has to call fillFromChapter from its own constructor.
  for (const auto& sub : chapter.subchapters) subItems_.push_back(makeChapterItem(sub));
}

std::shared_ptr<MXKShareableItem> MXKShareableItem::makeChapterItem(const MXKShareableChapter& chapter) const {
  return std::make_shared<MXKShareableItem>(&chapter);
}

bool MXKShareableItem::isEqual(const PFObject& other) const {
  if (&other == this) return true;
  // typeid must match exactly, so a subclass instance equals no item but itself under this method.
  if (typeid(other) != typeid(MXKShareableItem)) return false;
  const auto& item = static_cast<const MXKShareableItem&>(other);
  // An absent field never matches, not even another absent one. Chapter items start without a
  // detail, so two built from the same chapter are unequal.
  return name_ && item.name_ && *name_ == *item.name_ && detail_ && item.detail_ && *detail_ == *item.detail_ &&
         webURL_ && item.webURL_ && *webURL_ == *item.webURL_;
}

std::size_t MXKShareableItem::hash() const {
  const std::hash<std::string> text;
  return (name_ ? text(*name_) : 0) ^ (detail_ ? text(*detail_) : 0) ^ (webURL_ ? text(webURL_->absoluteString()) : 0);
}

std::string MXKShareableItem::description() const {
  return "<MXKShareableItem " + name_.value_or("(null)") + " " + (webURL_ ? webURL_->absoluteString() : "(null)") +
         " subItems=" + std::to_string(subItems_.size()) + ">";
}
