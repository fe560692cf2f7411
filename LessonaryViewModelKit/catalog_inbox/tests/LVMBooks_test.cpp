// The books side: the books source and its chapter lookup, book and chapter
// rows of the tree, and the process's book cache, against the books service
// as a test scripts it.
#include <gtest/gtest.h>

#include "LessonaryViewModelKit/catalog_inbox/books/LVMBookCache.h"
#include "LessonaryViewModelKit/catalog_inbox/books/LVMBooksProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMConcreteNavigationItemViewModelProvider.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "MentorixKit/apps_sharing/MXKShareableItem.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKNoOpImage.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/testing/LSKScriptedBooksService.h"

namespace lvm_books_test {

using Book = LSKScriptedBooksService;

// Keeps the list's order, so comparing the result checks order as well as content.
std::vector<std::string> titles(const std::vector<LVMNavigationItemRef>& items) {
  std::vector<std::string> result;
  for (const auto& item : items) result.push_back(item->title());
  return result;
}

// An item without a name still takes a place as "(none)", so it shows up in a comparison instead
// of vanishing.
std::vector<std::string> names(const std::vector<std::shared_ptr<MXKShareableItem>>& items) {
  std::vector<std::string> result;
  for (const auto& item : items) result.push_back(item->name().value_or("(none)"));
  return result;
}

// False unless both are no-op images, so two missing pictures do not count as the same.
bool sameImage(const std::shared_ptr<MXKImage>& a, const std::shared_ptr<MXKImage>& b) {
  auto first = std::dynamic_pointer_cast<MXKNoOpImage>(a);
  auto second = std::dynamic_pointer_cast<MXKNoOpImage>(b);
  return first && second && first->isEqual(*second);
}

class LVMBooksTest : public LSAAppTest {
 protected:
  LVMBooksTest() : LSAAppTest(Daemon::fake) {}
  void SetUp() override {
    LSAAppTest::SetUp();
    auto atlas = Book::book("Atlas", "https://books.example/store/atlas-1", true);
    // The order is deliberately not by name: the books source keeps it, which puts Atlas at index
    // 1, while the book cache sorts it.
    service.books = {Book::book("Book 10", "https://books.example/store/b10"), atlas,
                     Book::book("book 2", "https://books.example/store/b2")};
    // Keyed by the last part of the Atlas address, which is what a chapter request carries as its
    // identifier. Deltas lies inside Rivers, so the book has two top-level chapters, not three.
    service.chaptersByIdentifier["atlas-1"] = {
        Book::chapter("Rivers", "https://books.example/store/atlas-1#rivers",
                      {Book::chapter("Deltas", "https://books.example/store/atlas-1#deltas")}),
        Book::chapter("Mountains", "https://books.example/store/atlas-1#mountains")};
  }

  // Waits for the fetch so that tests can index into the list. EXPECT is used because a fatal
  // ASSERT cannot appear in a function that returns a value.
  std::shared_ptr<LVMBooksProvider> fetchedBooks() {
    auto books = LVMBooksProvider::make();
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return books->books().has_value(); }));
    return books;
  }

  // Tests script it through its error and answer fields. Its request lists run on through a whole
  // test, so later counts include earlier requests.
  LSKScriptedBooksService service;
};


