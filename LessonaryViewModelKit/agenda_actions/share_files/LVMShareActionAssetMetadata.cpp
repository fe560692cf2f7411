/*
 * Pairs each asset of a share action with the document's live asset and derives the inspector's
 * texts from those pairs. forAction checks the action's kind and the document before it lets the
 * constructor fill the list. No method changes the pairs afterwards, but errorCount and
 * description read the live assets afresh on each call, so their answers can differ over time.
 */
#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareActionAssetMetadata.h"

#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "platform/foundation/PFFormat.h"

LVM_LOCALIZED_TABLE("Localizable", {{", ", ", "}});
LVM_LOCALIZED_PLURALS("Localizable", {{"%ld Missing Files", {{"one", "%ld Missing File"}, {"other", "%ld Missing Files"}}}});

namespace {

const std::string& fileNameSeparator() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString(", ", "Separator for file names list."); });
  return text.value();
}

}  // namespace

LVMShareActionAssetMetadata::LVMShareActionAssetMetadata(std::string actionIdentifier,
                                                         const std::vector<MXKAgendaAssetRef>& assets,
                                                         LVMLiveAgendaDocument& agendaDocument)
    : actionIdentifier_(std::move(actionIdentifier)) {
  assetTuples_.reserve(assets.size());
  for (const auto& asset : assets) {
    // Whatever the document returns is stored, null included, so liveAssets() lines up index by
    // index with assets().
    assetTuples_.emplace_back(asset, agendaDocument.liveAssetFor(asset));
  }
}

std::int64_t LVMShareActionAssetMetadata::errorCount() const {
  std::int64_t count = 0;
  // A pair without a live asset is passed over and does not count as missing.
  for (const auto& [asset, live] : assetTuples_)
    if (live && live->state() == LVMLiveAgendaAsset::State::missing) ++count;
  return count;
}

std::optional<LVMShareActionAssetMetadata> LVMShareActionAssetMetadata::forAction(const MXKAgendaAction* action,
                                                                               LVMLiveAgendaDocument* agendaDocument) {
  // The cast gives null for a null action as well as for another kind, so one test covers both.
  const auto* share = dynamic_cast<const MXKShareAgendaAction*>(action);
  if (!share || !agendaDocument) return std::nullopt;
  return LVMShareActionAssetMetadata(share->identifier(), share->assets(), *agendaDocument);
}

std::vector<MXKAgendaAssetRef> LVMShareActionAssetMetadata::assets() const {
  std::vector<MXKAgendaAssetRef> out;
  out.reserve(assetTuples_.size());
  for (const auto& [asset, live] : assetTuples_) out.push_back(asset);
  return out;
}

std::vector<std::shared_ptr<LVMLiveAgendaAsset>> LVMShareActionAssetMetadata::liveAssets() const {
  std::vector<std::shared_ptr<LVMLiveAgendaAsset>> out;
  out.reserve(assetTuples_.size());
  for (const auto& [asset, live] : assetTuples_) out.push_back(live);
  return out;
}

// One missing file replaces the whole list of names: with three files and one missing, the English
// text is "1 Missing File".
std::string LVMShareActionAssetMetadata::description() const {
  if (const auto missing = errorCount(); missing > 0)
    return LVMLocalizedStringsDictBridge("%ld Missing Files", {PFFormatArg(missing)});
  std::string names;
  for (std::size_t index = 0; index < assetTuples_.size(); ++index) {
    if (index > 0) names += fileNameSeparator();
    if (const auto& live = assetTuples_[index].second) names += live->title();
  }
  return names;
}
