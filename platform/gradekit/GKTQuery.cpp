/*
 * Evaluates predicates and sort orders on contexts, reading their fields by key name. Predicates
 * and sorting share stringForKey(), so both see an empty field as absent. GKTDataStore applies the
 * two parts in turn: it filters with evaluateWithContext(), then sorts with GKTSortsBefore().
 */
#include "platform/gradekit/GKTQuery.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

namespace {
std::optional<std::string> stringForKey(const GKTContext& context, const std::string& key) {
  auto orNothing = [](std::string value) -> std::optional<std::string> {
    // A context with an empty title therefore matches title == nil, but not title == "".
    if (value.empty()) return std::nullopt;
    return value;
  };
  if (key == "objectID") return orNothing(context.objectID());
  if (key == "parentObjectID") return context.parentObjectID();
  if (key == "appIdentifier") return orNothing(context.appIdentifier());
  if (key == "storeIdentifier") return orNothing(context.storeIdentifier());
  if (key == "identifier") return orNothing(context.identifier());
  if (key == "title") return orNothing(context.title());
  PFFatal(PFFormat("GKTContext has no string key %@", key));
}

bool isStringKey(const std::string& key) {
  // These keys must stay the same as those of stringForKey(), or a key accepted by where() would
  // be fatal at evaluation.
  return key == "objectID" || key == "parentObjectID" || key == "appIdentifier" || key == "storeIdentifier" ||
         key == "identifier" || key == "title";
}
}  // namespace

GKTPredicate GKTPredicate::where(std::string key, Operator op, std::optional<std::string> value) const {
  PF_ASSERT(isStringKey(key), "GKTContext has no string key %@", key);
  // Works on a copy, so a shared base predicate can be extended in several ways.
  GKTPredicate next = *this;
  next.comparisons_.push_back({std::move(key), op, std::move(value)});
  return next;
}

bool GKTPredicate::evaluateWithContext(const GKTContext& context) const {
  // A predicate without comparisons matches every context.
  for (const auto& comparison : comparisons_) {
    const bool equal = stringForKey(context, comparison.key) == comparison.value;
    // For an absent title and title != "x", equal is false and so is the right side, so the
    // comparison holds.
    if (equal != (comparison.op == Operator::Equal)) return false;
  }
  return true;
}

std::string GKTPredicate::predicateFormat() const {
  if (comparisons_.empty()) return "TRUEPREDICATE";
  std::string out;
  for (const auto& comparison : comparisons_) {
    if (!out.empty()) out += " AND ";
    out += comparison.key + (comparison.op == Operator::Equal ? " == " : " != ");
    out += comparison.value ? "\"" + *comparison.value + "\"" : std::string("nil");
  }
  return out;
}

std::shared_ptr<GKTQuery> GKTQuery::queryWithObjectTypePredicate(GKTEntity objectType, GKTPredicate predicate) {
  return std::make_shared<GKTQuery>(objectType, std::move(predicate));
}

bool GKTSortsBefore(const std::vector<GKTSortDescriptor>& descriptors, const GKTContext& a, const GKTContext& b) {
  for (const auto& descriptor : descriptors) {
    int order = 0;
    if (descriptor.key == "displayOrder" || descriptor.key == "type") {
      const auto x = descriptor.key == "type" ? a.type() : a.displayOrder();
      const auto y = descriptor.key == "type" ? b.type() : b.displayOrder();
      order = x < y ? -1 : (x > y ? 1 : 0);
    } else {
      // Absent values sort as empty strings, first when ascending. A key that is neither numeric
      // nor a string key is fatal here.
      const auto x = stringForKey(a, descriptor.key).value_or("");
      const auto y = stringForKey(b, descriptor.key).value_or("");
      order = x.compare(y);
    }
    // The first descriptor that tells the two apart decides; later ones only break ties.
    if (order != 0) return descriptor.ascending ? order < 0 : order > 0;
  }
  return false;
}
