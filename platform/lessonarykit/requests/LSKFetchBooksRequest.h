/*
 * Defines two exchanges with the same shape: a request names its result class by a string, and the
 * result carries one list. The results store that list as an optional for coding but hand it out
 * as a plain vector, so callers need no check for absence.
 */
#pragma once
// Asks the books service of this computer for its books (with their covers
// when `includeImages`); answered with an LSKFetchBooksResultObject.

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/lessonarykit/values/LSKBook.h"

class LSKFetchBooksRequest : public KXTTaskRequest {
 public:
  LSKFetchBooksRequest() = default;
  PF_CODED_FIELDS(LSKFetchBooksRequest)

 public:
  bool includeImages() const { return includeImages_; }
  // Off unless set, so covers have to be asked for.
  void setIncludeImages(bool value) { includeImages_ = value; }
  // Has to match the name the result class is registered under; as it is a string, the compiler
  // does not notice when a rename misses it.
  std::string whitelistedClassForResultObject() const override { return "LSKFetchBooksResultObject"; }

 private:
  bool includeImages_ = false;
};

// The answer to LSKFetchBooksRequest.
class LSKFetchBooksResultObject : public KXTTaskResultObject {
 public:
  LSKFetchBooksResultObject() = default;
  PF_CODED_FIELDS(LSKFetchBooksResultObject)

 public:
  // Builds a new vector on each call, and an absent list comes out empty. Keep the result in a
  // variable: iterators from two calls belong to two different vectors.
  std::vector<LSKBookRef> books() const { return books_.value_or(std::vector<LSKBookRef>{}); }
  // Makes the list present even when the vector is empty; there is no setter that makes it absent
  // again.
  void setBooks(std::vector<LSKBookRef> value) { books_ = std::move(value); }

 private:
  std::optional<std::vector<LSKBookRef>> books_;
};

// Asks the books service for the chapters of one book, named by the
// identifier and identifier type of its web address and by its file.
class LSKFetchChaptersRequest : public KXTTaskRequest {
 public:
  LSKFetchChaptersRequest() = default;
  PF_CODED_FIELDS(LSKFetchChaptersRequest)

 public:
  // The three texts are independent optionals, and nothing here requires one of them to be set.
  const std::optional<std::string>& identifier() const { return identifier_; }
  void setIdentifier(std::optional<std::string> value) { identifier_ = std::move(value); }
  const std::optional<std::string>& identifierType() const { return identifierType_; }
  void setIdentifierType(std::optional<std::string> value) { identifierType_ = std::move(value); }
  const std::optional<std::string>& path() const { return path_; }
  void setPath(std::optional<std::string> value) { path_ = std::move(value); }
  std::string whitelistedClassForResultObject() const override { return "LSKFetchChaptersResultObject"; }

 private:
  std::optional<std::string> identifier_;
  std::optional<std::string> identifierType_;
  std::optional<std::string> path_;
};

// The answer to LSKFetchChaptersRequest, built like the books result.
class LSKFetchChaptersResultObject : public KXTTaskResultObject {
 public:
  LSKFetchChaptersResultObject() = default;
  PF_CODED_FIELDS(LSKFetchChaptersResultObject)

 public:
  // A copy as well, so changing the returned vector leaves the result as it was; setChapters() is
  // the way to replace the list.
  std::vector<LSKChapterRef> chapters() const { return chapters_.value_or(std::vector<LSKChapterRef>{}); }
  void setChapters(std::vector<LSKChapterRef> value) { chapters_ = std::move(value); }

 private:
  std::optional<std::vector<LSKChapterRef>> chapters_;
};