TEST_F(LVMBooksTest, TheBooksSourceFetchesOnceWithCoversAndAsksForChaptersByTheBooksAddress) {
  auto books = LVMBooksProvider::make();
  EXPECT_FALSE(books->books().has_value()) << "absent until the fetch ends";
  int reports = 0;
  // Added before the main loop runs, so the single report counted below is the arrival of the
  // books.
  auto observation = books->observable().addObserver("books", PFKeyValueObservingOptionNew, [&](const auto&) { ++reports; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return books->books().has_value(); }));
  EXPECT_EQ(reports, 1);
  ASSERT_EQ(books->books()->size(), 3u);
  EXPECT_EQ((*books->books())[1]->title(), "Atlas");
  ASSERT_EQ(service.booksRequests.size(), 1u);
  EXPECT_TRUE(service.booksRequests[0]->includeImages());

  // The outer optional tells whether the callback has run, the inner one whether it brought
  // chapters. A failure is therefore a set outer value holding an empty inner one.
  std::optional<std::optional<std::vector<LSKChapterRef>>> answered;
  books->chaptersForBookAtPathWebURL("/books/Atlas.book", *(*books->books())[1]->webURL(),
                                     [&](auto chapters) { answered = std::move(chapters); });
  EXPECT_FALSE(answered.has_value()) << "never inside the call";
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return answered.has_value(); }));
  ASSERT_TRUE(answered->has_value());
  EXPECT_EQ((*answered)->size(), 2u);
  ASSERT_EQ(service.chaptersRequests.size(), 1u);
  EXPECT_EQ(service.chaptersRequests[0]->identifierType(), "books.example");
  EXPECT_EQ(service.chaptersRequests[0]->identifier(), "atlas-1");
  EXPECT_EQ(service.chaptersRequests[0]->path(), "/books/Atlas.book");

  // A failed chapter fetch answers with nothing.
  service.chaptersError = LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable);
  // Without this reset the wait below would end at once on the first answer.
  answered.reset();
  books->chaptersForBookAtPathWebURL("/books/Atlas.book", *(*books->books())[1]->webURL(),
                                     [&](auto chapters) { answered = std::move(chapters); });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return answered.has_value(); }));
  EXPECT_FALSE(answered->has_value());
  EXPECT_EQ(service.booksRequests.size(), 1u) << "the books are fetched once";
}

TEST_F(LVMBooksTest, AFailedOrSilentServiceLeavesNoBooksAndAnswersChaptersWithNothingInTime) {
  service.booksError = LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable);
  auto failed = LVMBooksProvider::make();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return service.booksRequests.size() == 1; }));
  // A recorded request does not mean its answer has been handled, so the loop runs until idle
  // before the list is checked.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(failed->books().has_value());

  service.booksError = nullptr;
  // From here the service holds requests instead of answering them.
  service.answers = false;
  auto silent = LVMBooksProvider::make();
  std::optional<std::optional<std::vector<LSKChapterRef>>> answered;
  silent->chaptersForBookAtPathWebURL("/books/Atlas.book", *PFURL::URLWithString("https://books.example/store/atlas-1"),
                                      [&](auto chapters) { answered = std::move(chapters); });
  // Two are held: the new provider's own book fetch and the chapter request. Both must have
  // arrived before the clock moves, so that the one advance covers both.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return service.held.size() == 2; }));
  // Moves the test's clock by the full timeout, so the test need not wait that long.
  clock.advance(LSKBooksServiceOperation::kDefaultTimeout);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return answered.has_value(); }));
  EXPECT_FALSE(answered->has_value());
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(silent->books().has_value());
}

