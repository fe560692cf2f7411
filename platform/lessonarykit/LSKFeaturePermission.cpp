/*
 * Codes a single yes-or-no permission under one key. The parent is PFObject, so unlike the task
 * requests there is no base part to code first.
 */
#include "platform/lessonarykit/LSKFeaturePermission.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKFeaturePermission, PFObject);

LSKFeaturePermission::LSKFeaturePermission(PFCoder& coder) : permission_(lsk_coding::decodeFlag(coder, "permission")) {}

void LSKFeaturePermission::encodeWithCoder(PFCoder& coder) const {
  lsk_coding::encodeFlag(coder, permission_, "permission");
}
