#pragma once
// One node of a context tree: a context and the nodes of its children, in
// display order. The invisible root above the apps has no context; a leaf
// has no child list (nothing, not an empty list). Secure-coded, so trees
// cross from the daemon to the app.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"
#include "platform/gradekit/GKTContext.h"

class MXKGradekitContextNode : public PFObject {
 public:
  using NodeList = std::optional<std::vector<std::shared_ptr<MXKGradekitContextNode>>>;

  MXKGradekitContextNode() = default;
  MXKGradekitContextNode(GKTContextRef context, NodeList childNodes)
      : context_(std::move(context)), childNodes_(std::move(childNodes)) {}
  PF_CODED_FIELDS(MXKGradekitContextNode)

  // A node whose context is a new one of type 0, identifier "id_testing" and
  // the title; the children are kept as given.
  static std::shared_ptr<MXKGradekitContextNode> initWithTitleChildren(const std::string& title, NodeList children);

  const GKTContextRef& context() const { return context_; }
  const NodeList& childNodes() const { return childNodes_; }

  // "{ bundleIdentifier = <app>, storeIdentifier = <store> }".
  std::string stringValue() const;
  bool supportsSecureCoding() const override { return true; }
  std::string description() const override;

 private:
  GKTContextRef context_;
  NodeList childNodes_;
};

using MXKGradekitContextNodeRef = std::shared_ptr<MXKGradekitContextNode>;
