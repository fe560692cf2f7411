#pragma once
// The catalog's requests: courses, students and groups, teachers, the active
// class, display settings, the directory. The handlers reach the daemon's
// catalog controller and active class through `environment`.
// The daemon calls this once at start-up (MXKRequestTable).

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/protocol/MXKRequestTable.h"

void mxk_registerCatalogRequestRows(MXKRequestTable& table, MXKCatalogHandlerEnvironment environment);
