/*
 * Picks the wording shown for a task request and falls back to general phrases where its class has
 * none. The mxk_localized functions call textsForRequest to find the texts object for the
 * request's class, then one virtual method on it, so a registered subclass overrides the lines it
 * cares about and inherits the others. The lookup reads one process-wide table, filled from the
 * four family functions on first use and open to later registrations. Error wording passes from
 * errorTextForOptions to errorText and on to baseErrorText, which turns known domain and code
 * pairs into short reasons.
 */
#include "MentorixKit/client/MXKRequestTexts.h"

#include <map>

#include "MentorixKit/client/MXKRequestTextFamilies.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"

// Each key is its own English text and is spelled out again where it is looked up below, so a
// changed key has to change in both places. The ellipsis in the first key is one character, not
// three dots.
PF_LOCALIZED_TABLE("Localizable", {
    {"Performing Action…", "Performing Action…"},
    {"Action Succeeded", "Action Succeeded"},
    {"Action Failed", "Action Failed"},
    {"Action Succeeded With Issues", "Action Succeeded With Issues"},
    {"Canceled", "Canceled"},
    {"Lost connection", "Lost connection"},
    {"Connection rejected", "Connection rejected"},
    {"Not logged in", "Not logged in"},
    {"Offline", "Offline"},
    {"Permission denied", "Permission denied"},
    {"Auralis enabled", "Auralis enabled"},
    {"Wireless signal is too weak", "Wireless signal is too weak"},
});

namespace {
using RequestTextsTable = std::map<std::string, std::shared_ptr<const MXKRequestTexts>, std::less<>>;

// Built on the first call rather than during static initialization, so it does not depend on the
// order in which other files initialize. Registration comes through here as well, which means the
// built-in families are already in place and a registered entry replaces a built-in one, never the
// reverse. The table is never destroyed, so lookups still work during exit.
RequestTextsTable& requestTextsTable() {
  static auto* table = [] {
    auto* made = new RequestTextsTable;
    // The elements of a braced list are const, so each family is copied into a mutable vector
    // before its pointers are moved out. If two families name the same class, the later one in
    // this list wins.
    for (auto families : {mxk_deviceCountRequestTexts(), mxk_studentCountRequestTexts(),
                          mxk_beamcastAndShareRequestTexts(), mxk_openAppRequestTexts()})
      for (auto& [name, texts] : families) (*made)[name] = std::move(texts);
    return made;
  }();
  return *table;
}

const MXKRequestTexts& baseRequestTexts() {
  static const auto* base = new MXKRequestTexts;
  return *base;
}

// The key is looked up in "Localizable" when an error is described; it is not finished text. Plain
// pointers and a number let the rows form a constexpr array.
struct BaseErrorRow {
  const char* domain;
  long code;
  const char* key;
};
}  // namespace

// The results are separate bits, so a batch can combine its members with a bitwise or: platforms 1
// and 2 together give 1 | 2 = 3, which formForOptions words in the device form. An unknown
// platform gives 0 and adds nothing to the union.
MXKActionTargetPlatformOptions MXKActionTargetPlatformOptionsFromLSKDevicePlatform(std::int64_t platform) {
  if (platform == 1) return MXKActionTargetPlatformOptionSlatex;
  if (platform == 2) return MXKActionTargetPlatformOptionDeskon;
  return 0;
}

std::string MXKRequestTexts::progress(const KXTTaskRequest&, Options) const {
  return PFLocalizedString("Performing Action…", "Localizable");
}
std::string MXKRequestTexts::success(const KXTTaskRequest&, Options) const {
  return PFLocalizedString("Action Succeeded", "Localizable");
}
std::string MXKRequestTexts::failure(const KXTTaskRequest&, Options) const {
  return PFLocalizedString("Action Failed", "Localizable");
}
std::string MXKRequestTexts::warning(const KXTTaskRequest&, Options, std::uint64_t) const {
  return PFLocalizedString("Action Succeeded With Issues", "Localizable");
}
// Calls the virtual options-only method, so a subclass that overrides just progress gets its own
// wording for batches too. The other three batch methods work the same way.
std::string MXKRequestTexts::batchProgress(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation&,
                                           Options options) const {
  return progress(request, options);
}
std::string MXKRequestTexts::batchSuccess(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation&,
                                          Options options) const {
  return success(request, options);
}
std::string MXKRequestTexts::batchFailure(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation&,
                                          Options options) const {
  return failure(request, options);
}
// The count is handed on for overrides of warning that use it; the base warning ignores it.
std::string MXKRequestTexts::batchWarning(const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation&,
                                          Options options, std::uint64_t warningCount) const {
  return warning(request, options, warningCount);
}
std::string MXKRequestTexts::errorText(const KXTTaskRequest&, const PFErrorRef& error) const {
  return baseErrorText(error);
}
// Drops the options and calls the virtual errorText, so a subclass needs to override this one only
// if its reasons differ by platform.
std::string MXKRequestTexts::errorTextForOptions(const KXTTaskRequest& request, const PFErrorRef& error,
                                                 Options) const {
  return errorText(request, error);
}

