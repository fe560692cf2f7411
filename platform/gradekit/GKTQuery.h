#pragma once
// A query of the data store: the objects of one entity that match a
// predicate, in the order of sort descriptors, handed to a completion.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/gradekit/GKTContext.h"
#include "platform/gradekit/GKTEntity.h"

// Comparisons of a context's string keys, all of which must hold. A key is
// one of "objectID", "parentObjectID", "appIdentifier", "storeIdentifier",
// "identifier" and "title"; an absent value (nothing) is the null object,
// which equals only an absent key. Naming another key is a programming error.
class GKTPredicate {
 public:
  enum class Operator { Equal, NotEqual };
  struct Comparison {
    std::string key;
    Operator op;
    std::optional<std::string> value;
  };

  GKTPredicate() = default;
  // The predicate with one more comparison.
  GKTPredicate where(std::string key, Operator op, std::optional<std::string> value) const;

  bool evaluateWithContext(const GKTContext& context) const;
  const std::vector<Comparison>& comparisons() const { return comparisons_; }
  // "parentObjectID == nil AND appIdentifier != \"x\"", for logs.
  std::string predicateFormat() const;

 private:
  std::vector<Comparison> comparisons_;
};

// Orders by "displayOrder", "type" (numbers) or one of the string keys above.
struct GKTSortDescriptor {
  std::string key;
  bool ascending = true;
};

class GKTQuery : public PFObject {
 public:
  using Completion = std::function<void(std::vector<GKTContextRef> results, PFErrorRef error)>;

  static std::shared_ptr<GKTQuery> queryWithObjectTypePredicate(GKTEntity objectType, GKTPredicate predicate);
  GKTQuery(GKTEntity objectType, GKTPredicate predicate)
      : objectType_(objectType), predicate_(std::move(predicate)) {}

  GKTEntity objectType() const { return objectType_; }
  const GKTPredicate& predicate() const { return predicate_; }
  const std::vector<GKTSortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
  void setSortDescriptors(std::vector<GKTSortDescriptor> descriptors) { sortDescriptors_ = std::move(descriptors); }
  // Called once, on a later turn of the main loop, when the query has run.
  const Completion& completion() const { return completion_; }
  void setCompletion(Completion completion) { completion_ = std::move(completion); }

 private:
  GKTEntity objectType_;
  GKTPredicate predicate_;
  std::vector<GKTSortDescriptor> sortDescriptors_;
  Completion completion_;
};

// Whether `a` sorts before `b` under `descriptors` (equal under all: false).
bool GKTSortsBefore(const std::vector<GKTSortDescriptor>& descriptors, const GKTContext& a, const GKTContext& b);
