#pragma once
// The books app's books and PDFs as its books service hands them over: a
// book with its cover and whether it has chapters, and a chapter with its
// subchapters. Secure-coded: they come from the service as archives.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class LSKBook : public PFObject {
 public:
  LSKBook() = default;
  PF_CODED_FIELDS(LSKBook)

 public:
  std::string title() const { return title_.value_or(std::string()); }
  void setTitle(std::string value) { title_ = std::move(value); }
  const std::optional<std::string>& author() const { return author_; }
  void setAuthor(std::optional<std::string> value) { author_ = std::move(value); }
  const std::optional<PFURL>& webURL() const { return webURL_; }
  void setWebURL(std::optional<PFURL> value) { webURL_ = std::move(value); }
  // The book's file on this computer.
  const std::optional<std::string>& path() const { return path_; }
  void setPath(std::optional<std::string> value) { path_ = std::move(value); }
  // The cover's image data (PNG), when asked for and there is one.
  const std::optional<PFData>& image() const { return image_; }
  void setImage(std::optional<PFData> value) { image_ = std::move(value); }
  bool hasChapters() const { return hasChapters_; }
  void setHasChapters(bool value) { hasChapters_ = value; }

  bool supportsSecureCoding() const override { return true; }
  std::string description() const override;

 private:
  std::optional<std::string> title_;
  std::optional<std::string> author_;
  std::optional<PFURL> webURL_;
  std::optional<std::string> path_;
  std::optional<PFData> image_;
  bool hasChapters_ = false;
};
using LSKBookRef = std::shared_ptr<LSKBook>;

class LSKChapter : public PFObject {
 public:
  LSKChapter() = default;
  PF_CODED_FIELDS(LSKChapter)

 public:
  std::string title() const { return title_.value_or(std::string()); }
  void setTitle(std::string value) { title_ = std::move(value); }
  const std::optional<PFURL>& webURL() const { return webURL_; }
  void setWebURL(std::optional<PFURL> value) { webURL_ = std::move(value); }
  std::vector<std::shared_ptr<LSKChapter>> subchapters() const {
    return subchapters_.value_or(std::vector<std::shared_ptr<LSKChapter>>{});
  }
  void setSubchapters(std::vector<std::shared_ptr<LSKChapter>> value) { subchapters_ = std::move(value); }

  bool supportsSecureCoding() const override { return true; }
  std::string description() const override;

 private:
  std::optional<std::string> title_;
  std::optional<PFURL> webURL_;
  std::optional<std::vector<std::shared_ptr<LSKChapter>>> subchapters_;
};
using LSKChapterRef = std::shared_ptr<LSKChapter>;
