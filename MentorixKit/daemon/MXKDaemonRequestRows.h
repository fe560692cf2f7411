#pragma once
// The daemon's own requests: configuration, activity assertions,
// notification suppression, quit, state and the class's pairs.
// The daemon calls this once at start-up (MXKRequestTable).

#include "MentorixKit/protocol/MXKRequestTable.h"

void mxk_registerDaemonRequestRows(MXKRequestTable& table);
