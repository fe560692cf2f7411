/*
 * Sends a browse request and makes the command itself the receiver of its notifications. Each
 * notification is reduced to a sorted list without duplicates, compared with the list last
 * printed, and printed just when it differs. Sorting before comparing is what makes the order of
 * arrival irrelevant.
 */
#include "MentorixKit/tool/MXKBrowseForShareTargetsCommand.h"

#include <algorithm>

#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/requests/LSKBrowseForShareTargetsRequest.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKBrowseForShareTargetsCommand);

namespace {

// The targets of a notification, each once (equal dictionary forms are one
// target), sorted by identifier; entries that are not dictionaries are
// left out.
std::vector<std::shared_ptr<LSKShareTarget>> sortedShareTargets(const PFValue::Dictionary& userInfo) {
  std::vector<std::shared_ptr<LSKShareTarget>> targets;
  auto entry = userInfo.find(LSKShareTargetsUserInfoKey);
  // A missing key or a value that is not an array gives a null pointer, which the loop below
  // treats as an empty list.
  const PFValue::Array* dictionaries = entry == userInfo.end() ? nullptr : entry->second.arrayValue();
  for (const auto& value : dictionaries ? *dictionaries : PFValue::Array{}) {
    const auto* dictionary = value.dictionaryValue();
    if (!dictionary) continue;
    auto target = std::make_shared<LSKShareTarget>(*dictionary);
    // Compares with each target kept so far, so the first of several equal entries stays. The cost
    // grows with the square of the list's length.
    const bool known = std::any_of(targets.begin(), targets.end(), [&](const auto& other) { return other->isEqual(*target); });
    if (!known) targets.push_back(std::move(target));
  }
  // Ties (targets without an identifier, or two of one identifier) keep a
  // fixed order by their dictionary form, so that the same set always
  // prints alike.
  std::sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) {
    // A target without an identifier sorts as the empty string, ahead of those that have one.
    const auto& left = a->identifier().value_or("");
    const auto& right = b->identifier().value_or("");
    if (left != right) return left < right;
    return PFValue(a->dictionaryRepresentation()).description() < PFValue(b->dictionaryRepresentation()).description();
  });
  return targets;
}

bool sameShareTargets(const std::vector<std::shared_ptr<LSKShareTarget>>& a,
                      const std::vector<std::shared_ptr<LSKShareTarget>>& b) {
  // The four-iterator form also compares lengths, so a list that is a prefix of the other is not
  // equal. Elements are matched by position, so both lists must already be sorted by
  // sortedShareTargets.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& left, const auto& right) { return left->isEqual(*right); });
}

}  // namespace

std::shared_ptr<KXTTaskRequest> MXKBrowseForShareTargetsCommand::requestWithArguments(const LSKToolArgumentList&) {
  auto request = std::make_shared<LSKBrowseForShareTargetsRequest>();
  // The targets reach this command as notifications, not as a final result, so the request asks
  // for them.
  request->setHandlesNotifications(true);
  return request;
}

std::shared_ptr<KXTOperation> MXKBrowseForShareTargetsCommand::operationWithClientArguments(
    const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) {
  auto operation = LSKToolCommand::operationWithClientArguments(client, arguments);
  // The delegate is set before the operation is handed back, so it is in place before the caller
  // can run it. A null operation fails the cast and is returned unchanged.
  if (auto remote = std::dynamic_pointer_cast<KXTRemoteTaskOperation>(operation))
    remote->setNotificationDelegate(sharedAs<MXKBrowseForShareTargetsCommand>());
  return operation;
}

void MXKBrowseForShareTargetsCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // Interrupting the tool is how browsing ends: not a failure.
  if (operation && operation->isCanceled()) return;
  LSKToolCommand::remoteTaskDidFinish(operation);
}

void MXKBrowseForShareTargetsCommand::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>&, const std::string&, const PFValue::Dictionary& userInfo) {
  auto targets = sortedShareTargets(userInfo);
  // Before the first notification the optional is unset, so even an empty first list is printed.
  // Later, a list [A, B] arriving as [B, A] is sorted to the same order and prints nothing.
  if (mCurrentShareTargets && sameShareTargets(*mCurrentShareTargets, targets)) return;
  // Copied before the move in the next statement, which empties targets.
  PFValue::Array printable(targets.begin(), targets.end());
  mCurrentShareTargets = std::move(targets);
  LSKToolLogText(PFFormat("Targets did change: %@", PFValue(std::move(printable))));
}
