#pragma once
// What a context provider service and its provider say to each other over
// the task framework: a hello that asks whether the provider answers at all,
// and the request to update the descendants of one context, which the
// provider answers with that context (optional) and its descendants.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFFields.h"
#include "platform/gradekit/GKTContext.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class GKTContextProviderHelloRequest : public KXTTaskRequest {
 public:
  GKTContextProviderHelloRequest() = default;
  explicit GKTContextProviderHelloRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  // Out of line: it anchors the class (and its registration) in the library.
  void encodeWithCoder(PFCoder& coder) const override;
};

class GKTUpdateDescendantsRequest : public KXTTaskRequest {
 public:
  GKTUpdateDescendantsRequest() = default;
  explicit GKTUpdateDescendantsRequest(std::vector<std::string> contextPath) : contextPath_(std::move(contextPath)) {}
  PF_CODED_FIELDS(GKTUpdateDescendantsRequest)

  // Identifiers from below the app's main context; empty: the main context.
  std::vector<std::string> contextPath() const { return contextPath_.value_or(std::vector<std::string>{}); }
  std::string whitelistedClassForResultObject() const override { return "GKTUpdateDescendantsResultObject"; }

 private:
  std::optional<std::vector<std::string>> contextPath_;
};

class GKTUpdateDescendantsResultObject : public KXTTaskResultObject {
 public:
  GKTUpdateDescendantsResultObject() = default;
  explicit GKTUpdateDescendantsResultObject(std::vector<GKTContextRef> contexts) : contexts_(std::move(contexts)) {}
  PF_CODED_FIELDS(GKTUpdateDescendantsResultObject)

  std::vector<GKTContextRef> contexts() const { return contexts_.value_or(std::vector<GKTContextRef>{}); }

  // Reads a provider's answer from its archived bytes, as the service's
  // connection does: only this class and contexts are admitted.
  static std::shared_ptr<GKTUpdateDescendantsResultObject> answerWithData(const PFData& data, PFErrorRef* error);

 private:
  std::optional<std::vector<GKTContextRef>> contexts_;
};
