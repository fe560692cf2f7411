// The teacher controller against a fake daemon: the record is published only
// with its picture resolved (given, stored, downloaded or given up).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKMentorixController.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "MentorixKit/core/storage/MXKStudentImageStore.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "platform/lessonarykit/requests/LSKFetchResourceRequest.h"
#include "platform/lessonarykit/requests/LSKFetchResourceResultObject.h"

namespace mentorix_controller_test {

using mxk_client_test::FakeDaemon;
using mxk_client_test::FakeTask;

// Runs the teacher controller over a proxy connected to an in-process fake daemon, and checks
// which record it publishes and how many picture downloads that took. SetUp installs one handler
// that builds the teacher record from the fixture's url and imageData, and one that answers a
// download from its download field. A test sets those fields before it calls publishedController,
// since the handlers read them when a request arrives.
class MentorixControllerTest : public mxk_client_test::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    daemon = FakeDaemon::make();
    // Builds a new record on each fetch, so a second successful fetch would give a different
    // object with the same identifier.
    daemon->handlers["MXKFetchMentorixsRequest"] = [this](FakeTask& task) {
      auto result = std::make_shared<MXKFetchMentorixsResultObject>();
      auto record = std::make_shared<MXKStudent>("teacher-1");
      record->setGivenName(std::string("Tess"));
      if (url) record->setImageURL(PFURL::URLWithString(*url));
      if (imageData) record->setImageData(imageData);
      result->setCurrentMentorix(record);
      task.endOperationWithResultObject(result);
    };
    daemon->handlers["LSKFetchResourceRequest"] = [this](FakeTask& task) {
      // An unset download stands for a picture that can't be fetched: the request ends with an
      // error.
      if (!download) return task.endOperationWithError(PFError::errorWithDomain("test", 404));
      auto result = std::make_shared<LSKFetchResourceResultObject>();
      result->setResourceData(*download);
      task.endOperationWithResultObject(result);
    };
    proxy = daemon->connectProxy();
    // The performer is static state of MXKClassMember; TearDown clears it so that this test's
    // proxy doesn't stay behind for the next one.
    MXKClassMember::setResourceRequestPerformer(proxy);
  }
  void TearDown() override { MXKClassMember::setResourceRequestPerformer(nullptr); }

  // Waits for the first non-null record, so that a caller can go on to read it. The wait uses
  // EXPECT_TRUE because gtest's ASSERT macros need a function returning void.
  std::shared_ptr<MXKMentorixController> publishedController() {
    auto controller = MXKMentorixController::initWithDaemonProxy(proxy);
    EXPECT_TRUE(runUntil([&] { return controller->mentorix() != nullptr; }));
    return controller;
  }

  std::shared_ptr<FakeDaemon> daemon;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
  std::optional<std::string> url;
  std::optional<PFData> imageData;
  std::optional<PFData> download;
};

// Three controllers are made in turn against one daemon, whose request count runs on through the
// test: 0 downloads after the first, still 0 after the second, 1 after the third.
TEST_F(MentorixControllerTest, PictureIsResolvedBeforeTheRecordIsPublished) {
  // Neither picture nor URL: published as is, nothing downloaded.
  auto plain = publishedController();
  EXPECT_EQ(plain->mentorix()->givenName(), "Tess");
  EXPECT_FALSE(plain->mentorix()->imageData());
  EXPECT_EQ(daemon->count("LSKFetchResourceRequest"), 0u);

  // Already stored under the URL's identifier: no download.
  url = "https://pictures.example/tess-stored.png";
  auto storedIdentifier = MXKStudentImageStore::imageIdentifierForURL(*PFURL::URLWithString(*url));
  ASSERT_TRUE(MXKStudentImageStore::sharedStore()->storeImageDataForImageIdentifier(PFDataFromString("stored"),
                                                                                  storedIdentifier));
  auto stored = publishedController();
  EXPECT_EQ(stored->mentorix()->imageData(), PFDataFromString("stored"));
  EXPECT_EQ(stored->mentorix()->imageIdentifier(), storedIdentifier);
  EXPECT_EQ(daemon->count("LSKFetchResourceRequest"), 0u);

  // Not stored: downloaded, published with it, and kept for next time.
  url = "https://pictures.example/tess-new.png";
  download = PFDataFromString("downloaded");
  // The store outlives the test in this process: a repeat must find this
  // picture missing again.
  (void)MXKStudentImageStore::sharedStore()->removeStoredImageWithIdentifier(
      MXKStudentImageStore::imageIdentifierForURL(*PFURL::URLWithString(*url)));
  auto fetched = publishedController();
  EXPECT_EQ(fetched->mentorix()->imageData(), download);
  EXPECT_EQ(daemon->count("LSKFetchResourceRequest"), 1u);
  EXPECT_EQ(MXKStudentImageStore::sharedStore()->fetchStoredImageDataWithIdentifier(
                MXKStudentImageStore::imageIdentifierForURL(*PFURL::URLWithString(*url))),
            download);
}

// With download left unset the picture request ends in error, yet the record must still come out,
// without picture data.
TEST_F(MentorixControllerTest, FailedDownloadPublishesWithoutPictureAndFailedFetchKeepsTheRecord) {
  url = "https://pictures.example/tess-missing.png";
  auto controller = publishedController();
  EXPECT_FALSE(controller->mentorix()->imageData());
  EXPECT_EQ(daemon->count("LSKFetchResourceRequest"), 1u);

  auto before = controller->mentorix();
  daemon->handlers["MXKFetchMentorixsRequest"] = [](FakeTask& task) {
    task.endOperationWithError(PFError::errorWithDomain("test", 1));
  };
  daemon->post(MXKStudentsDidChangeNotificationName);
  // Creating the controller made the first fetch, the notification makes the second. The count
  // shows that the request reached the daemon, not that the controller has dealt with the error,
  // hence the barrier before the comparison.
  ASSERT_TRUE(runUntil([&] { return daemon->count("MXKFetchMentorixsRequest") == 2; }));
  barrier(proxy);
  EXPECT_EQ(controller->mentorix(), before);
}

}  // namespace mentorix_controller_test
