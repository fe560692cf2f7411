#pragma once
// Polls one member's screen through the daemon while anybody watches, and
// hands the frames to every stream of the member. One fetch at a time, at
// the largest width and the largest height any live stream wants, and at
// least `pollInterval` seconds between the end of one fetch and the start
// of the next; nothing is fetched while the screen can show nothing useful
// (offline, authorizing, being removed, at the login screen, display off,
// locked, or observation denied). It also follows the teacher's own
// restriction on this computer and the student's consent on the device, and
// turns them into the stream status. Main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKAnnotatedScreenshot.h"
#include "MentorixKit/client/MXKScreenshotStream.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"
#include "platform/lessonarykit/configuration/LSKRestrictionsObserver.h"

class KXTOperation;
class KXTRemoteTaskOperation;
class KXTTaskRequest;
class LSKFetchScreenshotRequest;
class MXKClassMember;
class MXKMentorixDaemonProxy;

class MXKScreenshotStreamManager : public PFObject,
                                   public KXTTaskOperationNotificationDelegate,
                                   public LSKRestrictionsObserverDelegate {
 public:
  // Both required; start() must follow once the manager is held.
  MXKScreenshotStreamManager(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy,
                             const std::shared_ptr<MXKClassMember>& classMember);
  ~MXKScreenshotStreamManager() override;
  // Registers for the teacher's restriction and reads it once.
  void start();

  std::shared_ptr<MXKScreenshotStream> screenshotStreamWithPreferredWidthPreferredHeightDelegate(
      std::uint64_t width, std::uint64_t height, const std::shared_ptr<MXKScreenshotStreamDelegate>& delegate);
  // The request wrapped for the member's pair, as an operation not yet started.
  std::shared_ptr<KXTRemoteTaskOperation> operationToPerformRequestOnClassMember(
      const std::shared_ptr<KXTTaskRequest>& request, const MXKClassMember& member);

  double pollInterval() const { return pollInterval_; }
  void setPollInterval(double seconds) { pollInterval_ = static_cast<float>(seconds); }
  std::uint64_t status() const { return status_; }
  std::uint64_t maxWidth() const { return maxWidth_; }
  std::uint64_t maxHeight() const { return maxHeight_; }
  const std::shared_ptr<MXKAnnotatedScreenshot>& lastScreenshot() const { return lastScreenshot_; }
  bool studentScreenObservationAllowed() const { return studentScreenObservationAllowed_; }
  bool mentorixScreenObservationAllowed() const { return mentorixScreenObservationAllowed_; }
  // The number of live streams.
  std::size_t streamCount() const;
  bool hasOutstandingFetch() const { return fetchOperation_ != nullptr; }
  bool hasPendingTimer() const { return timer_ != nullptr; }

  // From the streams.
  void screenshotStreamDidInvalidate(const MXKScreenshotStream* stream);
  void screenshotStreamDidRequestPromptIfNeeded(MXKScreenshotStream& stream);

  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;
  void restrictionsDidChange(LSKRestrictionsObserver& observer) override;

 private:
  std::vector<std::shared_ptr<MXKScreenshotStream>> liveStreams() const;
  void recomputeMaximumSizes();
  void startWatching();
  void stopWatching();
  bool canFetch() const;
  void scheduleNextFetchIfNeeded();
  void enqueueFetchScreenshotOperation();
  void fetchScreenshotOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  // The fetch's end once its picture is decoded (on the background queue,
  // when its bytes are a PNG or JPEG picture).
  void fetchDidEndWithImage(const std::shared_ptr<LSKFetchScreenshotRequest>& request, const PFErrorRef& error,
                            const std::shared_ptr<MXKImage>& image);
  void delegateNewScreenshot(const std::shared_ptr<MXKAnnotatedScreenshot>& screenshot, bool updateCache, bool isStale);
  void setStatus(std::uint64_t status);
  void evaluateRestrictions();
  void fetchStudentPermissions();
  void fetchStudentPermissionsDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void retryAfterDenial();

  std::vector<std::weak_ptr<MXKScreenshotStream>> streams_;
  std::shared_ptr<KXTRemoteTaskOperation> fetchOperation_;
  PFCancelableRef timer_;
  bool studentScreenObservationAllowed_ = true;
  bool mentorixScreenObservationAllowed_ = true;
  std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy_;
  std::weak_ptr<MXKClassMember> classMember_;
  float pollInterval_ = 0.7f;
  std::shared_ptr<MXKAnnotatedScreenshot> lastScreenshot_;
  std::uint64_t status_ = MXKScreenshotStreamStatusNormal;
  std::uint64_t maxWidth_ = 0;
  std::uint64_t maxHeight_ = 0;
  std::vector<PFCancelableRef> watchTokens_;
  std::vector<std::shared_ptr<KXTOperation>> permissionOperations_;
  bool registeredForRestrictions_ = false;
  // Set while a finished fetch schedules its successor.
  bool fetchEnding_ = false;
};