// The books bound as the Navigate picker binds to them: answered by key,
// announced once when the service's answer arrives, and not at all when the
// service fails (the list stays absent).
TEST_F(LVMBooksTest, TheBooksAnswerByKeyAndAreAnnouncedOnlyWhenTheServiceAnswers) {
  auto books = LVMBooksProvider::make();
  // The closures below read this variable each time they run, so pointing it at another provider
  // redirects them.
  std::shared_ptr<LVMBooksProvider> shown = books;
  const auto figures = lvmCheckObservableKeys({
      "LVMBooksProvider",
      [&]() -> PFObservable& { return *shown; },
      LVMBooksProvider::observableKeys(),
      {{"books", [&] { return lvm_observableValue(shown->books()); }}},
      {
          {"the books service answers", {},
           [&] {
             // The answer is awaited inside the step, so its announcement falls where the check is
             // watching for it.
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return books->books().has_value(); }));
             ASSERT_EQ(books->books()->size(), 3u);
           },
           {"books"}},
      },
  });
  // Set only after the first provider has its books, so the failure hits the second one alone.
  service.booksError = LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable);
  // Its request is the second the service sees, which is why the step below waits for a count of
  // 2. That step also runs the loop until idle, to catch a late announcement, and its empty key
  // list means none may come.
  auto failed = LVMBooksProvider::make();
  shown = failed;
  (void)lvmCheckObservableKeys({
      "LVMBooksProvider",
      [&]() -> PFObservable& { return *shown; },
      LVMBooksProvider::observableKeys(),
      {{"books", [&] { return lvm_observableValue(shown->books()); }}},
      {
          {"the books service fails", {},
           [&] { ASSERT_TRUE(PFRunMainLoopUntil([&] { return service.booksRequests.size() == 2 && PFRunMainLoopUntilIdle(); })); },
           {}},
      },
  });
  EXPECT_FALSE(failed->books().has_value());
  // Writes the number of checked keys into the test's report; it asserts nothing.
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

TEST_F(LVMBooksTest, ABookRowLoadsItsChaptersOnceWhenSelectedAndAgainAfterAFailure) {
  auto books = fetchedBooks();
  auto tree = LVMConcreteNavigationItemViewModelProvider::make({.bookProvider = books});
  // The books never reach the picker: its one root is the browser's.
  ASSERT_EQ(titles(tree->children()), (std::vector<std::string>{"Brovia"}));
  EXPECT_FALSE(tree->bookmarkRoot()->hasChildren());

  auto atlasBook = (*books->books())[1];
  atlasBook->setImage(PFDataFromString(std::string("not a picture")));
  auto atlas = LVMConcreteNavigationItemViewModel::makeWithBook(*atlasBook);
  EXPECT_TRUE(atlas->isBook());
  // A book row claims children before it has any, so the two checks together describe a book whose
  // chapters are still to be fetched.
  EXPECT_TRUE(atlas->hasChildren()) << "chapters to load";
  EXPECT_TRUE(atlas->children().empty());
  EXPECT_EQ(atlas->filePath(), "/books/Atlas.book");
  EXPECT_EQ(atlas->emptyStateText(), "Books and PDFs you add in Vorel Books will appear here.");
  EXPECT_TRUE(sameImage(atlas->icon(), MXKImages::mentorixKitImageNamed("MXKBookPlaceholder")))
      << "cover data that is no picture shows the placeholder";
  auto copied = atlas->copy();
  EXPECT_FALSE(copied->hasChildren()) << "a copy has no chapters to load";
  EXPECT_TRUE(copied->isBook());

  // A failed fetch leaves the book as it was, and it can be selected again.
  service.chaptersError = LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable);
  tree->fetchChildrenForItemIfNeeded(atlas);
  // A failed fetch leaves the children empty, so its end has to be read from the flag and not from
  // the list.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !atlas->isFetchingChapters(); }));
  EXPECT_TRUE(atlas->children().empty());
  EXPECT_TRUE(atlas->hasChildren());

  // Two selections while the fetch is in flight start one fetch.
  service.chaptersError = nullptr;
  tree->fetchChildrenForItemIfNeeded(atlas);
  tree->fetchChildrenForItemIfNeeded(atlas);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !atlas->children().empty(); }));
  // One request is the earlier failure and one serves both selections; a second fetch in flight
  // would make it 3.
  EXPECT_EQ(service.chaptersRequests.size(), 2u);
  ASSERT_EQ(titles(atlas->children()), (std::vector<std::string>{"Rivers", "Mountains"}));
  const auto& rivers = atlas->children()[0];
  EXPECT_EQ(titles(rivers->children()), (std::vector<std::string>{"Deltas"}));
  EXPECT_EQ(rivers->url(), PFURL::URLWithString("https://books.example/store/atlas-1#rivers"));
  EXPECT_EQ(rivers->icon(), nullptr);
  EXPECT_FALSE(rivers->isTemplateImage());
  EXPECT_EQ(rivers->parent().get(), atlas.get());

  // Loaded chapters are not fetched again; copies carry them.
  tree->fetchChildrenForItemIfNeeded(atlas);
  // Gives a wrongly started fetch time to reach the service before the requests are counted.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(service.chaptersRequests.size(), 2u);
  auto withChapters = atlas->copy();
  EXPECT_EQ(titles(withChapters->children()), (std::vector<std::string>{"Rivers", "Mountains"}));
  // The copied chapters name the copy as their parent, so copying makes new chapter rows. A row
  // shared by both books could point back to only one of them.
  EXPECT_EQ(withChapters->children()[0]->parent().get(), withChapters.get());

  // Bookmark folders never fetch.
  tree->fetchChildrenForItemIfNeeded(tree->bookmarkRoot());
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(service.chaptersRequests.size(), 2u);
}

