#pragma once
// Reads the children of one context (the apps' main contexts without one)
// from the shared data store, in display order, leaving out the contexts of
// the framework's developer tool. Its result is an MXKGradekitContextList.

#include <memory>

#include "platform/gradekit/GKTContext.h"
#include "platform/kestrix/KXTOperation.h"

inline constexpr const char* MXKGradekitDeveloperToolAppIdentifier = "com.vorel.Gradekit.pdtool";

class MXKFetchGradekitChildContextsOperation : public KXTOperation {
 public:
  explicit MXKFetchGradekitChildContextsOperation(GKTContextRef gradekitContext)
      : gradekitContext_(std::move(gradekitContext)) {}

  const GKTContextRef& gradekitContext() const { return gradekitContext_; }

 protected:
  // The data store lives on the main thread, so the query is made there.
  void main() override;
  void didCancel() override;

 private:
  void run();
  GKTContextRef gradekitContext_;
};
