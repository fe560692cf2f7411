/*
 * Queries the data store for the contexts under one parent and ends with them in display order,
 * each once. The query is built and started on the main run loop, and its completion returns there
 * before it touches the operation. A cancel ends the operation without stopping the query, so an
 * answer that comes later is dropped by the executing check.
 */
#include "MentorixKit/apps_sharing/MXKFetchGradekitChildContextsOperation.h"

#include <set>

#include "MentorixKit/apps_sharing/MXKGradekitOperationSupport.h"
#include "MentorixKit/apps_sharing/MXKGradekitPayloads.h"
#include "platform/gradekit/GKTDataStore.h"

void MXKFetchGradekitChildContextsOperation::main() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKFetchGradekitChildContextsOperation>()] { self->run(); });
}

void MXKFetchGradekitChildContextsOperation::run() {
  // A cancel handled before this block ran has already ended the operation, so no query is
  // started.
  if (!isExecuting()) return;
  // Stays empty without a context, which makes the predicate ask for contexts that have no parent.
  std::optional<std::string> parent;
  if (gradekitContext_) parent = gradekitContext_->objectID();
  auto query = GKTQuery::queryWithObjectTypePredicate(
      GKTEntity::Context, GKTPredicate()
                              .where("parentObjectID", GKTPredicate::Operator::Equal, parent)
                              .where("appIdentifier", GKTPredicate::Operator::NotEqual,
                                     std::string(MXKGradekitDeveloperToolAppIdentifier)));
  query->setSortDescriptors({{"displayOrder", true}});
  std::weak_ptr<MXKFetchGradekitChildContextsOperation> weak = sharedAs<MXKFetchGradekitChildContextsOperation>();
  query->setCompletion([weak](std::vector<GKTContextRef> results, PFErrorRef error) {
    kxt_performBlockOnMainRunLoop([weak, results = std::move(results), error]() mutable {
      auto self = weak.lock();
      if (!self || !self->isExecuting()) return;
      if (error) return self->endOperationWithError(error);
      // An ordered set: each context once, in query order.
      std::set<std::string> seen;
      std::vector<GKTContextRef> contexts;
      // Inserting reports whether the ID is new, so results with IDs a, b, a become a, b and keep
      // the sort order of the query.
      for (auto& context : results)
        if (seen.insert(context->objectID()).second) contexts.push_back(std::move(context));
      self->endOperationWithResultObject(std::make_shared<MXKGradekitContextList>(std::move(contexts)));
    });
  });
  GKTDataStore::shared()->executeQuery(query);
}

void MXKFetchGradekitChildContextsOperation::didCancel() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKFetchGradekitChildContextsOperation>()] {
    if (self->isExecuting()) self->endOperationWithError(mxk_gradekitCancelledError());
  });
}