TEST_F(LVMBooksTest, TheBookCacheCoalescesUpdatesAndPublishesTheBooksByName) {
  auto cache = LVMBookCache::sharedCache();
  EXPECT_EQ(LVMBookCache::sharedCache(), cache);
  EXPECT_FALSE(cache->books().has_value());
  std::vector<std::string> ran;
  // Records the list's size at the moment the completion runs. "first: 3" shows that the books are
  // published before the completions; the other order would give "first: 0".
  cache->updateWithCompletion([&] { ran.push_back("first: " + std::to_string(cache->books() ? cache->books()->size() : 0)); });
  cache->updateWithCompletion([&] { ran.push_back("second"); });
  // A request without a completion joins the same fetch, so three requests leave two entries in
  // the record.
  cache->updateWithCompletion();
  EXPECT_TRUE(cache->isUpdating());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"first: 3", "second"}));
  EXPECT_EQ(service.booksRequests.size(), 1u) << "one fetch for three requests";
  EXPECT_TRUE(service.booksRequests[0]->includeImages());
  ASSERT_TRUE(cache->books().has_value());
  // Sorted without regard to case and with numbers by value. A plain character comparison would
  // put "Book 10" before "book 2", as a capital B sorts before a small one.
  EXPECT_EQ(names(*cache->books()), (std::vector<std::string>{"Atlas", "book 2", "Book 10"}));
  EXPECT_EQ((*cache->books())[0]->detail(), "Author of Atlas");
  EXPECT_FALSE(cache->isUpdating());

  // A request after the publish fetches again; a failed fetch removes the
  // list and still runs the completion.
  service.booksError = LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable);
  bool done = false;
  cache->updateWithCompletion([&] { done = true; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return done; }));
  // One fetch for the three joined requests and one for this update, which came after the publish
  // and so could not join them.
  EXPECT_EQ(service.booksRequests.size(), 2u);
  EXPECT_FALSE(cache->books().has_value());
}

TEST_F(LVMBooksTest, ACacheGoneBeforeItsPublishSetsNothingAndItsCompletionsStillRun) {
  service.answers = false;
  // An instance of its own and not the shared cache, so that the reset below can drop it while its
  // fetch is held.
  auto cache = std::make_shared<LVMBookCache>();
  int completions = 0;
  cache->updateWithCompletion([&] { ++completions; });
  cache->updateWithCompletion([&] { ++completions; });
  // The fetch must have reached the service before the cache goes, or there would be no held
  // answer to release. Two updates again make one request.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return service.held.size() == 1; }));
  cache.reset();
  service.answerHeld();
  // Both completions are owed although the cache that took them no longer exists.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return completions == 2; }));
  // The late answer must not end up in the shared cache either.
  EXPECT_FALSE(LVMBookCache::sharedCache()->books().has_value());
}

}  // namespace lvm_books_test
