#pragma once
// One entry of the teacher's content pickers: a browser bookmark or a
// bookmarks folder, a book, or a chapter of a book, with the texts, picture
// and addresses a navigate or share action sends. Items nest. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class MXKImage;

// What the pickers read of a browser bookmark, a book and a chapter.
struct MXKShareableBookmark {
  std::optional<std::string> name;
  std::optional<PFURL> URL;
  bool isFolder = false;
  std::vector<MXKShareableBookmark> children;
};
struct MXKShareableChapter {
  std::optional<std::string> title;
  std::optional<PFURL> webURL;
  std::vector<MXKShareableChapter> subchapters;
};
struct MXKShareableBook {
  std::optional<std::string> title;
  std::optional<std::string> author;
  bool hasChapters = false;
  std::optional<std::string> path;
  std::optional<PFData> image;
  std::optional<PFURL> webURL;
};

class MXKShareableItem : public PFObject {
 public:
  // No texts, no sub-items, the current platform.
  MXKShareableItem();
  // The bookmark and, recursively, its children (always of this class).
  explicit MXKShareableItem(const MXKShareableBookmark& bookmark);
  // A missing book or chapter is a programming error (fatal).
  explicit MXKShareableItem(const MXKShareableBook* book);
  explicit MXKShareableItem(const MXKShareableChapter* chapter);

  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  const std::optional<std::string>& detail() const { return detail_; }
  void setDetail(std::optional<std::string> value) { detail_ = std::move(value); }
  const std::shared_ptr<MXKImage>& image() const { return image_; }
  void setImage(std::shared_ptr<MXKImage> value) { image_ = std::move(value); }
  const std::optional<PFURL>& webURL() const { return webURL_; }
  void setWebURL(std::optional<PFURL> value) { webURL_ = std::move(value); }
  const std::optional<std::string>& applicationBundleIdentifier() const { return applicationBundleIdentifier_; }
  void setApplicationBundleIdentifier(std::optional<std::string> value) {
    applicationBundleIdentifier_ = std::move(value);
  }
  const std::optional<std::string>& localFilePath() const { return localFilePath_; }
  void setLocalFilePath(std::optional<std::string> value) { localFilePath_ = std::move(value); }
  std::uint64_t platform() const { return platform_; }
  void setPlatform(std::uint64_t value) { platform_ = value; }
  const std::vector<std::shared_ptr<MXKShareableItem>>& subItems() const { return subItems_; }
  void setSubItems(std::vector<std::shared_ptr<MXKShareableItem>> items) { subItems_ = std::move(items); }
  // No web URL and no sub-items.
  bool isDisabled() const { return !webURL_ && subItems_.empty(); }

  // Equal to itself, or to an item of exactly this class whose name, detail
  // and web URL are all present and equal.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 protected:
  // The item of a sub-chapter, of the receiver's own class.
  virtual std::shared_ptr<MXKShareableItem> makeChapterItem(const MXKShareableChapter& chapter) const;
  void fillFromChapter(const MXKShareableChapter& chapter);

 private:
  std::optional<std::string> name_;
  std::optional<std::string> detail_;
  std::shared_ptr<MXKImage> image_;
  std::optional<PFURL> webURL_;
  std::optional<std::string> applicationBundleIdentifier_;
  std::optional<std::string> localFilePath_;
  std::uint64_t platform_ = 0;
  std::vector<std::shared_ptr<MXKShareableItem>> subItems_;
};
