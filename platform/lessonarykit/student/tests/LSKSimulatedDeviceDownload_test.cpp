// A device asked to download files its teacher hosts: it fetches them over
// mutual TLS from the teacher's file server into <home>/Downloads and
// records what it received (path and digest); with the slow-download fault
// it waits that long first; a server it does not trust for the course gets
// nothing; a request without resources is refused.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/requests/LSKDownloadResourcesRequest.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/transport/LSKFixedIPAddressProvider.h"
#include "platform/lessonarykit/resources/LSKHostResourcesOperation.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"
#include "platform/lessonarykit/resources/LSKResource.h"
#include "platform/lessonarykit/student/tests/LSKSimulatedDeviceTestSupport.h"

namespace {

// Adds a real file server and a matching download request to the shared device fixture. A test
// first hosts a file, then builds the request from what the server published, then sends it over
// the device's link.
class LSKSimulatedDeviceDownloadTest : public LSKSimulatedDeviceFixture {
 protected:
  // Writes the contents to a file in the test home and serves it under serverIdentity, with the
  // certificate of deviceIdentity as the one client certificate handed to the server. It returns
  // once something is published or the server has finished, so callers must check
  // publishedResources() before they use it.
  std::shared_ptr<LSKHostResourcesOperation> host(const std::string& name, const std::string& contents,
                                                  const LSKIdentityRef& serverIdentity,
                                                  const LSKIdentityRef& deviceIdentity) {
    const std::string path = PFPathByAppendingComponent(home.path(), name);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the server is started on it.
    std::ofstream(path, std::ios::binary) << contents;
    auto configuration = std::make_shared<LSKHostResourcesConfiguration>(
        std::vector<PFURL>{PFURL::fileURLWithPath(path)}, serverIdentity,
        std::vector<std::shared_ptr<LSKCertificate>>{deviceIdentity->certificate()});
    configuration->setIPAddressProvider(std::make_shared<LSKFixedIPAddressProvider>("127.0.0.1"));
    auto server = std::make_shared<LSKHostResourcesOperation>(configuration);
    server->start();
    // Waiting for isFinished() as well lets a server that ends early return at once instead of
    // using up the wait.
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return !server->publishedResources().empty() || server->isFinished(); }));
    return server;
  }
  std::shared_ptr<LSKDownloadResourcesRequest> request(const std::shared_ptr<LSKHostResourcesOperation>& server) {
    auto request = std::make_shared<LSKDownloadResourcesRequest>();
    request->setCourseIdentifier(teacher->course());
    // The resources are copied from the server's published list, so this must be called after
    // host() has returned with a list that is not empty.
    request->setResources(server->publishedResources());
    return request;
  }
};

}  // namespace

TEST_F(LSKSimulatedDeviceDownloadTest, TheDeviceDownloadsSharedFilesIntoItsDownloadsAfterItsDelay) {
  LSKSimulatedDevice::Configuration configuration;
  configuration.faults.downloadDelay = 3.0;
  auto device = makeDevice(configuration);
  enrolAndConnect(device);
  auto server = host("Worksheet.pdf", "page one, page two", teacherIdentity, device->identity());
  ASSERT_FALSE(server->publishedResources().empty());
  auto link = teacher->links.front();

  // Queued by hand instead of through teacher->perform(), whose result the other tests read as
  // finished straight away; here the test has to look at the operation while it is still waiting.
  auto download = link->client->prepareTaskOperationForRequest(request(server));
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(download);
  // The subscription runs on; the download waits for its delay.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return device->runningOperationCount() == 2; }));
  // Running the loop until idle gives a download that ignored its delay the chance to finish,
  // which is what makes the two checks below meaningful.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(download->isFinished());
  EXPECT_TRUE(device->state().receivedFiles().empty());

  advance(3.0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return download->isFinished(); }));
  // The streamed message is evaluated only when the check fails, so the null error of a successful
  // download is not dereferenced.
  EXPECT_EQ(download->error(), nullptr) << download->error()->verboseDescription();
  ASSERT_EQ(device->state().receivedFiles().size(), 1u);
  const auto& received = device->state().receivedFiles().front();
  EXPECT_EQ(received.path, PFPathByAppendingComponent(PFPathByAppendingComponent(home.path(), "device/Downloads"),
                                                      "Worksheet.pdf"));
  // The expected digest is computed from the same text that host() wrote, so a truncated or
  // altered file would not match.
  EXPECT_EQ(received.sha256, PFHexEncode(PFSHA256(PFDataFromString("page one, page two"))));
  // No cancel is needed here: the server finishes on its own after the download.
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return server->isFinished(); }));
  EXPECT_EQ(server->error(), nullptr);

  // A link the teacher shares is opened and remembered.
  auto open = std::make_shared<LSKOpenURLRequest>();
  open->setURL(PFURL::URLWithString("https://example.com/lesson"));
  auto opened = teacher->perform(link, open);
  EXPECT_EQ(opened->error(), nullptr);
  EXPECT_EQ(device->state().openedURLs(), std::vector<std::string>{"https://example.com/lesson"});
}

TEST_F(LSKSimulatedDeviceDownloadTest, AServerTheDeviceDoesNotTrustGetsNothingAndNoResourcesIsRefused) {
  auto device = makeDevice();
  enrolAndConnect(device);
  auto stranger = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("leader.stranger"));
  ASSERT_NE(stranger, nullptr);
  // The device's certificate is accepted by this server, so what stands in the way is the server's
  // own identity, which is not the teacher's.
  auto server = host("Answers.txt", "42", stranger, device->identity());
  ASSERT_FALSE(server->publishedResources().empty());
  auto link = teacher->links.front();

  auto refused = teacher->perform(link, request(server));
  ASSERT_TRUE(refused->isFinished());
  EXPECT_NE(refused->error(), nullptr);
  EXPECT_TRUE(device->state().receivedFiles().empty());
  // The disk is checked besides the records, since a file could be left behind without being
  // recorded.
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(
      PFPathByAppendingComponent(home.path(), "device/Downloads/Answers.txt")));
  // No download completed, so the server is ended by hand.
  server->cancel();

  auto empty = std::make_shared<LSKDownloadResourcesRequest>();
  // The course is set so that the absent resources are what the request is refused for.
  empty->setCourseIdentifier(teacher->course());
  auto none = teacher->perform(link, empty);
  EXPECT_EQ(errorDomain(none), LSKErrorDomain);
  EXPECT_EQ(errorCode(none), LSKErrorInvalidParameter);
}
