#pragma once
// While a PIN invitation session runs, asks the apps to show the class card
// with the PIN on an external display (its identifier), or, without one, to stop showing it. Without a
// running session: error 36. Ends with no result object.

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"

class MXKExternalDisplayClassInfoForInvitationSessionOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKExternalDisplayClassInfoForInvitationSessionOperation)
};
