#pragma once
// Test only, header only: answers of the books service stand-in scripted by
// a test. While it lives it answers book fetches with `books` (covers left
// out unless the request asks for them) and chapter fetches with the
// chapters listed under the request's identifier (none: an empty list),
// records every request, fails with the given errors, or holds requests
// unanswered. Held requests end with `heldEnd` when it goes.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/lessonarykit/books/LSKBooksService.h"

class LSKScriptedBooksService {
 public:
  std::vector<LSKBookRef> books;
  std::map<std::string, std::vector<LSKChapterRef>> chaptersByIdentifier;
  PFErrorRef booksError, chaptersError;
  // false: requests are taken and never answered.
  bool answers = true;

  std::vector<std::shared_ptr<LSKFetchBooksRequest>> booksRequests;
  std::vector<std::shared_ptr<LSKFetchChaptersRequest>> chaptersRequests;
  std::vector<std::shared_ptr<KXTTaskOperation>> held;

  LSKScriptedBooksService() {
    auto& service = *LSKBooksServiceStandIn::shared();
    service.setHandlerForRequestClassName("LSKFetchBooksRequest", [this](const auto& operation) {
      auto request = std::dynamic_pointer_cast<LSKFetchBooksRequest>(operation->request());
      booksRequests.push_back(request);
      if (!answers) return held.push_back(operation);
      if (booksError) return operation->endOperationWithError(booksError);
      std::vector<LSKBookRef> answer;
      for (const auto& book : books) {
        auto copy = std::make_shared<LSKBook>();
        copy->setTitle(book->title());
        copy->setAuthor(book->author());
        copy->setWebURL(book->webURL());
        copy->setPath(book->path());
        copy->setHasChapters(book->hasChapters());
        if (request->includeImages()) copy->setImage(book->image());
        answer.push_back(copy);
      }
      auto result = std::make_shared<LSKFetchBooksResultObject>();
      result->setBooks(std::move(answer));
      operation->endOperationWithResultObject(result);
    });
    service.setHandlerForRequestClassName("LSKFetchChaptersRequest", [this](const auto& operation) {
      auto request = std::dynamic_pointer_cast<LSKFetchChaptersRequest>(operation->request());
      chaptersRequests.push_back(request);
      if (!answers) return held.push_back(operation);
      if (chaptersError) return operation->endOperationWithError(chaptersError);
      auto result = std::make_shared<LSKFetchChaptersResultObject>();
      if (auto found = chaptersByIdentifier.find(request->identifier().value_or(""));
          found != chaptersByIdentifier.end()) {
        result->setChapters(found->second);
      }
      operation->endOperationWithResultObject(result);
    });
  }
  ~LSKScriptedBooksService() {
    LSKBooksServiceStandIn::shared()->removeAllHandlers();
    for (const auto& operation : held) operation->endOperationWithError(heldEnd);
  }
  LSKScriptedBooksService(const LSKScriptedBooksService&) = delete;
  LSKScriptedBooksService& operator=(const LSKScriptedBooksService&) = delete;

  // Ends the held requests as they would have ended had they been answered.
  void answerHeld() {
    answers = true;
    auto operations = std::move(held);
    held.clear();
    for (const auto& operation : operations) operation->endOperationWithError(heldEnd);
  }

  PFErrorRef heldEnd = KXTErrorWithCodeAndUserInfo(KXTErrorCancelled);

  static LSKBookRef book(const std::string& title, const std::string& webURL, bool hasChapters = false) {
    auto made = std::make_shared<LSKBook>();
    made->setTitle(title);
    made->setAuthor(std::string("Author of ") + title);
    made->setWebURL(PFURL::URLWithString(webURL));
    made->setPath("/books/" + title + ".book");
    made->setHasChapters(hasChapters);
    return made;
  }
  static LSKChapterRef chapter(const std::string& title, const std::string& webURL,
                               std::vector<LSKChapterRef> subchapters = {}) {
    auto made = std::make_shared<LSKChapter>();
    made->setTitle(title);
    made->setWebURL(PFURL::URLWithString(webURL));
    made->setSubchapters(std::move(subchapters));
    return made;
  }
};
