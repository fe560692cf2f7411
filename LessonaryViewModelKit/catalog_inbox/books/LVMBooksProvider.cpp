/*
 * Fetches the book list when a provider is made and offers it as an observable value, and fetches
 * one book's chapters when asked. Both requests run on the background queue. The book list returns
 * through fetchBooksOperationDidFinish to setBooks, which notifies observers. Chapters are not
 * kept here: they go straight to the caller's completion.
 */
#include "LessonaryViewModelKit/catalog_inbox/books/LVMBooksProvider.h"

#include "LessonaryViewModelKit/catalog_inbox/support/LVMCatalogOperationSteps.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/books/LSKBooksService.h"

// The fetch starts here and not in the constructor, so a shared_ptr already owns the provider by
// then. A provider constructed directly has no books until setBooks is called.
std::shared_ptr<LVMBooksProvider> LVMBooksProvider::make() {
  auto provider = std::make_shared<LVMBooksProvider>();
  provider->fetchBooks();
  return provider;
}

const LVMObservableKeyTable& LVMBooksProvider::observableKeys() {
  using Provider = LVMBooksProvider;
  // The key must match the string passed to willChangeValueForKey and didChangeValueForKey in
  // setBooks.
  static const LVMObservableKeyTable table = LVMObservableKeyList<Provider>()
                                                 .key("books", &Provider::books)
                                                 .done("LVMBooksProvider");
  return table;
}

// Keys in the table are answered first, and others fall through to the base class.
PFValue LVMBooksProvider::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

// Serves as a hook: it tells keys_ that a key is about to be observed, and reports no dependent
// keys.
std::set<std::string> LVMBooksProvider::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

// The assignment must stay between the two notifications, so that observers can read the old value
// before it and the new one after. Setting an equal list notifies too.
void LVMBooksProvider::setBooks(std::optional<std::vector<LSKBookRef>> books) {
  PF_ASSERT_MAIN_THREAD();
  willChangeValueForKey("books");
  books_ = std::move(books);
  didChangeValueForKey("books");
}

void LVMBooksProvider::fetchBooks() {
  auto request = std::make_shared<LSKFetchBooksRequest>();
  request->setIncludeImages(true);
  auto operation = std::make_shared<LSKFetchBooksFromBooksServiceOperation>(request);
  lvm_whenOperationFinished(*operation, *this, &LVMBooksProvider::fetchBooksOperationDidFinish);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void LVMBooksProvider::fetchBooksOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  auto result = std::dynamic_pointer_cast<LSKFetchBooksResultObject>(operation->resultObject());
  if (!result) {
    lvm_lessonaryGeneral().error("Failed to fetch books from book service: %{public}@",
                                 PFVerboseDescription(operation->error(), "no result"));
    return;
  }
  // Works on a copy, so removing null entries leaves the operation's result as it was. A
  // successful fetch without books still sets an empty list, which differs from the absent value
  // before any success.
  auto books = result->books();
  std::erase(books, nullptr);
  setBooks(std::move(books));
}

void LVMBooksProvider::chaptersForBookAtPathWebURL(const std::string& path, const PFURL& webURL,
                                                   ChaptersCompletion completion) {
  PF_PARAMETER_ASSERT(completion != nullptr);
  auto request = std::make_shared<LSKFetchChaptersRequest>();
  request->setIdentifier(webURL.lastPathComponent());
  request->setIdentifierType(webURL.host());
  request->setPath(path);
  auto operation = std::make_shared<LSKFetchChaptersFromBooksServiceOperation>(request);
  // The completion is the caller's: it runs whether or not this provider
  // is still there, and never inside the operation's end.
  operation->addTargetSelectorForOperationEvents(
      nullptr,
      [completion = std::move(completion), address = webURL.absoluteString()](const std::shared_ptr<KXTOperation>& done) {
        // Stays absent on failure, whereas a book without chapters gives an empty list.
        std::optional<std::vector<LSKChapterRef>> chapters;
        if (auto result = std::dynamic_pointer_cast<LSKFetchChaptersResultObject>(done->resultObject())) {
          chapters = result->chapters();
          std::erase(*chapters, nullptr);
        } else {
          lvm_lessonaryGeneral().error("Failed to fetch chapters for %{public}@: %{public}@", address,
                                       PFVerboseDescription(done->error(), "no result"));
        }
        // The completion is copied, not moved, because captures are const in a lambda that is not
        // mutable.
        PFDispatchMain([completion, chapters = std::move(chapters)] { completion(chapters); });
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}
