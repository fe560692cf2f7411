#pragma once
// The inbox of one open class: one row per distinct item the students
// shared (however many of a student's devices list it), newest first, kept
// in step with the class members' "sharedLinks" through indexed changes
// made once per run-loop turn; the unread count, title and toolbar badge;
// the elapsed-time refresh (1 s while the newest item is under a minute
// old, 60 s under an hour, 300 s after); avatars; and every change the
// teacher makes, sent to the daemon as a task request: opening and
// revealing (here), read state and deletion with undo
// (LVMConcreteInboxViewModelReadState.cpp). The inbox keeps only view
// state. Main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxItemViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMInboxViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "MentorixKit/client/MXKClassMemberProviding.h"
#include "MentorixKit/client/MXKOperationUndoConfiguration.h"
#include "platform/foundation/PFDate.h"
#include "platform/lessonarykit/LSKArrayDifferenceEngine.h"
#include "platform/lessonarykit/LSKCancelable.h"
#include "platform/lessonarykit/LSKIndexedArrayProperty.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class KXTOperation;
class MXKClassMember;

class LVMConcreteInboxViewModel : public PFObject,
                                  public PFObservable,
                                  public LVMInboxViewModel,
                                  public LVMInboxButtonViewModel,
                                  public LVMConcreteInboxItemViewModelDelegate {
 public:
  using Row = std::shared_ptr<LVMConcreteInboxItemViewModel>;
  using DeleteCompletion = std::function<void(bool success)>;

  // Takes in the provider's current members before it returns; their rows
  // appear on the next turn. The provider's "classMembers" is followed when
  // it is observable. The performer is the daemon proxy (or a stand-in).
  static std::shared_ptr<LVMConcreteInboxViewModel> initWithClassMemberProviderLoggingPrefixProviderDaemonProxy(
      std::shared_ptr<MXKClassMemberProviding> classMemberProvider,
      std::weak_ptr<LVMLoggingPrefixProviding> loggingPrefixProvider,
      std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy);
  LVMConcreteInboxViewModel(std::shared_ptr<MXKClassMemberProviding> classMemberProvider,
                            std::weak_ptr<LVMLoggingPrefixProviding> loggingPrefixProvider,
                            std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy);
  ~LVMConcreteInboxViewModel() override;
  std::string className() const override { return "LVMConcreteInboxViewModel"; }

  const std::shared_ptr<LSKRequestPerformingProtocol>& daemonProxy() const { return daemonProxy_; }
  std::shared_ptr<LVMLoggingPrefixProviding> loggingPrefixProvider() const { return loggingPrefixProvider_.lock(); }

  // LVMInboxViewModel
  std::string title() const override;
  std::vector<LVMInboxItemViewModelRef> inboxItemViewModels() const override;
  const std::vector<Row>& rows() const { return publishedRows_.array(); }
  void deleteItemsWithUndoManager(const std::vector<LVMInboxItemViewModelRef>& items,
                                  const std::shared_ptr<PFUndoManager>& undoManager) override;
  void toggleReadStatusForItemsWithUndoManager(const std::vector<LVMInboxItemViewModelRef>& items,
                                               const std::shared_ptr<PFUndoManager>& undoManager) override;

  // LVMInboxButtonViewModel
  std::string itemCountText() const override;
  bool shouldEnableInboxButton() const override { return publishedRows_.count() > 0; }
  std::int64_t unreadCount() const override { return unreadCount_; }
  bool wantsAttention() const override { return unreadCount_ > 0; }

  // Every item, hidden ones included, deleted for good with one request;
  // the completion (may be empty) gets whether the daemon did it. This is
  // how a class's items go as it ends, so the number the teacher had then
  // (hidden ones not counted) is kept as the ended class's figure.
  void deleteSharedItemsWithCompletion(DeleteCompletion completion);
  // The items shared in the class as it ended; none before the end.
  std::optional<std::size_t> itemCountOfEndedClass() const { return itemCountOfEndedClass_; }

  // LVMConcreteInboxItemViewModelDelegate
  void itemViewModelWantsToMarkItemReadUndoManager(const Row& row, const MXKSharedLinkRef& link, bool read,
                                                   const std::shared_ptr<PFUndoManager>& undoManager) override;
  void itemViewModelWantsToOpenItemWithApplicationCompletion(const Row& row, const MXKSharedLinkRef& link,
                                                             const std::optional<PFURL>& applicationURL,
                                                             LVMInboxOpenCompletion completion) override;
  void itemViewModelWantsToDeleteItemUndoManager(const Row& row, const MXKSharedLinkRef& link,
                                                 const std::shared_ptr<PFUndoManager>& undoManager) override;
  void itemViewModelWantsToRevealItem(const Row& row, const MXKSharedLinkRef& link) override;

  // What tests and the summary look at.
  std::size_t rowCountIncludingHidden() const { return viewModelsBySharedLinkIdentifier_.size(); }
  // The period of the elapsed-time refresh; 0 while none runs.
  double dateUpdateInterval() const { return dateUpdateInterval_; }

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  using LinkMap = std::map<PFUUID, MXKSharedLinkRef>;
  struct MemberRecord {
    std::vector<PFCancelableRef> observations;
    std::set<PFUUID> linkIdentifiers;
  };
  struct RowRecord {
    Row row;
    std::size_t references = 0;
    PFCancelableRef unreadObservation;
  };

  void start();
  // Members.
  void updateClassMembers();
  void startObservingClassMember(const std::shared_ptr<MXKClassMember>& member);
  void updateSharedLinksForClassMember(const std::shared_ptr<MXKClassMember>& member);
  void addSharedLinkForClassMember(const MXKSharedLinkRef& link, const std::shared_ptr<MXKClassMember>& member);
  void removeReferenceToSharedLinkWithIdentifier(const PFUUID& identifier);
  std::vector<Row> activeViewModelsForClassMember(const MXKClassMember& member) const;
  std::string displayNameForClassMember(MXKClassMember& member) const;
  void updateDisplayNameForClassMember(const std::shared_ptr<MXKClassMember>& member);
  // Rows.
  void setNeedsUpdateViewModels();
  void updateViewModels();
  void setUnreadCount(std::int64_t count);
  void rowUnreadDidChange(const PFKeyValueChange& change);
  // Elapsed times.
  void receivedNewLinkDate(const std::optional<PFDate>& date);
  void rescheduleDateUpdateTimerIfNecessary();
  void updateDisplayedElapsedTimes();
  // Avatars.
  void scheduleUpdateFaceHolesForClassMember(const std::shared_ptr<MXKClassMember>& member);
  void updatePendingFaceholes();
  void fetchFaceholeForClassMember(const std::shared_ptr<MXKClassMember>& member);
  // Requests.
  std::shared_ptr<KXTOperation> enqueue(std::shared_ptr<KXTTaskRequest> request,
                                        std::function<void(const std::shared_ptr<KXTOperation>&)> handler,
                                        unsigned events);
  void openLinkOperationDidFinish(const std::shared_ptr<KXTOperation>& operation, const PFUUID& identifier,
                                  const LVMInboxOpenCompletion& completion);
  // Read state and deletion.
  void updateLinksStatusWithUndoManager(const std::shared_ptr<PFUndoManager>& undoManager);
  void setLinksReadLinksUnreadUndoManager(const LinkMap& read, const LinkMap& unread,
                                          const std::shared_ptr<PFUndoManager>& undoManager);
  void applyReadState(const MXKSharedLinkRef& link, bool read);
  void updateLinksOperationDidFail(const std::shared_ptr<KXTOperation>& operation, const LinkMap& read,
                                   const LinkMap& unread, const std::shared_ptr<MXKOperationUndoConfiguration>& configuration);
  void tombstoneLinkUndoManager(const PFUUID& identifier, const std::shared_ptr<PFUndoManager>& undoManager);
  void resurrectLinkUndoManager(const PFUUID& identifier, const std::shared_ptr<PFUndoManager>& undoManager);
  using LinkStep = void (LVMConcreteInboxViewModel::*)(const PFUUID&, const std::shared_ptr<PFUndoManager>&);
  // An undo step that runs `step` for the item, kept until it has run.
  std::shared_ptr<MXKOperationUndoConfiguration> registerUndoOfLink(const PFUUID& identifier,
                                                                    const std::shared_ptr<PFUndoManager>& undoManager,
                                                                    LinkStep step,
                                                                    MXKOperationUndoConfiguration::Handler abortHandler);
  void trashSharedItemsOperationDidFail(const std::shared_ptr<KXTOperation>& operation,
                                        const std::shared_ptr<MXKOperationUndoConfiguration>& configuration);
  void enqueueDeleteRequestForLinkIdentifiers(const std::set<PFUUID>& identifiers, DeleteCompletion completion);
  void keepUndoConfiguration(const std::shared_ptr<MXKOperationUndoConfiguration>& configuration);
  // Drops it once its own undo step has finished running.
  void retireUndoConfiguration(const MXKOperationUndoConfiguration& configuration);
  bool keepsUndoConfiguration(const MXKOperationUndoConfiguration& configuration) const;
  void dropUndoConfiguration(const std::shared_ptr<MXKOperationUndoConfiguration>& configuration);

  std::shared_ptr<MXKClassMemberProviding> classMemberProvider_;
  std::weak_ptr<LVMLoggingPrefixProviding> loggingPrefixProvider_;
  std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy_;
  LSKIndexedArrayProperty<Row> publishedRows_{*this, "inboxItemViewModels"};
  std::map<PFUUID, RowRecord> viewModelsBySharedLinkIdentifier_;
  std::set<PFUUID> tombstonedLinkIdentifiers_;
  std::map<const MXKClassMember*, std::pair<std::shared_ptr<MXKClassMember>, MemberRecord>> classMembers_;
  PFCancelableRef providerObservation_;
  bool isPublishedViewModelUpdateScheduled_ = false;
  PFDate freshestLinkDate_ = PFDate::distantPast();
  LSKCancelableRef dateUpdateTimer_;
  double dateUpdateInterval_ = 0;
  std::map<const MXKClassMember*, std::weak_ptr<MXKClassMember>> classMembersPendingFaceholeUpdate_;
  std::optional<LinkMap> linksToMarkRead_, linksToMarkUnread_;
  std::unique_ptr<LSKArrayDifferenceEngine<Row>> differenceEngine_;
  std::vector<std::shared_ptr<MXKOperationUndoConfiguration>> undoConfigurations_;
  std::int64_t unreadCount_ = 0;
  std::optional<std::size_t> itemCountOfEndedClass_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
