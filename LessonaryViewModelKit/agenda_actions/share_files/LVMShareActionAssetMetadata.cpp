#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareActionAssetMetadata.h"

#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"

LVMShareActionAssetMetadata::LVMShareActionAssetMetadata(std::string identifier,
                                                         const std::vector<MXKAgendaAssetRef>& assets,
                                                         LVMLiveAgendaDocument& agendaDocument)
    : actionIdentifier(std::move(identifier)) {
  assetTuples.reserve(assets.size());
  for (const auto& asset : assets) {
    auto liveAsset = agendaDocument.liveAssetFor(asset);
    if (liveAsset && liveAsset->state() == LVMLiveAgendaAsset::State::missing) ++errorCount;
    assetTuples.emplace_back(asset, std::move(liveAsset));
  }
}

std::vector<MXKAgendaAssetRef> LVMShareActionAssetMetadata::assets() const {
  std::vector<MXKAgendaAssetRef> out;
  out.reserve(assetTuples.size());
  for (const auto& tuple : assetTuples) out.push_back(tuple.first);
  return out;
}

std::vector<std::shared_ptr<LVMLiveAgendaAsset>> LVMShareActionAssetMetadata::liveAssets() const {
  std::vector<std::shared_ptr<LVMLiveAgendaAsset>> out;
  out.reserve(assetTuples.size());
  for (const auto& tuple : assetTuples) out.push_back(tuple.second);
  return out;
}
