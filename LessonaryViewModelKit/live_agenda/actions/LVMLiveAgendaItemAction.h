#pragma once
// One action of a live agenda item as the item sheet, the item's actions
// description and the file manager show it: what it does (kind), its symbol,
// title and command title, the live name of the group it targets with a
// one-line summary ("Lock %@"), the platform it is meant for, the group it
// acts on when performed, and for a share action the combined title and
// missing-file count of its documents. Fixed at creation but for the group
// name and summary, which follow the group. Main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareActionAssetMetadata.h"
#include "MentorixKit/agenda_model/MXKAgendaAction.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/Published.h"

class LVMLiveAgendaAsset;
class LVMLiveAgendaDocument;
class LVMStudentGroupPublishing;
class MXKAgendaActionTargetGroupDescriptor;
class MXKShareAgendaAction;
class MXKStudentGroup;

// The documents of a share action: "Share: a, b", or "%ld Missing Files"
// while some cannot be found.
class LVMLiveAgendaItemActionAssets : public PFObject {
 public:
  static std::shared_ptr<LVMLiveAgendaItemActionAssets> make(std::vector<std::shared_ptr<LVMLiveAgendaAsset>> liveAssets);
  std::string className() const override { return "LVMLiveAgenda.Item.Action.LiveAssetUIHelper"; }

  const std::string& title() const { return title_.value(); }
  pub::AnyPublisher<std::string, pub::Never> titlePublisher() const { return title_.publisher(); }
  bool hasError() const { return hasError_.value(); }
  pub::AnyPublisher<bool, pub::Never> hasErrorPublisher() const { return hasError_.publisher(); }
  long errorCount() const { return errorCount_.value(); }
  std::size_t assetCount() const { return orderedLiveAssets_.size(); }
  pub::AnyPublisher<long, pub::Never> errorCountPublisher() const { return errorCount_.publisher(); }

 private:
  struct AssetState {
    std::string title;
    bool hasError = false;
  };
  explicit LVMLiveAgendaItemActionAssets(std::vector<std::shared_ptr<LVMLiveAgendaAsset>> liveAssets)
      : orderedLiveAssets_(std::move(liveAssets)) {}
  void refreshPublishedVariables();

  std::map<const LVMLiveAgendaAsset*, AssetState> assetStateMap_;
  std::vector<std::shared_ptr<LVMLiveAgendaAsset>> orderedLiveAssets_;
  std::vector<pub::AnyCancellable> subscriptions_;
  pub::Published<std::string> title_{""};
  pub::Published<bool> hasError_{false};
  pub::Published<long> errorCount_{0};
};

class LVMLiveAgendaItemAction : public PFObject {
 public:
  enum class Kind { connect, disconnect, openApp, navigate, lock, unlock, mute, hide, share, beamcast, unknown };

  static std::shared_ptr<LVMLiveAgendaItemAction> make(MXKAgendaActionRef action,
                                                       std::shared_ptr<LVMStudentGroupPublishing> groupPublisher,
                                                       std::shared_ptr<LVMLiveAgendaDocument> liveAgendaDocument);
  std::string className() const override { return "LVMLiveAgenda.Item.Action"; }

  // The agenda action's identifier.
  const std::string& id() const { return underlyingAction_->identifier(); }
  const std::shared_ptr<LVMLiveAgendaDocument>& liveAgendaDocument() const { return liveAgendaDocument_; }
  const MXKAgendaActionRef& underlyingAction() const { return underlyingAction_; }
  Kind kind() const { return kind_; }
  const std::string& iconName() const { return iconName_; }
  const std::string& title() const { return title_; }
  const std::string& commandTitle() const { return commandTitle_; }
  const std::optional<std::string>& groupName() const { return groupName_.value(); }
  pub::AnyPublisher<std::optional<std::string>, pub::Never> groupNamePublisher() const { return groupName_.publisher(); }
  const std::optional<std::string>& summaryTitle() const { return summaryTitle_.value(); }
  pub::AnyPublisher<std::optional<std::string>, pub::Never> summaryTitlePublisher() const {
    return summaryTitle_.publisher();
  }
  // Only a share action with a document has one.
  const std::shared_ptr<LVMLiveAgendaItemActionAssets>& liveAssetUIHelper() const { return liveAssetUIHelper_; }
  // The files of a share action with a document, each with the document's
  // live asset for it, made at each read; none otherwise.
  std::optional<LVMShareActionAssetMetadata> shareMetadata() const;
  // The device platform an open-app action is meant for; none otherwise.
  std::optional<std::uint64_t> platform() const;
  // The group the action acts on now (read at each call); none for an
  // action without a target group.
  std::shared_ptr<MXKStudentGroup> targetGroup() const;

  // What the agenda action says of itself.
  static Kind kindOf(const MXKAgendaAction& action);
  static std::string titleOf(const MXKAgendaAction& action);
  static std::shared_ptr<const MXKAgendaActionTargetGroupDescriptor> groupDescriptorOf(const MXKAgendaAction& action);
  // The one-line summary naming `groupName`; none for an action without a group.
  static std::optional<std::string> groupActionSummaryTitle(const MXKAgendaAction& action, const std::string& groupName);
  // The titles of a share action's documents, joined.
  static std::string fileDescriptionOf(const MXKShareAgendaAction& action);

 private:
  LVMLiveAgendaItemAction(MXKAgendaActionRef action, std::shared_ptr<LVMStudentGroupPublishing> groupPublisher,
                          std::shared_ptr<LVMLiveAgendaDocument> liveAgendaDocument);

  std::shared_ptr<LVMLiveAgendaDocument> liveAgendaDocument_;
  MXKAgendaActionRef underlyingAction_;
  std::shared_ptr<LVMStudentGroupPublishing> groupPublisher_;
  Kind kind_;
  std::string iconName_;
  std::string title_;
  std::string commandTitle_;
  pub::Published<std::optional<std::string>> groupName_{std::nullopt};
  pub::Published<std::optional<std::string>> summaryTitle_{std::nullopt};
  std::shared_ptr<LVMLiveAgendaItemActionAssets> liveAssetUIHelper_;
  std::vector<pub::AnyCancellable> subscriptions_;
};
