#pragma once
// The files of one share-files action as the inspector shows them: each
// agenda asset, in the action's order, paired with the live asset the open
// document keeps for it, and how many of those files are missing. The count
// and the description read the live assets' states when asked (a file still
// resolving is not missing), so a holder that follows the live assets' state
// publishers reads the new count. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaAsset.h"

class LVMLiveAgendaAsset;
class LVMLiveAgendaDocument;
class MXKAgendaAction;

class LVMShareActionAssetMetadata {
 public:
  using AssetTuple = std::pair<MXKAgendaAssetRef, std::shared_ptr<LVMLiveAgendaAsset>>;

  // Asks the document for the live asset of every asset.
  LVMShareActionAssetMetadata(std::string actionIdentifier, const std::vector<MXKAgendaAssetRef>& assets,
                              LVMLiveAgendaDocument& agendaDocument);
  // The files of `action` when it is a share action and there is a document.
  static std::optional<LVMShareActionAssetMetadata> forAction(const MXKAgendaAction* action,
                                                              LVMLiveAgendaDocument* agendaDocument);

  const std::string& actionIdentifier() const { return actionIdentifier_; }
  const std::vector<AssetTuple>& assetTuples() const { return assetTuples_; }
  std::int64_t errorCount() const;
  std::vector<MXKAgendaAssetRef> assets() const;
  std::vector<std::shared_ptr<LVMLiveAgendaAsset>> liveAssets() const;
  // "%ld Missing Files" while any is missing, else the files' titles joined
  // with ", ".
  std::string description() const;

 private:
  std::string actionIdentifier_;
  std::vector<AssetTuple> assetTuples_;
};
