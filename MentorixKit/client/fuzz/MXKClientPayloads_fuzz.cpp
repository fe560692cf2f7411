// Feeds arbitrary bytes to the unarchiver with the app side's values
// allowed (smart groups, shared links and their fetch result, the devices'
// fetch result, the assign-user requests with the two that exist for their
// texts, and a tablet's last logins): what decodes must archive again and
// read back. The pictures in them (a group's icon) decode through the raster
// drawing primitives, as in the app, and are drawn once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "MentorixKit/apps_sharing/MXKFetchSharedLinksResultObject.h"
#include "MentorixKit/client/MXKPromptUserToChangePasswordRequest.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "MentorixKit/client/MXKUnassignUserRequest.h"
#include "MentorixKit/testing/MXKFuzzSetUp.h"
#include "platform/lessonarykit/requests/LSKFetchLastLoginDateResultObject.h"
#include "MentorixKit/core/drawing/MXKRasterCanvas.h"
#include "MentorixKit/core/drawing/MXKRasterUIPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mxk_setUpFuzzHome(std::make_shared<MXKConcretePrimitives>(std::make_shared<MXKRasterUIPrimitives>(), nullptr, nullptr,
                                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                            nullptr, nullptr));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const PFAllowedClasses allowed{"MXKSmartStudentGroup", "MXKSharedLink", "MXKFetchSharedLinksResultObject",
                                        "MXKFetchDevicesResultObject", "LSKAssignUserRequest",
                                        "MXKUnassignUserRequest", "MXKPromptUserToChangePasswordRequest",
                                        "LSKFetchLastLoginDateResultObject"};
  PFData data(bytes, bytes + size);
  PFErrorRef error;
  auto object = PFKeyedUnarchiver::unarchiveObjectOfClasses(allowed, data, &error);
  if (!object) return 0;
  auto again = PFKeyedArchiver::archivedDataWithRootObject(object, &error);
  if (!again) std::abort();
  auto read = PFKeyedUnarchiver::unarchiveObjectOfClasses(allowed, *again, &error);
  if (!read || read->className() != object->className()) std::abort();
  if (auto group = std::dynamic_pointer_cast<MXKSmartStudentGroup>(object)) {
    auto readGroup = std::dynamic_pointer_cast<MXKSmartStudentGroup>(read);
    if (!readGroup->isDeeplyEqualToGroup(*group)) std::abort();
    if (const auto& icon = group->groupIcon(); icon && icon->CGImage())
      if (auto context = MXKMakeRasterGraphicsContext({16, 16}, 1, false))
        context->drawImageInRect(icon->CGImage(), {{0, 0}, {16, 16}});
  }
  return 0;
}
