/*
 * Fills the request table with the daemon's own rows, each tying a request class name to the
 * operation class that handles it.
 */
#include "MentorixKit/daemon/MXKDaemonRequestRows.h"

#include "MentorixKit/daemon/MXKApplicationActivityAssertionOperation.h"
#include "MentorixKit/daemon/MXKFetchMentorixDaemonStateOperation.h"
#include "MentorixKit/daemon/MXKFetchStudentDevicePairsOperation.h"
#include "MentorixKit/daemon/MXKQuitMentorixdOperation.h"
#include "MentorixKit/daemon/MXKSetMentorixConfigurationOperation.h"
#include "MentorixKit/daemon/MXKSuppressDaemonNotificationsOperation.h"

void mxk_registerDaemonRequestRows(MXKRequestTable& table) {
  // The name is a plain string that the compiler does not compare with the operation type. It has
  // to match the request's class name exactly, or the lookup finds no row.
  table.add<MXKSetMentorixConfigurationOperation>("MXKSetMentorixConfigurationRequest");
  table.add<MXKApplicationActivityAssertionOperation>("MXKApplicationActivityAssertionRequest");
  table.add<MXKSuppressDaemonNotificationsOperation>("MXKSuppressDaemonNotificationsRequest");
  table.add<MXKQuitMentorixdOperation>("MXKQuitMentorixdRequest");
  table.add<MXKFetchMentorixDaemonStateOperation>("MXKFetchMentorixDaemonStateRequest");
  table.add<MXKFetchStudentDevicePairsOperation>("MXKFetchStudentDevicePairsRequest");
}
