/*
 * Turns the command's words into one update request: the first word becomes the bundle identifier
 * and each later word a context path split at its slashes.
 */
#include "MentorixKit/tool/MXKGradekitUpdateDescendantsForContextCommand.h"

#include "MentorixKit/protocol/MXKSharingRequests.h"

LSK_REGISTER_TOOL_COMMAND(MXKGradekitUpdateDescendantsForContextCommand);

namespace {

// "a/b/c" as its components, in order; "a//b" keeps the empty one between.
std::vector<std::string> contextPathComponents(const std::string& path) {
  std::vector<std::string> components;
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    // The piece after the last slash is added too, so "a/b/" gives "a", "b" and "", and an empty
    // path gives one empty component.
    components.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return components;
}

}  // namespace

std::shared_ptr<KXTTaskRequest> MXKGradekitUpdateDescendantsForContextCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  auto request = std::make_shared<MXKGradekitUpdateDescendantsForContextRequest>();
  // With no arguments both fields stay unset, whereas a bundle identifier alone sets an empty path
  // list.
  if (arguments.empty()) return request;
  request->setAppBundleIdentifier(arguments.front());
  MXKGradekitUpdateDescendantsForContextRequest::ContextPaths::value_type paths;
  for (auto path = arguments.begin() + 1; path != arguments.end(); ++path) paths.push_back(contextPathComponents(*path));
  request->setContextPaths(std::move(paths));
  return request;
}
