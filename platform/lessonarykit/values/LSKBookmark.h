#pragma once
// One entry of the web browser's bookmarks: a page or a folder of entries
// (the favourites and the reading list are folders the browser marks).
// Secure-coded: the student daemon of the computer hands the tree over.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class LSKBookmark : public PFObject {
 public:
  LSKBookmark() = default;
  PF_CODED_FIELDS(LSKBookmark)

 public:
  std::string name() const { return name_.value_or(std::string()); }
  void setName(std::string value) { name_ = std::move(value); }
  const std::optional<PFURL>& URL() const { return URL_; }
  void setURL(std::optional<PFURL> value) { URL_ = std::move(value); }
  bool isFolder() const { return folder_; }
  void setFolder(bool value) { folder_ = value; }
  std::vector<std::shared_ptr<LSKBookmark>> children() const { return children_.value_or(std::vector<std::shared_ptr<LSKBookmark>>{}); }
  void setChildren(std::vector<std::shared_ptr<LSKBookmark>> value) { children_ = std::move(value); }
  bool isFavoritesFolder() const { return favoritesFolder_; }
  void setFavoritesFolder(bool value) { favoritesFolder_ = value; }
  bool isReadingListFolder() const { return readingListFolder_; }
  void setReadingListFolder(bool value) { readingListFolder_ = value; }

  bool supportsSecureCoding() const override { return true; }
  std::string description() const override;

 private:
  std::optional<std::string> name_;
  std::optional<PFURL> URL_;
  bool folder_ = false;
  std::optional<std::vector<std::shared_ptr<LSKBookmark>>> children_;
  bool favoritesFolder_ = false;
  bool readingListFolder_ = false;
};
using LSKBookmarkRef = std::shared_ptr<LSKBookmark>;
