/*
 * Exercises looking up store records by identifier, from the request through parsing, icons and
 * errors to the cache on disk, against a loopback HTTPS server. A test queues the server's
 * responses first, since they are handed out in order, and then starts a lookup. The provider
 * makes an operation, a background queue runs it, and the test pumps the main run loop until it
 * has finished. The outcome is a map with a record or an error for each identifier asked for,
 * which the fixture's helpers pick apart.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartIconOperations.h"
#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartLookupOperations.h"
#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartRecord.h"
#include "LessonaryViewModelKit/catalog_inbox/tests/LVMSoftmartTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFImage.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKError.h"

using namespace lvm_softmart_test;

namespace {

class LVMSoftmartLookupTest : public LSAAppTest {
 protected:
  LVMSoftmartLookupTest() : LSAAppTest(Daemon::fake) {}
  void SetUp() override {
    // The folder carries the test's name, so tests do not answer each other's lookups from a
    // shared cache. The provider is built last because its configuration takes both the server and
    // the emptied folder.
    LSAAppTest::SetUp();
    cacheFolder = PFFileManager::defaultManager().cachesDirectory() + "/SoftmartRecords-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Each test starts from an empty cache, also when a test runs again in
    // the same process.
    (void)PFFileManager::defaultManager().removeItemAtPath(cacheFolder);
    provider = std::make_shared<LVMWebServiceBackedSoftmartRecordProvider>(configurationFor(server, cacheFolder));
  }

  // Runs a lookup to its end.
  std::shared_ptr<KXTOperation> lookUp(const std::set<std::string>& identifiers) {
    auto operation = provider->operationToFetchRecordsForStoreIdentifiers(identifiers);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    // A timeout is recorded with EXPECT because ASSERT macros cannot be used in a function that
    // returns a value. The operation is returned even then.
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    return operation;
  }
  // The reference points into the operation's result object, so the caller must keep the operation
  // alive or copy the map within the same statement. The static empty map gives a valid reference
  // when there is no result.
  static const LVMSoftmartResults& resultsOf(const std::shared_ptr<KXTOperation>& operation) {
    static const LVMSoftmartResults none;
    auto object = std::dynamic_pointer_cast<LVMSoftmartResultsObject>(operation->resultObject());
    EXPECT_TRUE(object) << PFVerboseDescription(operation->error());
    return object ? object->results() : none;
  }
  // Gives null both for an identifier that is not in the map and for an entry that holds no
  // record.
  static LVMConcreteSoftmartRecordRef recordIn(const LVMSoftmartResults& results, const std::string& identifier) {
    auto found = results.find(identifier);
    return found == results.end() ? nullptr : std::dynamic_pointer_cast<LVMConcreteSoftmartRecord>(found->second->object());
  }
  // Null can also mean that the identifier is missing from the map, so null alone does not show
  // that a lookup succeeded.
  static PFErrorRef errorIn(const LVMSoftmartResults& results, const std::string& identifier) {
    auto found = results.find(identifier);
    return found == results.end() ? nullptr : found->second->error();
  }

  // Members are destroyed in reverse order, so the server is still there while the provider goes
  // away.
  PFLoopbackHTTPSServer server;
  std::string cacheFolder;
  std::shared_ptr<LVMWebServiceBackedSoftmartRecordProvider> provider;
};

}  // namespace

TEST_F(LVMSoftmartLookupTest, AnswersBecomeRecordsWithIconsOrErrorsPerIdentifier) {
  // Three entries must leave no trace: 99 was not asked for, "[1]" is not an object, and the last
  // has no track identifier. That leaves four results: 11, 22, 33 and 44.
  server.enqueue({.status = 200,
                  .body = answerJSON({resultJSON(11, "com.example.maths", "Maths", "software", server.urlString("/icon.png")),
                                      resultJSON(22, "com.example.desk", "Desk", "deskon-software"),
                                      resultJSON(33, "com.example.odd", "Odd", "music"),
                                      resultJSON(11, "com.example.again", "Again"),
                                      resultJSON(99, "com.example.unasked", "Unasked"), "[1]",
                                      "{\"bundleId\": \"no.track\"}"})});
  server.enqueue({.status = 200, .headers = {{"Content-Type", "image/png"}}, .body = iconPNG()});
  // Must be set before the lookup, because the request takes its country from the locale: de_CH
  // gives CH.
  PFScopedLocale locale("de_CH");
  auto operation = lookUp({"33", "22", "11", "44", "22"});
  const auto& results = resultsOf(operation);
  ASSERT_EQ(results.size(), 4u);

  auto maths = recordIn(results, "11");
  ASSERT_TRUE(maths);
  EXPECT_EQ(maths->bundleIdentifier(), "com.example.maths");  // the first of two answers stays
  EXPECT_EQ(maths->name(), "Maths");
  EXPECT_EQ(maths->version(), "2.1");
  EXPECT_EQ(maths->platform(), 1u);
  EXPECT_TRUE(maths->icon());
  auto desk = recordIn(results, "22");
  ASSERT_TRUE(desk);
  // The platform follows from the answer's kind: "software" gives 1 and "deskon-software" gives 2.
  EXPECT_EQ(desk->platform(), 2u);
  EXPECT_FALSE(desk->iconURL());
  EXPECT_FALSE(desk->icon());

  // An unsupported kind fails only its own identifier. The error names both the field and the
  // value found in it.
  auto kind = errorIn(results, "33");
  ASSERT_TRUE(kind);
  EXPECT_EQ(kind->code(), MXKErrorCodeUnexpectedValue);
  EXPECT_EQ(*kind->userInfo().at(MXKIdentifierErrorKey).stringValue(), "kind");
  EXPECT_EQ(*kind->userInfo().at(MXKUnexpectedValueErrorKey).stringValue(), "music");
  // Asked for but not in the answer, so the entry is an error carrying the identifier; it is not
  // simply left out.
  auto missing = errorIn(results, "44");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->code(), MXKErrorCodeNoDataForItem);
  EXPECT_EQ(*missing->userInfo().at(MXKIdentifierErrorKey).stringValue(), "44");

  // One lookup request of the sorted, distinct identifiers and the country;
  // then the one icon.
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  // The recorded target holds only path and query, so a placeholder scheme and host are put in
  // front to make it parse as a URL.
  EXPECT_EQ(PFURL::URLWithString("https://h" + requests[0].target)->queryItems(),
            (std::vector<PFURLQueryItem>{{"id", "11,22,33,44"}, {"country", "CH"}}));
  EXPECT_EQ(requests[1].target, "/icon.png");
}

// The store's app names reach the app's screens as they are kept: cleaned
// and bounded as the answer is read.
TEST_F(LVMSoftmartLookupTest, StoreNamesAreCleanedAndBoundedAsTheyArrive) {
  struct Case {
    long trackId;
    std::string name;  // as the answer's JSON writes it
    std::string shown;
  };
  // The doubled backslashes leave the escapes for the JSON parser to decode. Direction marks and
  // the zero-width space vanish, while the line break in case 2 becomes a space. Case 3 loses its
  // terminal sequences whole, including the text "0;owned". Case 4 is cut to 127 letters plus an
  // ellipsis, 128 characters in all. Case 5 keeps its zero-width joiner, since removing it would
  // split the emoji in two.
  const Case cases[] = {
      {1, "Maths\\u202Egnp.exe", "Mathsgnp.exe"},
      {2, "Ma\\u200Bths\\u200F\\nLab\\u2066", "Maths Lab"},
      {3, "\\u001b[2J\\u001b]0;owned\\u0007Atlas\\ufeff", "Atlas"},
      {4, std::string(200000, 'A'), std::string(127, 'A') + "\u2026"},
      {5, "Caf\\u00e9 \\ud83d\\udc69\\u200d\\ud83d\\udd2c", "Caf\u00e9 \U0001F469\u200D\U0001F52C"},
  };
  std::vector<std::string> answers;
  std::set<std::string> identifiers;
  // All cases travel in one answer, so a single queued response is enough.
  for (const auto& c : cases) {
    answers.push_back(resultJSON(c.trackId, "com.example.app" + std::to_string(c.trackId), c.name));
    identifiers.insert(std::to_string(c.trackId));
  }
  server.enqueue({.status = 200, .body = answerJSON(answers)});
  // The operation holds the results the reference points into.
  const auto operation = lookUp(identifiers);
  const auto& results = resultsOf(operation);
  for (const auto& c : cases) {
    auto record = recordIn(results, std::to_string(c.trackId));
    ASSERT_TRUE(record) << c.trackId;
    EXPECT_EQ(record->name(), c.shown) << c.trackId;
  }
}

TEST_F(LVMSoftmartLookupTest, RepeatedLookupsAreAnsweredFromTheCacheOnDisk) {
  server.enqueue({.status = 200, .body = answerJSON({resultJSON(5, "com.example.five", "Five")})});
  auto first = lookUp({"5"});
  ASSERT_TRUE(recordIn(resultsOf(first), "5"));
  // A new provider (a restart) over the same folder asks nothing.
  provider = std::make_shared<LVMWebServiceBackedSoftmartRecordProvider>(configurationFor(server, cacheFolder));
  auto second = lookUp({"5"});
  ASSERT_TRUE(recordIn(resultsOf(second), "5"));
  // Still the one request from the first lookup, so the second provider was answered from the
  // files.
  EXPECT_EQ(server.requestCount(), 1u);
  // Folder and files are open to their owner only.
  EXPECT_EQ(modeOf(cacheFolder), 0700u);
  auto files = PFFileManager::defaultManager().contentsOfDirectoryAtPath(cacheFolder);
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ(modeOf(cacheFolder + "/" + files->front()), 0600u);
}

TEST_F(LVMSoftmartLookupTest, FailedRequestsGiveEachIdentifierTheError) {
  // An empty domain or a code of 0 means that this part of the error is not checked.
  struct Row {
    PFLoopbackHTTPSServer::Response response;
    std::string domain;
    long code;
  };
  const std::vector<Row> rows = {
      {{.status = 404, .body = "gone"}, MXKErrorDomain, MXKErrorCodeUnsuccessfulHTTPStatusCode},
      {{.status = 200, .body = ""}, MXKErrorDomain, MXKErrorCodeEmptyResponseBody},
      {{.status = 200, .body = "[]"}, MXKErrorDomain, MXKErrorCodeUnexpectedClass},
      {{.status = 200, .body = "{\"results\": {}}"}, MXKErrorDomain, MXKErrorCodeUnexpectedClass},
      {{.status = 200, .body = "{not json"}, "", 0},
      {{.dropConnection = true}, PFHTTPSTransportErrorDomain, 0},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.response.status);
    server.enqueue(row.response);
    // Each row gets its own identifier, 100 to 105, so an earlier row's request can never stand in
    // for a later one.
    const std::string identifier = std::to_string(100 + n++);
    auto operation = lookUp({identifier});
    // The operation itself still delivers a results map; the failed request shows up only as the
    // error in the identifier's entry.
    auto error = errorIn(resultsOf(operation), identifier);
    ASSERT_TRUE(error);
    if (!row.domain.empty()) {
      EXPECT_EQ(error->domain(), row.domain);
    }
    if (row.code) {
      EXPECT_EQ(error->code(), row.code);
    }
  }
  EXPECT_EQ(errorIn(resultsOf(lookUp({})), "x"), nullptr);  // nothing asked, nothing sent
  EXPECT_EQ(server.requestCount(), rows.size());
}

TEST_F(LVMSoftmartLookupTest, ManyIdentifiersGoInChunksOfAHundred) {
  // 250 identifiers in chunks of 100 need three requests. Empty answers are enough, since every
  // unanswered identifier still gets an entry, which is why 250 results come back.
  for (int i = 0; i < 3; ++i) server.enqueue({.status = 200, .body = answerJSON({})});
  std::set<std::string> identifiers;
  for (int i = 0; i < 250; ++i) identifiers.insert(std::to_string(1000 + i));
  // Copies the map: the operation that owns it is a temporary and ends with this statement.
  auto results = resultsOf(lookUp(identifiers));
  EXPECT_EQ(results.size(), 250u);
  std::vector<std::size_t> sizes;
  for (const auto& request : server.requests()) {
    auto items = PFURL::URLWithString("https://h" + request.target)->queryItems();
    // The identifiers are joined by commas, so 99 commas mean 100 identifiers.
    sizes.push_back(static_cast<std::size_t>(std::count(items[0].value->begin(), items[0].value->end(), ',')) + 1);
  }
  // Sorted so that the check does not depend on which chunk reaches the server first.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 100, 100}));

  // With a batch size of 0 no identifier would ever be taken, so the operation has to end with an
  // error.
  auto zero = std::make_shared<LVMBatchFetchSoftmartRecordsOperation>(
      LVMSoftmartLookupParameters(std::vector<std::string>{"1"}, std::nullopt, provider->URLSession(),
                                  *PFURL::URLWithString(server.urlString("/lookup"))),
      0);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(zero);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return zero->isFinished(); }));
  ASSERT_TRUE(zero->error());
  EXPECT_EQ(zero->error()->code(), LSKErrorInvalidParameter);
}

TEST_F(LVMSoftmartLookupTest, BadIconsLeaveTheirRecordWithoutIconAndTheLookupSucceeds) {
  server.enqueue({.status = 200,
                  .body = answerJSON({resultJSON(1, "a", "A", "software", server.urlString("/a.png")),
                                      resultJSON(2, "b", "B", "software", "http://127.0.0.1:1/b.png")})});
  // Only one icon response is queued, because only the https icon is requested. Its body arrives
  // with status 200 but cannot be decoded as an image.
  server.enqueue({.status = 200, .body = "not a png"});
  auto results = resultsOf(lookUp({"1", "2"}));
  ASSERT_TRUE(recordIn(results, "1"));
  EXPECT_FALSE(recordIn(results, "1")->icon());
  ASSERT_TRUE(recordIn(results, "2"));
  EXPECT_FALSE(recordIn(results, "2")->icon());
  EXPECT_EQ(server.requestCount(), 2u);  // the plain-http icon is never fetched

  PFErrorRef error;
  // One byte over the limit.
  const std::string big(LVMSoftmartIconMaximumBytes + 1, 'x');
  EXPECT_FALSE(lvm_softmartIconImageWithData(PFData(big.begin(), big.end()), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), LSKErrorInvalidParameter);
  const std::string png = iconPNG();
  // The error pointer is optional: null is accepted by a caller that does not need the reason.
  EXPECT_TRUE(lvm_softmartIconImageWithData(PFData(png.begin(), png.end()), nullptr));
}

TEST_F(LVMSoftmartLookupTest, ACancelledLookupEndsWith404AndTheProviderGoingCancelsItsTasks) {
  server.enqueue({.status = 200, .body = answerJSON({})});
  auto operation = provider->operationToFetchRecordsForStoreIdentifiers({"7"});
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  // The operation may or may not have started by now. Either way it must still reach its finished
  // state, or whoever waits on it would hang.
  operation->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  ASSERT_TRUE(operation->error());
  EXPECT_EQ(operation->error()->code(), KXTErrorCancelled);

  // A session invalidated under a task still ends the task, with 404.
  auto session = provider->URLSession();
  // The completion handler writes to these locals by reference, so the test has to wait for it
  // before they go out of scope.
  bool ended = false;
  PFErrorRef taskError;
  auto task = session->dataTaskWithURL(*PFURL::URLWithString(server.urlString("/slow")), [&](PFResult<PFHTTPResponse> r) {
    ended = true;
    taskError = r.error();
  });
  session->invalidateAndCancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ended; }));
  ASSERT_TRUE(taskError);
  EXPECT_EQ(taskError->code(), KXTErrorCancelled);
}

TEST_F(LVMSoftmartLookupTest, TabletIconsAreClippedToTheSquircleAndDesktopIconsAreNot) {
  server.enqueue({.status = 200,
                  .body = answerJSON({resultJSON(1, "tablet", "T", "software", server.urlString("/t.png")),
                                      resultJSON(2, "desk", "D", "deskon-software", server.urlString("/d.png"))})});
  // Both icons get the same image, so the order in which they are fetched does not matter and any
  // difference in the result comes from the record's platform.
  const std::string png = iconPNG(64);
  server.enqueue({.status = 200, .body = png});
  server.enqueue({.status = 200, .body = png});
  auto results = resultsOf(lookUp({"1", "2"}));
  auto tablet = recordIn(results, "1"), desk = recordIn(results, "2");
  ASSERT_TRUE(tablet && tablet->icon() && tablet->icon()->CGImage());
  ASSERT_TRUE(desk && desk->icon() && desk->icon()->CGImage());
  // The corner lies outside the squircle; the middle inside.
  auto alphaAt = [](const std::shared_ptr<MXKImage>& image, double x, double y) {
    auto bitmap = image->CGImage();
    // Positions are fractions from 0 to 1, scaled to the last pixel index so that 1 stays inside
    // the image. At a width of 64, 0.5 gives pixel 31.
    return bitmap->pixelAt(static_cast<std::size_t>(x * (bitmap->width() - 1)),
                           static_cast<std::size_t>(y * (bitmap->height() - 1)))[3];
  };
  EXPECT_EQ(alphaAt(tablet->icon(), 0, 0), 0);
  EXPECT_EQ(alphaAt(tablet->icon(), 0.5, 0.5), 255);
  // This also shows that the source image has opaque corners, so the transparent corner of the
  // tablet icon comes from the clipping.
  EXPECT_EQ(alphaAt(desk->icon(), 0, 0), 255);
}

TEST_F(LVMSoftmartLookupTest, TheCacheStaysWithinItsCapacities) {
  const std::string folder = cacheFolder + "-capped";
  LVMSoftmartURLCache cache(/*memory*/ 2000, /*disk*/ 2000, folder);
  // At 90 bytes an entry stays under the limit for a single one, 2000 / 20 = 100. Forty of them
  // make 3600 bytes, so older entries have to be dropped.
  const PFData entry(90, 'x');
  for (int i = 0; i < 40; ++i) cache.storeBodyForURL(entry, *PFURL::URLWithString("https://h/" + std::to_string(i)));
  std::uint64_t total = 0;
  auto files = PFFileManager::defaultManager().contentsOfDirectoryAtPath(folder);
  ASSERT_TRUE(files);
  for (const auto& name : *files) {
    total += PFFileManager::defaultManager().attributesOfItemAtPath(folder + "/" + name)->size;
    EXPECT_EQ(modeOf(folder + "/" + name), 0600u);
  }
  EXPECT_LE(total, 2000u);
  // Without this check a cache that stored nothing would pass the size limits.
  EXPECT_GT(files->size(), 0u);
  EXPECT_LE(cache.currentMemoryUsage(), 2000u);
  // The newest entry must survive the trimming.
  EXPECT_TRUE(cache.cachedBodyForURL(*PFURL::URLWithString("https://h/39")));

  // An entry over a twentieth of the capacity is kept nowhere.
  const auto large = *PFURL::URLWithString("https://h/large");
  // 101 bytes is one more than the limit of 100.
  cache.storeBodyForURL(PFData(101, 'y'), large);
  EXPECT_FALSE(cache.cachedBodyForURL(large));
}
