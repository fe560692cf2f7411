// Directory search as the app runs it: an iterator over the daemon proxy
// opens a session in the process's teacher daemon (whose school directory is
// the in-memory one under test) and pages through it with advance requests.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKAdvanceDirectorySearchOperation.h"
#include "MentorixKit/catalog/MXKRequestPerformerBackedUserDirectory.h"
#include "MentorixKit/catalog/MXKRequestPerformerBackedUserDirectoryIterator.h"
#include "MentorixKit/catalog/MXKSearchDirectoryOperation.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// Pages through the daemon's student directory and checks order, narrowing, refusal and the end of
// a session. The fixture connects a local proxy, search() builds an iterator on it, and
// fetchPages() issues several fetches at once, then runs the main loop until each completion has
// filled its Page. Completions also note their Page in `order`, so arrival can be compared with
// the order of asking. Requests that must bypass the iterator go through perform(). The iterator
// has to stay alive while its pages are awaited, because releasing it drops queued fetches.
struct Page {
  std::optional<std::vector<std::shared_ptr<MXKStudent>>> users;
  PFErrorRef error;
  bool arrived = false;
};

class DirectorySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    MXKDaemon::sharedDaemon();
    proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
    // connected proxy.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return proxy->currentStateName() == "Connected"; }));
  }

  std::shared_ptr<MXKRequestPerformerBackedUserDirectoryIterator> search(std::int64_t pageSize,
                                                                        std::optional<std::string> text = std::nullopt) {
    // Read against the long method name, the fixed arguments mean no course, students and not
    // mentorixs, and family name before given name. Without a text the search is not narrowed.
    return MXKRequestPerformerBackedUserDirectoryIterator::
        iteratorWithRequestPerformerOperationQueueCourseIdentifierSearchingForMentorixSearchStringSortingGivenNameFirstPageSize(
            proxy, KXTOperationQueue::lsk_backgroundQueue(), nullptr, false, std::move(text), false, pageSize);
  }

  // Asks for `count` pages at once; they are answered in order.
  std::vector<std::shared_ptr<Page>> fetchPages(MXKUserDirectoryIterator& iterator, int count) {
    std::vector<std::shared_ptr<Page>> pages;
    for (int i = 0; i < count; ++i) {
      // Shared with the completion, so an answer that comes after the wait has given up still has
      // somewhere to write.
      auto page = std::make_shared<Page>();
      pages.push_back(page);
      iterator.fetchNextUsersWithCompletion([page, this](auto users, PFErrorRef error) {
        page->users = std::move(users);
        page->error = error;
        page->arrived = true;
        order.push_back(page.get());
      });
    }
    EXPECT_TRUE(PFRunMainLoopUntil([&] {
      for (const auto& page : pages)
        if (!page->arrived) return false;
      return true;
    }));
    return pages;
  }

  KXTRemoteTaskOperationRef perform(std::shared_ptr<KXTTaskRequest> request) {
    auto operation = proxy->operationForRequest(std::move(request));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    return operation;
  }

  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
  // Bare pointers, valid only as long as the caller keeps the vector that fetchPages() returned.
  std::vector<Page*> order;
};

TEST_F(DirectorySearchTest, FetchesMadeBeforeTheSessionIsAnnouncedAreAnsweredInOrder) {
  auto iterator = search(40);
  // Nothing has run the main loop since the iterator was made, so the five fetches below are made
  // before a session exists and have to be held back.
  EXPECT_FALSE(iterator->isReadyToFetch());
  auto pages = fetchPages(*iterator, 5);
  ASSERT_TRUE(iterator->searchSessionID().has_value());
  std::vector<std::size_t> sizes;
  std::set<std::string> identifiers;
  // Kept outside the loop over pages, so the last student of one page is compared with the first
  // of the next.
  std::optional<std::pair<std::string, std::string>> previous;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(order[i], pages[i].get()) << "completions in the order of the fetches";
    ASSERT_EQ(pages[i]->error, nullptr) << pages[i]->error->verboseDescription();
    ASSERT_TRUE(pages[i]->users.has_value());
    sizes.push_back(pages[i]->users->size());
    for (const auto& student : *pages[i]->users) {
      identifiers.insert(student->studentIdentifier());
      // Family name first, matching the sort search() asks for. Equal keys are allowed, as two
      // students may share both names.
      auto key = std::make_pair(*student->familyName(), *student->givenName());
      if (previous) {
        EXPECT_LE(*previous, key) << "pages continue one sorted list";
      }
      previous = key;
    }
  }
  // 150 students in pages of 40 give three full pages and a rest of 30. The fifth fetch finds
  // nothing left and gets an empty page, not an error.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{40, 40, 40, 30, 0}));
  // The sizes add up to 150, so 150 distinct identifiers mean that no student was given out twice.
  EXPECT_EQ(identifiers.size(), 150u);
}

TEST_F(DirectorySearchTest, ASearchTextNarrowsThePages) {
  // Every premade family name is shared by fifteen users.
  auto pages = fetchPages(*search(10, "Dunmore"), 3);
  // Fifteen matches in pages of ten: 10, then 5, then an empty page that marks the end.
  ASSERT_EQ(pages[0]->users->size(), 10u);
  EXPECT_EQ(pages[1]->users->size(), 5u);
  EXPECT_EQ(pages[2]->users->size(), 0u);
  for (const auto& student : *pages[0]->users) EXPECT_EQ(*student->familyName(), "Dunmore");
}

