// Sharing links and a file with a class through the daemon of this process,
// as the app does: the app's daemon proxy over the daemon's Unix socket, a
// class of four simulated devices (three over local-network TLS, one whose
// connection arrives through the relay). The relay device is left out of a
// share with files; the others open each link and download the file over
// mutual TLS; a device of a student the file was not shared with is refused
// by the file server; the progress totals count 1000 units per item and
// device. A link share that every device refuses ends with the partial
// error and each pair's own error.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKBatchShareTaskOperation.h"
#include "MentorixKit/apps_sharing/MXKShareOperation.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/testing/MXKDaemonClassRoad.h"
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRelayonServiceTransport.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"
#include "platform/kestrix/KXTUnixSocketListener.h"
#include "platform/lessonarykit/requests/LSKBrowseForShareTargetsRequest.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/values/LSKShareTarget.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"
#include "platform/lessonarykit/resources/LSKDownloadResourcesOperation.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/resources/LSKHostResourcesOperation.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/resources/LSKResource.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

namespace {

[[maybe_unused]] const bool kShareRoadDaemonConfigured = mxk_configureTestDaemon();

// The target lists a browse posts, as the browsing app receives them.
struct ShareTargetListener : KXTTaskOperationNotificationDelegate {
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>&,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override {
    if (name != LSKShareTargetsDidChangeNotificationName) return;
    std::vector<std::shared_ptr<LSKShareTarget>> targets;
    auto found = userInfo.find(LSKShareTargetsUserInfoKey);
    if (found != userInfo.end() && found->second.arrayValue())
      for (const auto& entry : *found->second.arrayValue())
        if (entry.dictionaryValue()) targets.push_back(std::make_shared<LSKShareTarget>(*entry.dictionaryValue()));
    lists.push_back(std::move(targets));
  }
  std::vector<std::vector<std::shared_ptr<LSKShareTarget>>> lists;
};

class ShareRoadTest : public MXKDaemonClassRoad {
 protected:
  // A class of the daemon's catalog with a teacher identity and four
  // students; the third one's device is reached through the relay. Every
  // device's certificate is a trusted one of the class.
  void prepareClass(const std::vector<LSKSimulatedDeviceFaults>& faults = {}) {
    ClassPlan plan;
    plan.folder = "share-road";
    plan.courseName = "Chemistry";
    plan.devices = devicesOfProfiles(4);
    for (std::size_t index = 0; index < faults.size() && index < plan.devices.size(); ++index)
      plan.devices[index].configuration.faults = faults[index];
    plan.devices[2].overRelay = true;
    plan.trustRelayDevices = true;
    enrollClass(plan);
  }
  void startClass() {
    activateClassThroughApp();
    ASSERT_FALSE(HasFatalFailure());
    joinClass();
  }
  std::shared_ptr<MXKShareRequest> shareRequest(std::vector<PFURL> urls, const std::vector<std::size_t>& targets) {
    std::vector<MXKStudentDevicePairIdentifierRef> pairs;
    for (auto index : targets) pairs.push_back(students[index].pair());
    auto request = std::make_shared<MXKShareRequest>();
    request->setCourseIdentifier(courseIdentifier);
    request->setTargetType(std::string("students"));
    request->setTargetIdentifier(MXKStudentDevicePairIdentifier::base64StringForStudentPairIdentifiers(pairs));
    request->setUrls(std::move(urls));
    request->setShareDescription(std::string("Lab sheet"));
    request->setObservingUUID(PFUUID::UUID());
    return request;
  }
};

TEST_F(ShareRoadTest, TwoLinksAndAFileReachTheLocalDevicesOverMutualTLSAndNoOtherStudentGetsTheFile) {
  // The second device waits before it downloads, so the file server is
  // still up when the fourth student's device tries its luck.
  LSKSimulatedDeviceFaults slowDownload;
  slowDownload.downloadDelay = 5;
  prepareClass({{}, slowDownload});
  ASSERT_FALSE(HasFailure());
  startClass();
  ASSERT_FALSE(HasFailure());

  const std::string folder = PFPathByAppendingComponent(PFHomeDirectory(), "share-road/teacher-" + courseIdentifier->stringValue());
  ::mkdir(PFPathByDeletingLastPathComponent(folder).c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  const std::string filePath = PFPathByAppendingComponent(folder, "Lab sheet.txt");
  std::string contents;
  for (int line = 0; line < 40000; ++line) contents += "Titration, step " + std::to_string(line) + "\n";
  std::ofstream(filePath, std::ios::binary) << contents;
  const std::string expectedDigest = PFSHA256Hex(contents);

  const std::vector<PFURL> links{*PFURL::URLWithString("https://school.example/lab"),
                                 *PFURL::URLWithString("https://school.example/safety")};
  auto share = start(shareRequest({links[0], PFURL::fileURLWithPath(filePath), links[1]}, {0, 1, 2}));

  // The first device has the file while the second still waits.
  auto hub = daemon->lessonaryManager();
  ASSERT_TRUE(waitFor([&] { return !students[0].device->state().receivedFiles().empty() || share->isFinished(); }));
  ASSERT_FALSE(share->isFinished()) << PFVerboseDescription(share->error());
  auto current = std::dynamic_pointer_cast<MXKShareOperation>(hub->currentShareOperation());
  ASSERT_NE(current, nullptr);
  ASSERT_NE(current->hostOperation(), nullptr);
  const auto published = current->hostOperation()->publishedResources();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published.front()->URL()->host(), "127.0.0.1");
  // The relay device was left out of the whole share.
  EXPECT_EQ(current->pairIdentifiers().size(), 2u);
  EXPECT_EQ(current->urlTotalUnitCount(), 4000);
  EXPECT_EQ(current->fileTotalUnitCount(), 2000);

  // The fourth student is in the class and trusted by it, but the file was
  // not shared with them: the file server refuses their device.
  const auto& stranger = students[3].device;
  auto stolen = std::make_shared<LSKDownloadResourcesOperation>(
      published, stranger->identity(), std::vector<LSKCertificateRef>{teacher->certificate()},
      PFPathByAppendingComponent(stranger->home().directory(), "Stolen"));
  stolen->start();
  ASSERT_TRUE(waitFor([&] { return stolen->isFinished(); }));
  EXPECT_NE(stolen->error(), nullptr);
  EXPECT_TRUE(stolen->resourceFileURLs().empty());
  EXPECT_FALSE(share->isFinished());

  // A device trusting another teacher refuses this file server.
  auto wary = std::make_shared<LSKDownloadResourcesOperation>(
      published, students[0].device->identity(), std::vector<LSKCertificateRef>{stranger->identity()->certificate()},
      PFPathByAppendingComponent(students[0].device->home().directory(), "Wary"));
  wary->start();
  ASSERT_TRUE(waitFor([&] { return wary->isFinished(); }));
  EXPECT_NE(wary->error(), nullptr);

  ASSERT_TRUE(waitFor([&] { return students[1].device->runningOperationCount() > 0; }));
  clock.advance(5);
  ASSERT_TRUE(waitFor([&] { return share->isFinished(); }));
  EXPECT_EQ(share->error(), nullptr) << PFVerboseDescription(share->error());
  EXPECT_EQ(share->totalUnitCount(), 6000);
  EXPECT_EQ(share->completedUnitCount(), 6000);

  for (std::size_t index : {0u, 1u}) {
    SCOPED_TRACE(index);
    const auto& state = students[index].device->state();
    EXPECT_EQ(state.openedURLs(), (std::vector<std::string>{links[0].absoluteString(), links[1].absoluteString()}));
    ASSERT_EQ(state.receivedFiles().size(), 1u);
    EXPECT_EQ(state.receivedFiles().front().sha256, expectedDigest);
    EXPECT_EQ(PFLastPathComponent(state.receivedFiles().front().path), "Lab sheet.txt");
    EXPECT_TRUE(PFPathIsInside(state.receivedFiles().front().path, students[index].device->home().directory()));
  }
  for (std::size_t index : {2u, 3u}) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(students[index].device->state().openedURLs().empty());
    EXPECT_TRUE(students[index].device->state().receivedFiles().empty());
  }
  // The share is no longer current, and its file server has stopped.
  EXPECT_EQ(hub->currentShareOperation(), nullptr);
  EXPECT_TRUE(current->hostOperation()->isFinished());
}

