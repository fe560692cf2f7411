#pragma once
// The agenda store's requests.
// The daemon calls this once at start-up (MXKRequestTable).

#include "MentorixKit/protocol/MXKRequestTable.h"

void mxk_registerAgendaStoreRequestRows(MXKRequestTable& table);
