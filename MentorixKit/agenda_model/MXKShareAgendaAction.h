#pragma once
// Share files attached to the agenda (its assets) with a group of students
// (kind 11). Keys: "group" (always) and "assets" (the assets' dictionary
// forms, in order; left out when there are none). The only kind whose content
// changes when an asset is replaced.

#include <memory>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaAction.h"
#include "MentorixKit/agenda_model/MXKAgendaActionTargetGroupDescriptor.h"
#include "MentorixKit/agenda_model/MXKAgendaAsset.h"

class MXKShareAgendaAction : public MXKAgendaAction {
 public:
  MXKShareAgendaAction();
  // No assets, all students.
  explicit MXKShareAgendaAction(std::string identifier);
  MXKShareAgendaAction(std::string identifier, std::vector<MXKAgendaAssetRef> assets,
                       const MXKAgendaActionTargetGroupDescriptorRef& targetGroupDescriptor);
  // Copy initialiser.
  explicit MXKShareAgendaAction(const MXKShareAgendaAction& action);
  explicit MXKShareAgendaAction(PFCoder& coder);

  static std::shared_ptr<MXKShareAgendaAction> initWithDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const override;

  const std::vector<MXKAgendaAssetRef>& assets() const { return assets_; }
  const MXKAgendaActionTargetGroupDescriptorRef& targetGroup() const { return targetGroup_; }

  // A new immutable action with the asset replaced; the receiver is unchanged.
  std::shared_ptr<const MXKAgendaAction> actionByReplacingAssetWithAsset(
      const MXKAgendaAssetRef& oldAsset, const MXKAgendaAssetRef& newAsset) const override;

  std::uint64_t actionType() const override { return MXKAgendaActionTypeShare; }
  std::shared_ptr<MXKAgendaAction> copy() const override;
  std::shared_ptr<MXKAgendaAction> mutableCopy() const override;

  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

 protected:
  std::vector<std::pair<std::string, std::string>> descriptionProperties() const override;
  MXKShareAgendaAction(PFValue::Dictionary dictionary, std::string identifier);
  static std::vector<MXKAgendaAssetRef> copied(const std::vector<MXKAgendaAssetRef>& assets);

  std::vector<MXKAgendaAssetRef> assets_;
  MXKAgendaActionTargetGroupDescriptorRef targetGroup_;
};

class MXKMutableShareAgendaAction : public MXKShareAgendaAction {
 public:
  using MXKShareAgendaAction::MXKShareAgendaAction;
  explicit MXKMutableShareAgendaAction(const MXKShareAgendaAction& action) : MXKShareAgendaAction(action) {}
  explicit MXKMutableShareAgendaAction(PFCoder& coder) : MXKShareAgendaAction(coder) {}

  void setAssets(const std::vector<MXKAgendaAssetRef>& assets) { assets_ = copied(assets); }
  void setTargetGroup(const MXKAgendaActionTargetGroupDescriptorRef& targetGroup);
  // Replaces every asset equal to `oldAsset` by `newAsset`, keeping the order.
  void replaceAssetWithAsset(const MXKAgendaAssetRef& oldAsset, const MXKAgendaAssetRef& newAsset);
};
