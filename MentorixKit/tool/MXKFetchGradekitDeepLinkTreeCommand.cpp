/*
 * Turns the command line into one request for context trees and prints the answer, either as text
 * lines or as JSON. requestWithArguments runs before the answer arrives and leaves the naming
 * choice in shouldPrintAsIdentifiers_, which nameOfNode reads for both output forms. Both forms
 * walk the trees by recursion, parent before children, and leave out null nodes.
 */
#include "MentorixKit/tool/MXKFetchGradekitDeepLinkTreeCommand.h"

#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "MentorixKit/tool/MXKToolIntegerArgument.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolJSON.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchGradekitDeepLinkTreeCommand);

std::shared_ptr<KXTTaskRequest> MXKFetchGradekitDeepLinkTreeCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  auto remaining = arguments;
  if (lsk_removeFlag(remaining, "-i")) shouldPrintAsIdentifiers_ = true;
  std::int64_t depth = 0;
  if (!remaining.empty()) {
    // Parsed only when a word is left after "-i" is taken out, so "-i 3" and "3 -i" both give 3,
    // and 0 is refused. With no word left, depth stays 0 and the limit is off.
    depth = mxk_toolIntegerValue(remaining.front());
    if (depth < 1) {
      LSKToolLogError("The max tree depth must be a positive integer");
      return nullptr;
    }
  }
  auto request = std::make_shared<MXKFetchGradekitApplicationContextTreesRequest>();
  request->setLimitFetch(remaining.size() == 1);
  request->setFetchDepth(static_cast<std::uint64_t>(depth));
  return request;
}

void MXKFetchGradekitDeepLinkTreeCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKFetchGradekitApplicationContextTreesResultObject>(operation);
  if (!result) return;
  const auto roots = result->applicationRootNodes().value_or(std::vector<MXKGradekitContextNodeRef>{});
  if (shouldPrintJSON()) {
    PFErrorRef error;
    auto json = lsk_JSONRepresentationWithPrettyPrintingSortKeys(PFValue(makeRepresentationForRootNodes(roots)),
                                                                 {.prettyPrinting = true, .sortKeys = true}, &error);
    if (!json) return reportError(error);
    return LSKToolLogText(*json);
  }
  for (const auto& root : roots)
    if (root) printNodeLoggingDepth(*root, 0);
}

std::string MXKFetchGradekitDeepLinkTreeCommand::nameOfNode(const MXKGradekitContextNode& node) const {
  // A node without a context gets an empty name but is still output, so its children keep their
  // place in the tree.
  if (!node.context()) return std::string();
  return shouldPrintAsIdentifiers_ ? node.context()->identifier() : node.context()->title();
}

PFValue::Array MXKFetchGradekitDeepLinkTreeCommand::makeRepresentationForRootNodes(
    const std::vector<MXKGradekitContextNodeRef>& nodes) const {
  PFValue::Array representation;
  for (const auto& node : nodes) {
    if (!node) continue;
    const auto& children = node->childNodes();
    if (!children || children->empty()) {
      representation.emplace_back(nameOfNode(*node));
    } else {
      // Leaf A beside B with children C and D gives ["A", {"B": ["C", "D"]}]. Siblings stay in an
      // array, which keeps their order and lets two share a name.
      representation.emplace_back(PFValue::Dictionary{{nameOfNode(*node), PFValue(makeRepresentationForRootNodes(*children))}});
    }
  }
  return representation;
}

void MXKFetchGradekitDeepLinkTreeCommand::printNodeLoggingDepth(const MXKGradekitContextNode& node,
                                                                std::size_t depth) const {
  std::string prefix;
  // Depth 0 prints the bare name; depth 2 prints "+--+-- Name".
  for (std::size_t level = 0; level < depth; ++level) prefix += "+--";
  LSKToolLog("%@%@%@", prefix, depth > 0 ? " " : "", nameOfNode(node));
  for (const auto& child : node.childNodes().value_or(std::vector<MXKGradekitContextNodeRef>{}))
    if (child) printNodeLoggingDepth(*child, depth + 1);
}
