/*
 * Builds, compares and serialises an agenda action that hands a list of assets to a target group.
 * Assets enter as objects, dictionaries or coded objects, and the routes here drop nulls before
 * storing them, because the writing and hashing loops dereference each asset untested. Replacing
 * an asset works on a mutable copy and leaves the original action as it was.
 */
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFUUID.h"

PF_REGISTER_CLASS(MXKShareAgendaAction, MXKAgendaAction);
PF_REGISTER_CLASS(MXKMutableShareAgendaAction, MXKShareAgendaAction);

namespace {
constexpr const char* kAssets = "assets";
constexpr const char* kShareGroupKey = "group";
constexpr const char* kShareTargetGroupKey = "targetGroup";
}  // namespace

MXKShareAgendaAction::MXKShareAgendaAction() : MXKShareAgendaAction(PFUUID::UUID().UUIDString()) {}

MXKShareAgendaAction::MXKShareAgendaAction(std::string identifier)
    : MXKShareAgendaAction(std::move(identifier), {}, std::make_shared<MXKAgendaActionTargetGroupDescriptor>()) {}

// Assets and group are both copied, so the action does not hold on to the caller's objects as
// such.
MXKShareAgendaAction::MXKShareAgendaAction(std::string identifier, std::vector<MXKAgendaAssetRef> assets,
                                           const MXKAgendaActionTargetGroupDescriptorRef& targetGroupDescriptor)
    : MXKAgendaAction(std::move(identifier)),
      assets_(copied(assets)),
      targetGroup_(targetGroupDescriptor ? targetGroupDescriptor->copy() : nullptr) {}

// Copies the list of pointers, not the assets behind them, unlike the constructor that takes
// assets from a caller.
MXKShareAgendaAction::MXKShareAgendaAction(const MXKShareAgendaAction& action)
    : MXKAgendaAction(action), assets_(action.assets_), targetGroup_(action.targetGroup_) {}

MXKShareAgendaAction::MXKShareAgendaAction(PFValue::Dictionary dictionary, std::string identifier)
    : MXKAgendaAction(std::move(dictionary), std::move(identifier)) {}

// With no array in the archive the list stays empty, and elements that are not assets are skipped,
// so neither case makes decoding fail.
MXKShareAgendaAction::MXKShareAgendaAction(PFCoder& coder)
    : MXKAgendaAction(coder), targetGroup_(coder.decodeObjectOfClass<MXKAgendaActionTargetGroupDescriptor>(kShareTargetGroupKey)) {
  auto array = coder.decodeArrayOfClasses({"MXKAgendaAsset"}, kAssets);
  if (!array) return;
  for (const auto& element : *array)
    if (auto asset = element.objectAs<MXKAgendaAsset>()) assets_.push_back(std::move(asset));
}

// Drops null entries, so the result can be shorter than the input; the order of the rest is kept.
std::vector<MXKAgendaAssetRef> MXKShareAgendaAction::copied(const std::vector<MXKAgendaAssetRef>& assets) {
  std::vector<MXKAgendaAssetRef> copies;
  copies.reserve(assets.size());
  for (const auto& asset : assets)
    if (asset) copies.push_back(asset->copy());
  return copies;
}

// The group and identifier are required, the assets are not. An element that is not a dictionary
// makes the whole action fail, but a dictionary that MXKAgendaAsset refuses is just left out:
// three dictionaries with the second refused give two assets.
std::shared_ptr<MXKShareAgendaAction> MXKShareAgendaAction::initWithDictionary(const PFValue::Dictionary& dictionary) {
  // Stands in for a missing list so the loop simply runs zero times. This matches dictionaryValue,
  // which leaves the key out for an empty list.
  static const PFValue::Array kNoAssets;
  auto* elements = MXKDictionaryArray(dictionary, kAssets);
  if (!elements) elements = &kNoAssets;
  std::vector<MXKAgendaAssetRef> assets;
  for (const auto& element : *elements) {
    auto* form = element.dictionaryValue();
    if (!form) return nullptr;
    if (auto asset = MXKAgendaAsset::initWithDictionary(*form)) assets.push_back(std::move(asset));
  }
  auto group = MXKTargetGroupFromActionDictionary(dictionary);
  if (!group) return nullptr;
  auto* identifier = identifierInDictionary(dictionary);
  if (!identifier) return nullptr;
  // Created only after the checks, and with new because the constructor is not open to
  // std::make_shared.
  std::shared_ptr<MXKShareAgendaAction> action(new MXKShareAgendaAction(dictionary, *identifier));
  action->assets_ = std::move(assets);
  action->targetGroup_ = std::move(group);
  return action;
}

