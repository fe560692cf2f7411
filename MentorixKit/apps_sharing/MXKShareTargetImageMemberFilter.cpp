/*
 * Turns a list of students into the few shown on a share target's icon: null entries are dropped,
 * the rest sorted, and the list cut to the limit. The sort lambda passes each pair to
 * isOrderedBefore, which sets the order.
 */
#include "MentorixKit/apps_sharing/MXKShareTargetImageMemberFilter.h"

#include "MentorixKit/catalog/MXKStudent.h"
#include "platform/foundation/PFStringServices.h"

namespace {
// Ascending by localized standard comparison; an absent text sorts first.
PFComparisonResult compareShareTargetTexts(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) {
    if (!a && !b) return PFComparisonResult::Same;
    return !a ? PFComparisonResult::Ascending : PFComparisonResult::Descending;
  }
  return PFLocalizedStandardCompare(*a, *b);
}
}  // namespace

std::vector<std::shared_ptr<MXKStudent>> MXKShareTargetImageMemberFilter::shareTargetImageMembersForStudents(
    std::vector<std::shared_ptr<MXKStudent>> students) {
  // The comparator dereferences both elements, so null entries must be gone before the sort.
  std::erase(students, nullptr);
  std::stable_sort(students.begin(), students.end(), [](const auto& a, const auto& b) {
    // SortKey holds references, so the names stay in locals that outlive the comparison.
    const auto phoneticA = a->phoneticFullName(), fullA = a->fullName();
    const auto phoneticB = b->phoneticFullName(), fullB = b->fullName();
    return isOrderedBefore({phoneticA, fullA, a->studentIdentifier()}, {phoneticB, fullB, b->studentIdentifier()});
  });
  return filterToMaxShareTargetImageMembers(std::move(students));
}

bool MXKShareTargetImageMemberFilter::isOrderedBefore(const SortKey& a, const SortKey& b) {
  // The first result that is not Same decides: with equal phonetic names, the full names are
  // compared next.
  for (auto result : {compareShareTargetTexts(a.phoneticFullName, b.phoneticFullName),
                      compareShareTargetTexts(a.fullName, b.fullName),
                      PFLocalizedStandardCompare(a.identifier, b.identifier)}) {
    if (result != PFComparisonResult::Same) return result == PFComparisonResult::Ascending;
  }
  // Equal keys must give false, as the sort requires; stable_sort then keeps their incoming order.
  return false;
}
