#pragma once
// The daemon's handlers of the inbox requests. Main thread; each ends
// exactly once. Open, reveal and export act on the item the inbox holds
// under the identifier of the link sent, never on the link object itself:
// a client cannot point the daemon at a file of its choosing.

#include <functional>
#include <memory>

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"

class MXKSharedLinkManager;

// How the handlers reach the daemon's inbox; the daemon installs it at
// static initialisation, a test its own. Returns the one installed before.
using MXKSharedLinkManagerProvider = std::function<std::shared_ptr<MXKSharedLinkManager>()>;
MXKSharedLinkManagerProvider mxk_installSharedLinkManagerProvider(MXKSharedLinkManagerProvider provider);
// None while no provider or inbox is there.
std::shared_ptr<MXKSharedLinkManager> mxk_daemonSharedLinkManager();

class MXKFetchSharedLinksOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKFetchSharedLinksOperation)
};

// Changes only the read flag of items the inbox holds.
class MXKUpdateSharedLinksOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKUpdateSharedLinksOperation)
};

// The base of delete, trash and untrash; on its own it refuses to run.
class MXKAbstractSharedLinksOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKAbstractSharedLinksOperation)
};

class MXKDeleteSharedLinksOperation : public MXKAbstractSharedLinksOperation {
 public:
  explicit MXKDeleteSharedLinksOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKAbstractSharedLinksOperation(std::move(request)) {}
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};

class MXKTrashSharedLinksOperation : public MXKAbstractSharedLinksOperation {
 public:
  explicit MXKTrashSharedLinksOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKAbstractSharedLinksOperation(std::move(request)) {}
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};

class MXKUntrashSharedLinksOperation : public MXKAbstractSharedLinksOperation {
 public:
  explicit MXKUntrashSharedLinksOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKAbstractSharedLinksOperation(std::move(request)) {}
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};

// Opens a stored document with its default application (never one that
// could run code) or a web link (http and https only) in the browser.
class MXKOpenSharedLinkOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKOpenSharedLinkOperation)
};

// The daemon reveals nothing: always LessonaryKit error 112.
class MXKRevealSharedLinkOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKRevealSharedLinkOperation)
};

// Copies a stored document to a destination that must not exist yet.
class MXKExportSharedLinkOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKExportSharedLinkOperation)
};
