/*
 * Binds the class session's request names to the operation types that answer them, and gives those
 * operations their way to the hub. The hub is installed first through two free functions, because
 * an operation such as MXKCreateCourseInvitationOperation fetches it with
 * mxk_invitationHandlerLessonaryManager() when it runs. The rows follow, each a pairing of one
 * operation type with one request name in the caller's table.
 */
#include "MentorixKit/classsession/MXKClassSessionRequestRows.h"

#include <utility>

#include "MentorixKit/classsession/MXKBeamcastClassInfoForInvitationSessionOperation.h"
#include "MentorixKit/classsession/MXKBroadcastCourseInvitationOperation.h"
#include "MentorixKit/classsession/MXKBrowseForNearbyDevicesOperation.h"
#include "MentorixKit/classsession/MXKCreateCourseInvitationOperation.h"
#include "MentorixKit/classsession/MXKDisconnectDeviceOperation.h"
#include "MentorixKit/classsession/MXKExternalDisplayClassInfoForInvitationSessionOperation.h"
#include "MentorixKit/classsession/MXKFetchClassSessionActivityOperation.h"
#include "MentorixKit/classsession/MXKFetchDevicesOperation.h"
#include "MentorixKit/classsession/MXKFetchEventLogStoreInfoOperation.h"
#include "MentorixKit/classsession/MXKFetchStudentEventLogOperation.h"
#include "MentorixKit/classsession/MXKInvitationHandlerEnvironment.h"
#include "MentorixKit/classsession/MXKRemoteDeviceRequestOperation.h"
#include "MentorixKit/classsession/MXKRemoteInviteOperation.h"
#include "MentorixKit/classsession/MXKStudentDevicePairRequestOperation.h"

void mxk_registerClassSessionRequestRows(MXKRequestTable& table, MXKClassSessionHandlerEnvironment environment) {
  // This call copies the hub reference and must stay ahead of the next one, which moves it out of
  // `environment`. Swapped, the invitation handlers would be given a moved-from reference.
  mxk_installInvitationHandlerEnvironment({.lessonaryManager = environment.lessonaryManager, .keychain = nullptr});
  mxk_installDaemonLessonaryManagerProvider(std::move(environment.lessonaryManager));
  table.add<MXKBrowseForNearbyDevicesOperation>("MXKBrowseForNearbyDevicesRequest");
  table.add<MXKRemoteDeviceRequestOperation>("MXKRemoteDeviceRequest");
  table.add<MXKFetchDevicesOperation>("MXKFetchDevicesRequest");
  table.add<MXKStudentDevicePairRequestOperation>("MXKStudentDevicePairRequest");
  // The name and the type have to agree: this operation validates its request as an
  // MXKCreateCourseInvitationRequest and then casts it statically, so under another request's name
  // it would be handed a type it does not handle.
  table.add<MXKCreateCourseInvitationOperation>("MXKCreateCourseInvitationRequest");
  table.add<MXKBroadcastCourseInvitationOperation>("MXKBroadcastCourseInvitationRequest");
  table.add<MXKFetchClassSessionActivityOperation>("MXKFetchClassSessionActivityRequest");
  table.add<MXKFetchStudentEventLogOperation>("MXKFetchStudentEventLogRequest");
  table.add<MXKFetchEventLogStoreInfoOperation>("MXKFetchEventLogStoreInfoRequest");
  table.add<MXKBeamcastClassInfoForInvitationSessionOperation>("MXKBeamcastClassInfoForInvitationSessionRequest");
  table.add<MXKExternalDisplayClassInfoForInvitationSessionOperation>(
      "MXKExternalDisplayClassInfoForInvitationSessionRequest");
  table.add<MXKRemoteInviteOperation>("MXKRemoteInviteRequest");
  table.add<MXKDisconnectDeviceOperation>("MXKDisconnectDeviceRequest");
}