TEST_F(ShareRoadTest, ALinkShareThatEveryDeviceRefusesEndsWithEachPairsError) {
  LSKSimulatedDeviceFaults refusesLinks;
  refusesLinks.refusedRequestClasses = {"LSKOpenURLRequest"};
  prepareClass({refusesLinks, refusesLinks, refusesLinks, refusesLinks});
  ASSERT_FALSE(HasFailure());
  startClass();
  ASSERT_FALSE(HasFailure());

  auto request = shareRequest({*PFURL::URLWithString("https://school.example/quiz"),
                               *PFURL::URLWithString("https://school.example/answers")},
                              {0, 1, 2});
  // One tracker per member, started once the share says it started.
  std::vector<KXTRemoteTaskOperationRef> trackers;
  for (std::size_t index : {0u, 1u, 2u})
    trackers.push_back(proxy->operationForRequest(
        std::make_shared<MXKTrackShareRequest>(students[index].pair(), request->observingUUID())));
  auto batch = MXKBatchShareTaskOperation::make(trackers, proxy->operationForRequest(request));
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(batch);
  ASSERT_TRUE(waitFor([&] { return batch->isFinished(); }));

  // Links go to relay devices too: all three pairs were asked, and each refused.
  auto shareError = batch->shareOperation()->error();
  ASSERT_NE(shareError, nullptr);
  EXPECT_TRUE(shareError->isErrorWithDomainCode(LSKErrorDomain, LSKErrorPartialFailure)) << PFVerboseDescription(shareError);
  const PFValue info(shareError->userInfo());
  const auto* perPair = info[LSKPartialErrorsByItemIdentifierKey].dictionaryValue();
  ASSERT_NE(perPair, nullptr);
  EXPECT_EQ(perPair->size(), 3u);
  for (std::size_t index : {0u, 1u, 2u}) {
    SCOPED_TRACE(index);
    auto found = perPair->find(students[index].pair()->stringValue());
    ASSERT_NE(found, perPair->end());
    const auto* object = found->second.objectValue();
    ASSERT_NE(object, nullptr);
    auto error = std::dynamic_pointer_cast<PFError>(*object);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorDeclinedByDevice)) << PFVerboseDescription(error);
  }
  EXPECT_EQ(batch->shareOperation()->totalUnitCount(), 6000);
  for (const auto& student : students) EXPECT_TRUE(student.device->state().openedURLs().empty());
}

