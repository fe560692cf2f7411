#pragma once
// The books app's books and PDFs for the Navigate picker: fetched once with
// their covers from this computer's books service when the provider is made
// (observable "books": absent until a fetch succeeds; a failed fetch is
// logged and leaves it as it was; answered by key, observableKeys() in the
// .cpp), and the chapters of one book on request. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFURL.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/lessonarykit/values/LSKBook.h"

class LVMBookProviding {
 public:
  // Called on a later turn of the main loop with the chapters, or with
  // nothing when the fetch failed.
  using ChaptersCompletion = std::function<void(std::optional<std::vector<LSKChapterRef>> chapters)>;

  virtual ~LVMBookProviding() = default;
  virtual void chaptersForBookAtPathWebURL(const std::string& path, const PFURL& webURL,
                                           ChaptersCompletion completion) = 0;
  virtual const std::optional<std::vector<LSKBookRef>>& books() const = 0;
  // Observation of "books".
  virtual PFObservable& observable() = 0;
};

class LVMBooksProvider : public PFObject, public PFObservable, public LVMBookProviding {
 public:
  // Made, and fetching.
  static std::shared_ptr<LVMBooksProvider> make();
  LVMBooksProvider() = default;

  const std::optional<std::vector<LSKBookRef>>& books() const override { return books_; }
  void setBooks(std::optional<std::vector<LSKBookRef>> books);
  PFObservable& observable() override { return *this; }
  // The chapter request names the book by its web address: identifier = the
  // last path component, identifier type = the host; and by its file.
  void chaptersForBookAtPathWebURL(const std::string& path, const PFURL& webURL, ChaptersCompletion completion) override;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void fetchBooks();
  void fetchBooksOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);

  std::optional<std::vector<LSKBookRef>> books_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
