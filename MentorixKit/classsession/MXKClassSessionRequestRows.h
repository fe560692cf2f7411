#pragma once
// The class session's requests: requests to devices and pairs, nearby
// browsing, invitations, event logs. The handlers reach the daemon's hub
// through `environment`.
// The daemon calls this once at start-up (MXKRequestTable).

#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/protocol/MXKRequestTable.h"

void mxk_registerClassSessionRequestRows(MXKRequestTable& table, MXKClassSessionHandlerEnvironment environment);