TEST_F(DirectorySearchTest, ARefusedSessionFailsEveryFetchWithItsErrorAndSendsNoMore) {
  // Zero and a negative size are both out of range, and both fetches made up front must receive
  // the refusal.
  for (std::int64_t pageSize : {0, -3}) {
    auto iterator = search(pageSize);
    auto pages = fetchPages(*iterator, 2);
    for (const auto& page : pages) {
      ASSERT_NE(page->error, nullptr);
      EXPECT_EQ(page->error->code(), 2);
      EXPECT_FALSE(page->users.has_value());
    }
    // The iterator keeps the error that refused its session, and its userInfo names the offending
    // parameter.
    ASSERT_TRUE(iterator->latchedInitializationError());
    EXPECT_EQ(iterator->latchedInitializationError()->userInfo().at(kLSKInvalidParameterErrorKey), PFValue("pageSize"));
    // A later fetch fails at once, inside the call.
    bool called = false;
    iterator->fetchNextUsersWithCompletion([&](auto, PFErrorRef error) {
      called = true;
      EXPECT_EQ(error, iterator->latchedInitializationError());
    });
    // Checked without running the main loop in between, so only a completion called inside the
    // fetch itself can have set it.
    EXPECT_TRUE(called);
    EXPECT_FALSE(iterator->isPerfomingFetch());
  }
}

TEST_F(DirectorySearchTest, ReleasingTheIteratorEndsTheSessionAndLaterAdvancesGetError37) {
  // One student per page leaves the search far from exhausted, so the session ends because of the
  // release and not because it ran out.
  auto iterator = search(1);
  auto pages = fetchPages(*iterator, 1);
  ASSERT_EQ(pages[0]->users->size(), 1u);
  // Copied out now, since the identifier is still needed after the iterator is gone.
  PFUUID session = *iterator->searchSessionID();
  auto queue = MXKAdvanceDirectorySearchOperation::searchSessionQueue();
  auto running = MXKAdvanceDirectorySearchOperation::searchOperationWithSessionIdentifierOnOperationQueue(session, queue);
  ASSERT_TRUE(running);
  // Only a weak reference is kept, so the test does not prolong the operation's life. If it has
  // already been freed below, there is no error left to inspect and that check is skipped.
  std::weak_ptr<MXKSearchDirectoryOperation> weakRunning = running;
  running.reset();

  // A fetch still queued when the iterator goes is dropped uncalled.
  bool dropped = true;
  iterator->fetchNextUsersWithCompletion([&](auto, PFErrorRef) { dropped = false; });
  iterator.reset();
  // The session must have left the daemon's queue before the advance is sent; otherwise the
  // request might still find it running.
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return !MXKAdvanceDirectorySearchOperation::searchOperationWithSessionIdentifierOnOperationQueue(session, queue);
  }));
  if (auto ended = weakRunning.lock()) {
    ASSERT_NE(ended->error(), nullptr);
    EXPECT_EQ(ended->error()->code(), KXTErrorCancelled);
  }

  auto advance = std::make_shared<MXKAdvanceDirectorySearchRequest>();
  advance->setSearchSessionID(session);
  auto operation = perform(advance);
  ASSERT_NE(operation->error(), nullptr);
  EXPECT_EQ(operation->error()->domain(), MXKErrorDomain);
  EXPECT_EQ(operation->error()->code(), 37);
  EXPECT_EQ(operation->error()->localizedDescription(), "No active student directory search.");
  // Looked at last, after the main loop has served a whole further request, which gives a wrongly
  // kept completion time to show itself.
  EXPECT_TRUE(dropped);
}

TEST_F(DirectorySearchTest, AnAdvanceWithoutASessionIdentifierIsRefused) {
  // Leaving the identifier out is an invalid parameter, code 2, unlike the well-formed but ended
  // session above, which gets 37.
  auto operation = perform(std::make_shared<MXKAdvanceDirectorySearchRequest>());
  ASSERT_NE(operation->error(), nullptr);
  EXPECT_EQ(operation->error()->code(), 2);
  EXPECT_EQ(operation->error()->userInfo().at(kLSKInvalidParameterErrorKey), PFValue("searchSessionID"));
}

TEST_F(DirectorySearchTest, TheDirectoryFormsTheSearchRequest) {
  auto directory = MXKRequestPerformerBackedUserDirectory::studentDirectoryWithRequestPerformerOperationQueue(
      proxy, KXTOperationQueue::lsk_backgroundQueue());
  EXPECT_FALSE(directory->isSearchingForMentorixs());
  // The directory returns the iterator by its general type; the cast gives access to the settings
  // it passed on. Sorting and page size differ from what the other tests use, so defaults would
  // not pass.
  auto iterator = std::dynamic_pointer_cast<MXKRequestPerformerBackedUserDirectoryIterator>(
      directory->iteratorForSearchStringSortingGivenNameFirstPageSize(std::string(), true, 7));
  ASSERT_TRUE(iterator);
  EXPECT_EQ(iterator->searchString(), std::string());
  EXPECT_TRUE(iterator->shouldSortGivenNameFirst());
  EXPECT_EQ(iterator->pageSize(), 7);
  auto pages = fetchPages(*iterator, 1);
  EXPECT_EQ(pages[0]->users->size(), 7u);
}

}  // namespace