// Overlays the base dictionary with the current group and assets. An empty list or a null group
// erases its key, so that an older entry from the base cannot come back.
PFValue::Dictionary MXKShareAgendaAction::dictionaryValue() const {
  auto dictionary = MXKAgendaAction::dictionaryValue();
  if (targetGroup_)
    dictionary.insert_or_assign(kShareGroupKey, targetGroup_->dictionaryValue());
  else
    dictionary.erase(kShareGroupKey);
  if (assets_.empty()) {
    dictionary.erase(kAssets);
  } else {
    PFValue::Array forms;
    forms.reserve(assets_.size());
    for (const auto& asset : assets_) forms.emplace_back(asset->dictionaryValue());
    dictionary.insert_or_assign(kAssets, std::move(forms));
  }
  return dictionary;
}

// Edits a local mutable copy and returns a copy of that, since the local one ends with the call.
// This action is not changed, and if no asset equals oldAsset the list keeps its elements.
std::shared_ptr<const MXKAgendaAction> MXKShareAgendaAction::actionByReplacingAssetWithAsset(
    const MXKAgendaAssetRef& oldAsset, const MXKAgendaAssetRef& newAsset) const {
  MXKMutableShareAgendaAction changed(*this);
  changed.replaceAssetWithAsset(oldAsset, newAsset);
  return changed.copy();
}

std::shared_ptr<MXKAgendaAction> MXKShareAgendaAction::copy() const {
  return std::make_shared<MXKShareAgendaAction>(*this);
}

std::shared_ptr<MXKAgendaAction> MXKShareAgendaAction::mutableCopy() const {
  return std::make_shared<MXKMutableShareAgendaAction>(*this);
}

// Unlike dictionaryValue, an empty list is written as an empty array here, and the assets go in as
// objects rather than dictionaries.
void MXKShareAgendaAction::encodeWithCoder(PFCoder& coder) const {
  MXKAgendaAction::encodeWithCoder(coder);
  PFValue::Array objects;
  objects.reserve(assets_.size());
  // The cast removes const only to fit the type the value takes; the assets are shared with this
  // action and must not be modified through it.
  for (const auto& asset : assets_) objects.emplace_back(std::const_pointer_cast<MXKAgendaAsset>(asset));
  coder.encodeValue(PFValue(std::move(objects)), kAssets);
  coder.encodeObject(targetGroup_, kShareTargetGroupKey);
}

// Assets are compared pair by pair, so the same assets in another order are not equal. The size
// test comes first and keeps the index within both lists.
bool MXKShareAgendaAction::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (!MXKAgendaAction::isEqual(other)) return false;
  auto* action = dynamic_cast<const MXKShareAgendaAction*>(&other);
  if (!action || assets_.size() != action->assets_.size()) return false;
  for (std::size_t i = 0; i < assets_.size(); ++i)
    if (!PFObjectsEqual(assets_[i], action->assets_[i])) return false;
  return PFObjectsEqual(targetGroup_, action->targetGroup_);
}

// The list hash depends on order, in step with isEqual: asset hashes 2 and 3 give 2 * 31 + 3 = 65,
// reversed 3 * 31 + 2 = 95.
std::size_t MXKShareAgendaAction::hash() const {
  std::size_t hash = 0;
  for (const auto& asset : assets_) hash = hash * 31 + asset->hash();
  return MXKAgendaAction::hash() ^ hash ^ MXKHashObject(targetGroup_.get());
}

std::vector<std::pair<std::string, std::string>> MXKShareAgendaAction::descriptionProperties() const {
  std::string assets = "(";
  for (std::size_t i = 0; i < assets_.size(); ++i) assets += (i ? ", " : "") + assets_[i]->description();
  return {{"assets", assets + ")"}, {"targetGroup", MXKModelDescriptionOf(targetGroup_.get())}};
}

// Keeps a copy of the descriptor, or no group when given null.
void MXKMutableShareAgendaAction::setTargetGroup(const MXKAgendaActionTargetGroupDescriptorRef& targetGroup) {
  targetGroup_ = targetGroup ? targetGroup->copy() : nullptr;
}

// Matches by equality and not by pointer, so an equal asset from elsewhere finds its counterpart.
// If several assets equal oldAsset, each is replaced at its own position.
void MXKMutableShareAgendaAction::replaceAssetWithAsset(const MXKAgendaAssetRef& oldAsset,
                                                        const MXKAgendaAssetRef& newAsset) {
  std::vector<MXKAgendaAssetRef> replaced;
  replaced.reserve(assets_.size());
  for (const auto& asset : assets_) replaced.push_back(PFObjectsEqual(asset, oldAsset) ? newAsset : asset);
  // A new list is built and passed to setAssets, so assets_ is not altered while the loop reads
  // it.
  setAssets(replaced);
}
