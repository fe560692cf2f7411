// The app's shared-links controllers against the daemon of this process:
// an item the inbox stores reaches the inbox of every class and the class's
// own controller, a read update keeps the app's object and changes its
// flag, and a deletion takes it away; another class's controller never
// sees it.

#include <gtest/gtest.h>

#include <memory>

#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkManager.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkRequests.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/client/MXKSharedLinksController.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

namespace {

// The fixture joins three parts of one process: the shared daemon, a proxy connected to it
// locally, and the daemon's own shared-link manager. The test stores its link straight into the
// manager, but sends the read update and the deletion as requests through the proxy. Controllers
// built on that same proxy show the results, and each change is waited for on the main loop before
// the contents are checked.
class SharedLinksControllerAgainstDaemonTest : public ::testing::Test {
 protected:
  // The primitives are installed before the daemon is asked for, and the proxy must report its
  // connection before a test goes on. A failed assertion here keeps the test body from running.
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    daemon = MXKDaemon::sharedDaemon();
    proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(std::nullopt, true);
    ASSERT_TRUE(waitFor([&] { return proxy->currentStateName() == "Connected"; }));
    inbox = std::dynamic_pointer_cast<MXKSharedLinkManager>(daemon->lessonaryManager()->sharedLinkManager());
    ASSERT_NE(inbox, nullptr);
  }
  bool waitFor(const std::function<bool()>& condition) { return PFRunMainLoopUntil(condition); }
  // Each call takes the next available identifier, so two calls for the same student give two
  // separate classes.
  FWFControlGroupIdentifierRef makeCourse(const std::string& student) {
    auto controller = daemon->courseCatalogController();
    auto course = std::make_shared<MXKCourse>(controller->nextAvailableCourseIdentifier(),
                                              controller->newCourseLoggingPrefix());
    course->setStudentIdentifiers(std::vector<std::string>{student});
    controller->upsertCourse(course);
    return course->courseIdentifier();
  }
  // Blocks until the operation has finished, turning the main loop meanwhile. The caller reads the
  // outcome from the returned operation's error.
  KXTRemoteTaskOperationRef perform(std::shared_ptr<KXTTaskRequest> request) {
    auto operation = proxy->operationForRequest(std::move(request));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    EXPECT_TRUE(waitFor([&] { return operation->isFinished(); }));
    return operation;
  }

  std::shared_ptr<MXKDaemon> daemon;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
  std::shared_ptr<MXKSharedLinkManager> inbox;
};

TEST_F(SharedLinksControllerAgainstDaemonTest, AnItemReachesTheInboxesThatShowItKeepsItsObjectAndGoes) {
  const auto course = makeCourse("sam-controller");
  // Both classes have the same student, so only the class identifier can keep the link out of this
  // one's controller.
  const auto otherCourse = makeCourse("sam-controller");
  auto everyClass = MXKSharedLinksController::initWithDaemonProxy(proxy);
  auto thisClass = MXKSharedLinksController::initWithDaemonProxyCourseIdentifier(proxy, course);
  auto otherClass = MXKSharedLinksController::initWithDaemonProxyCourseIdentifier(proxy, otherCourse);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  // The daemon is shared by the whole process and may already hold links, so later counts are
  // relative: with 2 here, the test waits for 3 after the store and for 2 again after the
  // deletion.
  const auto before = everyClass->links().size();

  auto link = std::make_shared<MXKSharedLink>(PFUUID::UUID(), course, "sam-controller", PFDate::now(),
                                              std::string("Sources"), MXKSharedLinkFileTypeURL,
                                              PFURL::URLWithString("https://example.org/sources"), false, std::nullopt);
  inbox->upsertLinks({link});
  ASSERT_TRUE(waitFor([&] { return everyClass->links().size() == before + 1 && thisClass->links().size() == 1; }));
  // This pointer is held across the update: the flag must change on this very object, and the list
  // must still hold it afterwards.
  auto shown = thisClass->links().front();
  EXPECT_FALSE(shown->isRead());

  // The flag is set on a copy, which leaves the object handed to the inbox as it was stored.
  auto read = link->copy();
  read->setRead(true);
  auto update = std::make_shared<MXKUpdateSharedLinksRequest>();
  update->setLinks(std::vector<MXKSharedLinkRef>{read});
  ASSERT_EQ(perform(update)->error(), nullptr);
  ASSERT_TRUE(waitFor([&] { return shown->isRead(); }));
  EXPECT_EQ(thisClass->links().front(), shown);

  auto remove = std::make_shared<MXKDeleteSharedLinksRequest>();
  remove->setLinkIdentifiers(std::set<PFUUID>{*link->identifier()});
  ASSERT_EQ(perform(remove)->error(), nullptr);
  ASSERT_TRUE(waitFor([&] { return thisClass->links().empty() && everyClass->links().size() == before; }));
  EXPECT_TRUE(otherClass->links().empty());
}

}  // namespace
