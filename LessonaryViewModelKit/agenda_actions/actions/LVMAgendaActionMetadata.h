#pragma once
// What an action aims at, carried between the menus, the rows and the
// builder of an action slot: the app of an open-app action, the place of a
// navigate action, and the files of a share action with their live assets.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaAsset.h"
#include "platform/foundation/PFURL.h"

class LVMLiveAgendaAsset;
class LVMLiveAgendaDocument;
class MXKApplication;

struct LVMOpenAppMetadata {
  std::string name;
  std::string bundleId;
  // The installed app, when one is known.
  std::shared_ptr<MXKApplication> app;
  // 1 Slatex, 2 Deskon.
  std::uint64_t platform = 0;
};

struct LVMNavigableAppMetadata {
  std::vector<std::string> handlingBundleIDs;
  std::optional<PFURL> url;
  std::optional<std::vector<std::string>> gradekitContextPath;
  std::string appName;
  std::string itemName;
  std::optional<std::string> bookName;
  std::shared_ptr<MXKApplication> app;
};

// The files of a share action, each with the live asset the document keeps
// for it; errorCount is how many were missing when the record was made.
class LVMShareActionAssetMetadata {
 public:
  using AssetTuple = std::pair<MXKAgendaAssetRef, std::shared_ptr<LVMLiveAgendaAsset>>;
  LVMShareActionAssetMetadata(std::string actionIdentifier, const std::vector<MXKAgendaAssetRef>& assets,
                              LVMLiveAgendaDocument& agendaDocument);

  const std::string& actionIdentifier() const { return actionIdentifier_; }
  const std::vector<AssetTuple>& assetTuples() const { return assetTuples_; }
  std::int64_t errorCount() const { return errorCount_; }
  std::vector<MXKAgendaAssetRef> assets() const;
  std::vector<std::shared_ptr<LVMLiveAgendaAsset>> liveAssets() const;
  // "%ld Missing Files" while any is missing, else the files' titles joined
  // with ", ".
  std::string description() const;

 private:
  std::string actionIdentifier_;
  std::vector<AssetTuple> assetTuples_;
  std::int64_t errorCount_ = 0;
};
