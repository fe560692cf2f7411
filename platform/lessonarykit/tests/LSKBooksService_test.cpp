// The books service: its requests and answers cross a task connection to
// the stand-in, which refuses what nobody answers; a service that never
// answers ends the operation after its time-out.
#include <gtest/gtest.h>

#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/books/LSKBooksService.h"
#include "platform/lessonarykit/testing/LSKScriptedBooksService.h"

namespace {

// Queues the operation and returns without waiting, so a test can act while it runs. Callers name
// the operation type and the request type is deduced; the common base type returned lets
// `finished` take either fetch.
template <class Operation, class Request>
std::shared_ptr<KXTOperation> start(std::shared_ptr<Request> request, double timeout = LSKBooksServiceOperation::kDefaultTimeout) {
  auto operation = std::make_shared<Operation>(std::move(request), timeout);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  return operation;
}

// Runs the main loop until the operation ends and hands it back, so calls can be nested around
// `start`. It uses EXPECT because ASSERT macros need a function returning void; a wait that gives
// up is recorded, but the test goes on.
std::shared_ptr<KXTOperation> finished(const std::shared_ptr<KXTOperation>& operation) {
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  return operation;
}

TEST(LSKBooksService, WithoutAnAnswerInstalledTheServiceIsNotAvailable) {
  // Time moves only when a test advances it, so the time-out cannot be what ends this fetch.
  PFScopedManualClock clock;
  // No scripted service is alive here, so no handler is installed for the request.
  auto fetch = finished(start<LSKFetchBooksFromBooksServiceOperation>(std::make_shared<LSKFetchBooksRequest>()));
  ASSERT_NE(fetch->error(), nullptr);
  EXPECT_TRUE(fetch->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable));
  EXPECT_EQ(fetch->error()->localizedDescription(), "The books service is not available on this computer.");
  EXPECT_EQ(fetch->resultObject(), nullptr);
}

TEST(LSKBooksService, BooksAndChaptersComeOverTheConnectionAsTheServiceSentThem) {
  PFScopedManualClock clock;
  LSKScriptedBooksService service;
  auto atlas = LSKScriptedBooksService::book("Atlas", "https://books.example/atlas", true);
  atlas->setImage(PFData{1, 2, 3});
  service.books = {atlas, LSKScriptedBooksService::book("Notes", "https://books.example/notes")};
  // The key has to equal the identifier set on the chapter request below; with any other the
  // scripted service would answer with an empty list.
  service.chaptersByIdentifier["atlas"] = {LSKScriptedBooksService::chapter(
      "Part 1", "https://books.example/atlas#1", {LSKScriptedBooksService::chapter("1.1", "https://books.example/atlas#1.1")})};

  auto request = std::make_shared<LSKFetchBooksRequest>();
  // Without this the scripted service leaves the cover out and the image comparison below fails.
  request->setIncludeImages(true);
  auto fetch = finished(start<LSKFetchBooksFromBooksServiceOperation>(request));
  ASSERT_EQ(fetch->error(), nullptr) << PFVerboseDescription(fetch->error());
  auto books = std::dynamic_pointer_cast<LSKFetchBooksResultObject>(fetch->resultObject());
  ASSERT_NE(books, nullptr);
  ASSERT_EQ(books->books().size(), 2u);
  EXPECT_NE(books->books()[0], atlas) << "decoded from the wire, not handed over";
  EXPECT_EQ(books->books()[0]->title(), "Atlas");
  EXPECT_EQ(books->books()[0]->author(), "Author of Atlas");
  EXPECT_EQ(books->books()[0]->image(), (PFData{1, 2, 3}));
  EXPECT_EQ(books->books()[0]->path(), "/books/Atlas.book");
  EXPECT_TRUE(books->books()[0]->hasChapters());
  EXPECT_FALSE(books->books()[1]->hasChapters());
  ASSERT_EQ(service.booksRequests.size(), 1u);
  // Looks at the request as the service received it, so the flag made the way across too.
  EXPECT_TRUE(service.booksRequests[0]->includeImages());

  auto chaptersRequest = std::make_shared<LSKFetchChaptersRequest>();
  chaptersRequest->setIdentifier(std::string("atlas"));
  chaptersRequest->setIdentifierType(std::string("books.example"));
  chaptersRequest->setPath(std::string("/books/Atlas.book"));
  auto chapters = finished(start<LSKFetchChaptersFromBooksServiceOperation>(chaptersRequest));
  auto result = std::dynamic_pointer_cast<LSKFetchChaptersResultObject>(chapters->resultObject());
  ASSERT_NE(result, nullptr) << PFVerboseDescription(chapters->error());
  ASSERT_EQ(result->chapters().size(), 1u);
  EXPECT_EQ(result->chapters()[0]->title(), "Part 1");
  ASSERT_EQ(result->chapters()[0]->subchapters().size(), 1u);
  // Subchapters are carried along with their parent, and the part of the address after # is kept.
  EXPECT_EQ(result->chapters()[0]->subchapters()[0]->webURL(), PFURL::URLWithString("https://books.example/atlas#1.1"));
  ASSERT_EQ(service.chaptersRequests.size(), 1u);
  EXPECT_EQ(service.chaptersRequests[0]->identifierType(), "books.example");
  EXPECT_EQ(service.chaptersRequests[0]->path(), "/books/Atlas.book");

  // The handler reads this at each request, so the earlier fetch succeeded and the next one fails.
  // The same request object serves both operations.
  service.chaptersError = LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable);
  auto failed = finished(start<LSKFetchChaptersFromBooksServiceOperation>(chaptersRequest));
  ASSERT_NE(failed->error(), nullptr);
  EXPECT_TRUE(failed->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable));
}

TEST(LSKBooksService, AServiceThatNeverAnswersTimesOutAndACancelEndsAtOnce) {
  PFScopedManualClock clock;
  LSKScriptedBooksService service;
  // From here on the handler only puts operations into `held`.
  service.answers = false;
  auto silent = start<LSKFetchBooksFromBooksServiceOperation>(std::make_shared<LSKFetchBooksRequest>());
  // Waits for the request to reach the service before the clock moves, so the time-out is measured
  // on an operation known to be running.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return service.held.size() == 1; }));
  clock.advance(LSKBooksServiceOperation::kDefaultTimeout - 1);
  // Lets all pending work run, so a time-out that came a second early would show in the next
  // check.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(silent->isFinished());
  // The total is now exactly the default time-out, which is enough to end the operation.
  clock.advance(1);
  finished(silent);
  ASSERT_NE(silent->error(), nullptr);
  EXPECT_TRUE(silent->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorTimedOut));
  // The connection went with it: the service's operation was cancelled.
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return service.held[0]->isCanceled(); }));

  auto cancelled = start<LSKFetchChaptersFromBooksServiceOperation>(std::make_shared<LSKFetchChaptersRequest>());
  // The timed-out request is still in `held`, so the second arrival makes two.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return service.held.size() == 2; }));
  // The clock stands still from here, so only the cancel can end the operation.
  cancelled->cancel();
  finished(cancelled);
  ASSERT_NE(cancelled->error(), nullptr);
  // A cancel carries the error domain of the operation framework, whereas the time-out above
  // carries the kit's own.
  EXPECT_TRUE(cancelled->error()->isErrorWithDomainCode(KXTErrorDomain, KXTErrorCancelled));
}

}  // namespace
