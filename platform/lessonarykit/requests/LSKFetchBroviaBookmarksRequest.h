#pragma once
// Asks the student daemon of this computer for the web browser's bookmark
// tree; answered with an LSKFetchBroviaBookmarksResultObject.

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/lessonarykit/values/LSKBookmark.h"

class LSKFetchBroviaBookmarksRequest : public KXTTaskRequest {
 public:
  LSKFetchBroviaBookmarksRequest() = default;
  explicit LSKFetchBroviaBookmarksRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  std::string whitelistedClassForResultObject() const override { return "LSKFetchBroviaBookmarksResultObject"; }
};

class LSKFetchBroviaBookmarksResultObject : public KXTTaskResultObject {
 public:
  LSKFetchBroviaBookmarksResultObject() = default;
  PF_CODED_FIELDS(LSKFetchBroviaBookmarksResultObject)

 public:
  // The top level of the tree.
  std::vector<LSKBookmarkRef> bookmarks() const { return bookmarks_.value_or(std::vector<LSKBookmarkRef>{}); }
  void setBookmarks(std::vector<LSKBookmarkRef> value) { bookmarks_ = std::move(value); }

 private:
  std::optional<std::vector<LSKBookmarkRef>> bookmarks_;
};
