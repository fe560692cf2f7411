#pragma once
// "fetchDeepLinkTree" ("fdlt") in the Gradekit area: the tree of
// deep-linkable contexts the apps publish, one line per context indented by
// "+--" per level, or with "-json" nested arrays and dictionaries. The one
// number argument limits the depth; "-i" names contexts by identifier
// instead of title.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKGradekitContextNode.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKFetchGradekitDeepLinkTreeCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKGradekitToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"fetchDeepLinkTree", "fdlt"}; }
  static std::string commandDescription() {
    return "Fetches the deep linkable context tree vended from Gradekit. Optionally pass -i to print the tree as "
           "identifiers rather than titles.";
  }
  static std::optional<std::string> help() { return std::string("[max-tree-depth] [-i]"); }
  static std::optional<std::vector<LSKToolOption>> options() { return {{{"-i"}}}; }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;

  bool shouldPrintAsIdentifiers() const { return shouldPrintAsIdentifiers_; }
  // A leaf is its name; a node with children {name: [children]}.
  PFValue::Array makeRepresentationForRootNodes(const std::vector<MXKGradekitContextNodeRef>& nodes) const;
  // The node's line and then its children's, depth first.
  void printNodeLoggingDepth(const MXKGradekitContextNode& node, std::size_t depth) const;

 private:
  std::string nameOfNode(const MXKGradekitContextNode& node) const;

  bool shouldPrintAsIdentifiers_ = false;
};