TEST_F(ShareRoadTest, ASharesOwnFailuresReachItsBatchAndStrayTrackersAreRefused) {
  prepareClass();
  ASSERT_FALSE(HasFailure());

  // A share of a class that is not in the catalog fails before it starts:
  // the batch still ends, with the share's error for each member.
  auto request = shareRequest({*PFURL::URLWithString("https://school.example/x")}, {0, 1});
  request->setCourseIdentifier(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 7));
  auto tracker =
      proxy->operationForRequest(std::make_shared<MXKTrackShareRequest>(students[0].pair(), request->observingUUID()));
  auto batch = MXKBatchShareTaskOperation::make({tracker}, proxy->operationForRequest(request));
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(batch);
  ASSERT_TRUE(waitFor([&] { return batch->isFinished(); }));
  ASSERT_NE(batch->error(), nullptr);
  EXPECT_TRUE(batch->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorMissingItem)) << PFVerboseDescription(batch->error());
  EXPECT_EQ(batch->trackingErrorForOperation(*tracker), batch->error());

  // A tracker of no running share is refused at once, naming its UUID.
  const auto stray = PFUUID::UUID();
  auto refused = perform(std::make_shared<MXKTrackShareRequest>(students[0].pair(), stray));
  ASSERT_NE(refused->error(), nullptr);
  EXPECT_TRUE(refused->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorMissingItem));
  const PFValue refusal(refused->error()->userInfo());
  EXPECT_EQ(*refusal[kLSKItemNameErrorKey].stringValue(), stray.UUIDString());

  // Invalid requests are refused before anything runs.
  struct Case {
    std::function<void(MXKShareRequest&)> change;
    const char* parameter;
  };
  const std::vector<Case> cases{
      {[](MXKShareRequest& r) { r.setUrls(std::vector<PFURL>{}); }, "request.urls"},
      {[](MXKShareRequest& r) { r.setTargetType(std::nullopt); }, "request.targetType"},
      {[](MXKShareRequest& r) { r.setTargetIdentifier(std::nullopt); }, "request.targetIdentifier"},
      {[](MXKShareRequest& r) { r.setCourseIdentifier(nullptr); }, "request.courseIdentifier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameter);
    auto invalid = shareRequest({*PFURL::URLWithString("https://school.example/x")}, {0});
    c.change(*invalid);
    auto answered = perform(invalid);
    ASSERT_NE(answered->error(), nullptr);
    EXPECT_TRUE(answered->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidParameter));
    const PFValue info(answered->error()->userInfo());
    EXPECT_EQ(*info[kLSKInvalidParameterErrorKey].stringValue(), c.parameter);
  }
}

