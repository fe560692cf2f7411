#pragma once
// The sharing requests: shares and their tracking, hosted and downloaded
// resources, the shared-links inbox, the progress contexts. The shared-link
// handlers reach the daemon's inbox through `sharedLinkManager`.
// The daemon calls this once at start-up (MXKRequestTable).

#include "MentorixKit/apps_sharing/MXKSharedLinkTaskOperations.h"
#include "MentorixKit/protocol/MXKRequestTable.h"

void mxk_registerAppsSharingRequestRows(MXKRequestTable& table, MXKSharedLinkManagerProvider sharedLinkManager);