// Both domain and code must match, because the same number can belong to several domains: code 4
// is listed for LSKErrorDomain and again for MXKErrorDomain. No pair occurs twice, so the order of
// the rows does not matter.
std::string MXKRequestTexts::baseErrorText(const PFErrorRef& error) {
  static constexpr BaseErrorRow kRows[] = {
      {KXTErrorDomain, 404, "Canceled"},
      {KXTErrorDomain, 503, "Lost connection"},
      {KXTErrorDomain, 502, "Connection rejected"},
      {LSKErrorDomain, 106, "Not logged in"},
      {LSKErrorDomain, 4, "Offline"},
      {LSKErrorDomain, 110, "Permission denied"},
      {LSKErrorDomain, 21, "Auralis enabled"},
      {LSKErrorDomain, 300, "Wireless signal is too weak"},
      {MXKErrorDomain, 4, "Offline"},
  };
  // A null error gives an empty string, and this has to come before the loop, which dereferences
  // the error.
  if (!error) return {};
  for (const auto& row : kRows)
    if (error->isErrorWithDomainCode(row.domain, row.code)) return PFLocalizedString(row.key, "Localizable");
  return error->localizedDescription();
}

// The walk stops at the first name with an entry, so it relies on the chain listing a class before
// its ancestors. The result refers to an object the table owns, and a later registration under
// that name may release it, so use it at once as the functions below do.
const MXKRequestTexts& MXKRequestTexts::textsForRequest(const KXTTaskRequest& request) {
  const auto& table = requestTextsTable();
  std::vector<std::string> chain = PFClassRegistry::shared().classChain(request.className());
  // With an empty chain the request's own class name is still tried, so texts registered under
  // exactly that name are found.
  if (chain.empty()) chain.push_back(request.className());
  for (const auto& name : chain)
    if (auto found = table.find(name); found != table.end()) return *found->second;
  return baseRequestTexts();
}

// The table has no lock, which is why registration is kept to the main thread. Null texts are
// refused because textsForRequest dereferences whatever entry it finds.
void MXKRequestTexts::registerTextsForRequestClass(const std::string& className,
                                                   std::shared_ptr<const MXKRequestTexts> texts) {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(texts != nullptr, "Invalid parameter not satisfying: %@", "texts");
  requestTextsTable()[className] = std::move(texts);
}

std::string mxk_localizedProgressDescriptionForPlatformOptions(const KXTTaskRequest& request,
                                                               MXKActionTargetPlatformOptions options) {
  return MXKRequestTexts::textsForRequest(request).progress(request, options);
}
std::string mxk_localizedSuccessDescriptionForPlatformOptions(const KXTTaskRequest& request,
                                                              MXKActionTargetPlatformOptions options) {
  return MXKRequestTexts::textsForRequest(request).success(request, options);
}
std::string mxk_localizedFailureDescriptionForPlatformOptions(const KXTTaskRequest& request,
                                                              MXKActionTargetPlatformOptions options) {
  return MXKRequestTexts::textsForRequest(request).failure(request, options);
}
std::string mxk_localizedWarningDescriptionForPlatformOptionsWarningCount(const KXTTaskRequest& request,
                                                                          MXKActionTargetPlatformOptions options,
                                                                          std::uint64_t warningCount) {
  return MXKRequestTexts::textsForRequest(request).warning(request, options, warningCount);
}
std::string mxk_localizedProgressDescriptionForBatchOperationPlatformOptions(const KXTTaskRequest& request,
                                                                             const KXTBatchRemoteTaskOperation& batch,
                                                                             MXKActionTargetPlatformOptions options) {
  return MXKRequestTexts::textsForRequest(request).batchProgress(request, batch, options);
}
std::string mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(const KXTTaskRequest& request,
                                                                            const KXTBatchRemoteTaskOperation& batch,
                                                                            MXKActionTargetPlatformOptions options) {
  return MXKRequestTexts::textsForRequest(request).batchSuccess(request, batch, options);
}
std::string mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(const KXTTaskRequest& request,
                                                                            const KXTBatchRemoteTaskOperation& batch,
                                                                            MXKActionTargetPlatformOptions options) {
  return MXKRequestTexts::textsForRequest(request).batchFailure(request, batch, options);
}
std::string mxk_localizedWarningDescriptionForBatchOperationPlatformOptionsWarningCount(
    const KXTTaskRequest& request, const KXTBatchRemoteTaskOperation& batch, MXKActionTargetPlatformOptions options,
    std::uint64_t warningCount) {
  return MXKRequestTexts::textsForRequest(request).batchWarning(request, batch, options, warningCount);
}
std::string mxk_localizedErrorDescriptionWithError(const KXTTaskRequest& request, const PFErrorRef& error) {
  return MXKRequestTexts::textsForRequest(request).errorText(request, error);
}
std::string mxk_localizedErrorDescriptionWithErrorPlatformOptions(const KXTTaskRequest& request,
                                                                  const PFErrorRef& error,
                                                                  MXKActionTargetPlatformOptions memberOptions) {
  return MXKRequestTexts::textsForRequest(request).errorTextForOptions(request, error, memberOptions);
}