TEST_F(ShareRoadTest, BrowsingOffersTheGroupsWithAStudentOnTheLocalNetworkThenTheClass) {
  prepareClass();
  ASSERT_FALSE(HasFailure());
  auto controller = daemon->courseCatalogController();
  // One group reaches a local device and the relay one; the other only the relay one.
  auto mixed = std::make_shared<MXKTeacherCreatedGroup>(courseIdentifier);
  mixed->setGroupName(std::string("Lab bench"));
  mixed->setStudentIdentifiers({students[0].studentIdentifier, students[2].studentIdentifier});
  controller->upsertGroup(mixed);
  auto remote = std::make_shared<MXKTeacherCreatedGroup>(courseIdentifier);
  remote->setGroupName(std::string("At home"));
  remote->setStudentIdentifiers({students[2].studentIdentifier});
  controller->upsertGroup(remote);

  auto listener = std::make_shared<ShareTargetListener>();
  auto request = std::make_shared<LSKBrowseForShareTargetsRequest>();
  request->setHandlesNotifications(true);
  auto browse = proxy->operationForRequest(request);
  browse->setNotificationDelegate(listener);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(browse);
  // No class yet: the first list comes at once, and is empty.
  ASSERT_TRUE(waitFor([&] { return !listener->lists.empty(); }));
  EXPECT_TRUE(listener->lists.back().empty());

  startClass();
  ASSERT_FALSE(HasFailure());
  // Every device has joined: the latest list counts all four.
  ASSERT_TRUE(waitFor([&] {
    return listener->lists.back().size() == 2 && listener->lists.back()[1]->secondaryName() == "4 students";
  }));
  const auto& targets = listener->lists.back();
  EXPECT_EQ(targets[0]->type(), "group");
  EXPECT_EQ(targets[0]->identifier(), mixed->groupIdentifier());
  EXPECT_EQ(targets[0]->displayName(), "Lab bench");
  // Its count includes the member reached over the relay.
  EXPECT_EQ(targets[0]->secondaryName(), "2 students");
  EXPECT_EQ(targets[1]->type(), "course");
  EXPECT_EQ(targets[1]->identifier(), courseIdentifier->stringValue());
  EXPECT_EQ(targets[1]->displayName(), "Chemistry");
  EXPECT_EQ(targets[1]->secondaryName(), "4 students");
  EXPECT_TRUE(targets[1]->supportsFileURLs());

  browse->cancel();
  ASSERT_TRUE(waitFor([&] { return browse->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(browse->error(), KXTErrorCancelled));
}

}  // namespace
