#pragma once
// Test only, header only (its users link the framework from wherever they
// get it): a context provider that serves a fixed tree, counts what it is
// asked, and can be told never to answer.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gradekit/GKTContextProviderHost.h"

class GKTFakeContextProvider : public GKTContextProviding {
 public:
  // false: hellos and updates are taken and never answered.
  bool answers = true;
  // Given: every update fails with it.
  PFErrorRef updateError;
  // Given: hellos after this many fail with it (a provider that goes bad).
  PFErrorRef helloError;
  int answeredHellos = 1;
  // The whole tree, each context with its identifier path.
  std::vector<GKTContextRef> tree;

  int helloCount = 0;
  std::vector<std::vector<std::string>> updatedPaths;

  void answerHello(HelloReply reply) override {
    ++helloCount;
    if (!answers) return;
    reply(helloError && helloCount > answeredHellos ? helloError : nullptr);
  }

  void updateDescendantsOfContextPath(const std::vector<std::string>& path, UpdateReply reply) override {
    updatedPaths.push_back(path);
    if (!answers) return;
    if (updateError) return reply({}, updateError);
    std::vector<GKTContextRef> answer;
    for (const auto& context : tree) {
      const auto contextPath = context->identifierPath();
      if (contextPath.size() >= path.size() && std::equal(path.begin(), path.end(), contextPath.begin()))
        answer.push_back(context);
    }
    reply(std::move(answer), nullptr);
  }

  // A context at `path` (empty: the app's main context, named "main").
  static GKTContextRef context(std::vector<std::string> path, std::string title, std::int64_t displayOrder,
                               std::int64_t type = 2) {
    auto context = std::make_shared<GKTContext>(type, path.empty() ? std::string("main") : path.back(), std::move(title));
    context->setIdentifierPath(std::move(path));
    context->setDisplayOrder(displayOrder);
    return context;
  }

  static GKTContextProviderDescription description(const std::string& name, const std::string& appIdentifier) {
    return GKTContextProviderDescription{name + ".provider", appIdentifier, name, name + " (localized)", name + ".sock"};
  }
};
