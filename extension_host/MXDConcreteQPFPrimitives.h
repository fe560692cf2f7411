#pragma once
// Adds an application to a keychain identity's access list through the
// managed-client configuration tools. Without tools that have the access-list
// call (this Linux build has none) the answer is NO with LessonaryKit error 12
// naming the missing call "addAppPath:toACLForPersistRef:".

#include <functional>
#include <memory>

#include "MentorixKit/core/primitives/MXKQPFPrimitives.h"
#include "extension_host/MXDQPFToolsInterface.h"
#include "platform/foundation/PFObject.h"

class MXDConcreteQPFPrimitives : public PFObject, public MXKQPFPrimitives {
 public:
  using ToolsLoader = std::function<std::shared_ptr<MXDQPFToolsInterface>()>;

  // The loader is asked on every call, as the platform's loader would be.
  explicit MXDConcreteQPFPrimitives(ToolsLoader loader = MXDLoadQPFToolsInterface) : loader_(std::move(loader)) {}

  // YES exactly when the tools report status 0; another status becomes an
  // error of the OS-status domain.
  [[nodiscard]] bool addApplicationPathToACLForPersistentID(const std::string& path, const PFData& persistentID,
                                              PFErrorRef* error) override;

 private:
  ToolsLoader loader_;
};
