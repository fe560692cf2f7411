#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxViewModel.h"

#include <cmath>

#include "LessonaryViewModelKit/catalog_inbox/support/LVMClassMemberAvatar.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkRequests.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKTimeIntervalAgoDescription.h"
#include "MentorixKit/core/primitives/MXKFontPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFNumberFormatter.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Inbox (%ld)", "Inbox (%ld)"}, {"Inbox", "Inbox"}});

namespace {
constexpr double kInboxTimerIntervalTolerance = 2.220446049250313e-16;
constexpr PFSize kInboxAvatarSize{42, 42};

PFComparisonResult compareInboxRows(const LVMConcreteInboxViewModel::Row& a, const LVMConcreteInboxViewModel::Row& b) {
  const MXKSharedLink& left = *a->sharedLink();
  const MXKSharedLink& right = *b->sharedLink();
  if (MXKSharedLink::defaultSortOrder(left, right)) return PFComparisonResult::Ascending;
  if (MXKSharedLink::defaultSortOrder(right, left)) return PFComparisonResult::Descending;
  return PFComparisonResult::Same;
}
}  // namespace

std::shared_ptr<LVMConcreteInboxViewModel> LVMConcreteInboxViewModel::initWithClassMemberProviderLoggingPrefixProviderDaemonProxy(
    std::shared_ptr<MXKClassMemberProviding> classMemberProvider, std::weak_ptr<LVMLoggingPrefixProviding> loggingPrefixProvider,
    std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy) {
  auto inbox = std::make_shared<LVMConcreteInboxViewModel>(std::move(classMemberProvider), std::move(loggingPrefixProvider),
                                                           std::move(daemonProxy));
  inbox->start();
  return inbox;
}

LVMConcreteInboxViewModel::LVMConcreteInboxViewModel(std::shared_ptr<MXKClassMemberProviding> classMemberProvider,
                                                     std::weak_ptr<LVMLoggingPrefixProviding> loggingPrefixProvider,
                                                     std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy)
    : classMemberProvider_(std::move(classMemberProvider)),
      loggingPrefixProvider_(std::move(loggingPrefixProvider)),
      daemonProxy_(std::move(daemonProxy)) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(classMemberProvider_ != nullptr);
  PF_PARAMETER_ASSERT(daemonProxy_ != nullptr);
  auto configuration = LSKArrayDifferenceEngine<Row>::Configuration::identityConfiguration();
  configuration.setPublishedItemsComparator(compareInboxRows);
  differenceEngine_ = std::make_unique<LSKArrayDifferenceEngine<Row>>(publishedRows_, std::move(configuration));
}

LVMConcreteInboxViewModel::~LVMConcreteInboxViewModel() {
  isPublishedViewModelUpdateScheduled_ = false;
  if (dateUpdateTimer_) dateUpdateTimer_->cancel();
  providerObservation_.reset();
  classMembers_.clear();
  viewModelsBySharedLinkIdentifier_.clear();
  // Their undo steps go with them (abort); the inbox is no target any more.
  undoConfigurations_.clear();
}

void LVMConcreteInboxViewModel::start() {
  std::weak_ptr<LVMConcreteInboxViewModel> weak = weakAs<LVMConcreteInboxViewModel>();
  if (auto observable = std::dynamic_pointer_cast<PFObservable>(classMemberProvider_)) {
    providerObservation_ = observable->addObserver("classMembers", 0, [weak](const PFKeyValueChange& change) {
      if (change.isPrior) return;
      if (auto self = weak.lock()) self->updateClassMembers();
    });
  }
  updateClassMembers();
}

// MARK: - Members

void LVMConcreteInboxViewModel::updateClassMembers() {
  PF_ASSERT_MAIN_THREAD();
  std::map<const MXKClassMember*, std::shared_ptr<MXKClassMember>> current;
  for (const auto& member : classMemberProvider_->classMembers())
    if (member) current.emplace(member.get(), member);

  std::vector<const MXKClassMember*> removed;
  for (const auto& [key, entry] : classMembers_)
    if (!current.count(key)) removed.push_back(key);
  for (const MXKClassMember* key : removed) {
    auto node = classMembers_.extract(key);
    node.mapped().second.observations.clear();
    for (const PFUUID& identifier : node.mapped().second.linkIdentifiers) removeReferenceToSharedLinkWithIdentifier(identifier);
    classMembersPendingFaceholeUpdate_.erase(key);
  }
  for (const auto& [key, member] : current)
    if (!classMembers_.count(key)) startObservingClassMember(member);
  PF_ASSERT(classMembers_.size() == current.size(), "insertions and deletions failed to resolve to the provider's class members");
}

void LVMConcreteInboxViewModel::startObservingClassMember(const std::shared_ptr<MXKClassMember>& member) {
  auto& entry = classMembers_[member.get()];
  entry.first = member;
  std::weak_ptr<LVMConcreteInboxViewModel> weak = weakAs<LVMConcreteInboxViewModel>();
  std::weak_ptr<MXKClassMember> weakMember = member;
  auto& observations = entry.second.observations;
  auto avatarChanged = [weak, weakMember](const PFKeyValueChange& change) {
    auto self = weak.lock();
    auto member = weakMember.lock();
    if (self && member && !change.isPrior) self->scheduleUpdateFaceHolesForClassMember(member);
  };
  observations.push_back(member->addObserver("fullName", 0, [weak, weakMember](const PFKeyValueChange& change) {
    auto self = weak.lock();
    auto member = weakMember.lock();
    if (!self || !member || change.isPrior) return;
    self->updateDisplayNameForClassMember(member);
    // The colour of a monogram follows the name.
    self->scheduleUpdateFaceHolesForClassMember(member);
  }));
  for (const char* key : {"studentImageDescriptor", "imageIdentifier", "monogram"})
    observations.push_back(member->addObserver(key, 0, avatarChanged));
  observations.push_back(
      member->addObserver("sharedLinks", PFKeyValueObservingOptionInitial, [weak, weakMember](const PFKeyValueChange& change) {
        auto self = weak.lock();
        auto member = weakMember.lock();
        if (self && member && !change.isPrior) self->updateSharedLinksForClassMember(member);
      }));
}

void LVMConcreteInboxViewModel::updateSharedLinksForClassMember(const std::shared_ptr<MXKClassMember>& member) {
  auto found = classMembers_.find(member.get());
  if (found == classMembers_.end()) return;
  std::set<PFUUID>& recorded = found->second.second.linkIdentifiers;
  const auto& links = member->sharedLinks();
  if ((!links || links->empty()) && recorded.empty()) return;

  std::set<PFUUID> identifiers;
  std::vector<MXKSharedLinkRef> usable;
  if (links)
    for (const auto& link : *links)
      if (link && link->identifier() && identifiers.insert(*link->identifier()).second) usable.push_back(link);
  for (const PFUUID& identifier : recorded)
    if (!identifiers.count(identifier)) removeReferenceToSharedLinkWithIdentifier(identifier);
  for (const auto& link : usable) {
    if (!recorded.count(*link->identifier())) {
      addSharedLinkForClassMember(link, member);
      continue;
    }
    auto row = viewModelsBySharedLinkIdentifier_.find(*link->identifier());
    PF_ASSERT(row != viewModelsBySharedLinkIdentifier_.end(), "expected an existing view model");
    if (row->second.row->sharedLink() == link)
      row->second.row->linkDidChange();
    else
      row->second.row->setSharedLink(link);
    receivedNewLinkDate(link->receivedDate());
  }
  recorded = std::move(identifiers);
}

void LVMConcreteInboxViewModel::addSharedLinkForClassMember(const MXKSharedLinkRef& link,
                                                            const std::shared_ptr<MXKClassMember>& member) {
  const PFUUID& identifier = *link->identifier();
  auto found = viewModelsBySharedLinkIdentifier_.find(identifier);
  if (found != viewModelsBySharedLinkIdentifier_.end()) {
    ++found->second.references;
    return;
  }
  auto row = LVMConcreteInboxItemViewModel::initWithSharedLinkStudentName(link, displayNameForClassMember(*member));
  row->setDelegate(std::static_pointer_cast<LVMConcreteInboxItemViewModelDelegate>(sharedAs<LVMConcreteInboxViewModel>()));
  RowRecord record;
  record.row = row;
  record.references = 1;
  std::weak_ptr<LVMConcreteInboxViewModel> weak = weakAs<LVMConcreteInboxViewModel>();
  record.unreadObservation = row->addObserver("unread", PFKeyValueObservingOptionOld, [weak](const PFKeyValueChange& change) {
    if (auto self = weak.lock(); self && !change.isPrior) self->rowUnreadDidChange(change);
  });
  viewModelsBySharedLinkIdentifier_.emplace(identifier, std::move(record));
  fetchFaceholeForClassMember(member);
  receivedNewLinkDate(link->receivedDate());
  setNeedsUpdateViewModels();
}

void LVMConcreteInboxViewModel::removeReferenceToSharedLinkWithIdentifier(const PFUUID& identifier) {
  auto found = viewModelsBySharedLinkIdentifier_.find(identifier);
  PF_ASSERT(found != viewModelsBySharedLinkIdentifier_.end(), "expected existing view model for link with identifier %@",
            identifier.UUIDString());
  PF_ASSERT(found->second.references > 0, "link with existing view model must have been reference counted");
  if (found->second.references < 2) {
    viewModelsBySharedLinkIdentifier_.erase(found);
    tombstonedLinkIdentifiers_.erase(identifier);
    setNeedsUpdateViewModels();
  } else {
    --found->second.references;
  }
}

std::vector<LVMConcreteInboxViewModel::Row> LVMConcreteInboxViewModel::activeViewModelsForClassMember(
    const MXKClassMember& member) const {
  std::vector<Row> rows;
  auto found = classMembers_.find(&member);
  if (found == classMembers_.end()) return rows;
  for (const PFUUID& identifier : found->second.second.linkIdentifiers)
    if (auto row = viewModelsBySharedLinkIdentifier_.find(identifier); row != viewModelsBySharedLinkIdentifier_.end())
      rows.push_back(row->second.row);
  return rows;
}

std::string LVMConcreteInboxViewModel::displayNameForClassMember(MXKClassMember& member) const {
  auto UI = MXK::P()->UI();
  auto fonts = UI ? UI->font() : nullptr;
  return member.nameThatFitsInWidthWithFont(0, fonts ? fonts->systemFont() : nullptr);
}

void LVMConcreteInboxViewModel::updateDisplayNameForClassMember(const std::shared_ptr<MXKClassMember>& member) {
  const std::string name = displayNameForClassMember(*member);
  for (const auto& row : activeViewModelsForClassMember(*member)) row->setStudentName(name);
}

// MARK: - Rows

void LVMConcreteInboxViewModel::setNeedsUpdateViewModels() {
  if (isPublishedViewModelUpdateScheduled_) return;
  isPublishedViewModelUpdateScheduled_ = true;
  std::weak_ptr<LVMConcreteInboxViewModel> weak = weakAs<LVMConcreteInboxViewModel>();
  kxt_performBlockOnMainRunLoop([weak] {
    if (auto self = weak.lock()) self->updateViewModels();
  });
}

void LVMConcreteInboxViewModel::updateViewModels() {
  if (!isPublishedViewModelUpdateScheduled_) return;
  isPublishedViewModelUpdateScheduled_ = false;
  std::vector<Row> visible;
  std::int64_t unread = 0;
  for (const auto& [identifier, record] : viewModelsBySharedLinkIdentifier_) {
    if (tombstonedLinkIdentifiers_.count(identifier)) continue;
    visible.push_back(record.row);
    unread += record.row->isUnread() ? 1 : 0;
  }
  // The rows' insertions and removals and the new count are one change of
  // the toolbar button.
  auto batch = keys_.batch();
  differenceEngine_->updateWithNewArray(visible);
  setUnreadCount(unread);
}

void LVMConcreteInboxViewModel::setUnreadCount(std::int64_t count) {
  if (count == unreadCount_) return;
  setValueAnnouncing("unreadCount", unreadCount_, count);
}

void LVMConcreteInboxViewModel::rowUnreadDidChange(const PFKeyValueChange& change) {
  // The queued update counts again.
  if (isPublishedViewModelUpdateScheduled_) return;
  const bool wasUnread = change.oldValue ? change.oldValue->boolValue().value_or(false) : false;
  // The row announces only real changes, so the old value is the opposite.
  if (wasUnread)
    setUnreadCount(std::max<std::int64_t>(unreadCount_, 1) - 1);
  else
    setUnreadCount(unreadCount_ + 1);
}

std::vector<LVMInboxItemViewModelRef> LVMConcreteInboxViewModel::inboxItemViewModels() const {
  return {publishedRows_.array().begin(), publishedRows_.array().end()};
}

std::string LVMConcreteInboxViewModel::title() const {
  if (unreadCount_ != 0)
    return PFFormat(LVMLocalizedString("Inbox (%ld)", "Inbox title with %d unread items"), static_cast<long>(unreadCount_));
  return LVMLocalizedString("Inbox", "title for inbox with no unread items");
}

std::string LVMConcreteInboxViewModel::itemCountText() const {
  if (unreadCount_ < 1) return "";
  std::string text = PFNumberFormatter::localizedStringFromNumber(static_cast<double>(unreadCount_), PFNumberFormatterStyle::None);
  return PFGraphemeCount(text) < 3 ? text : "\u2026";
}

const LVMObservableKeyTable& LVMConcreteInboxViewModel::observableKeys() {
  using Inbox = LVMConcreteInboxViewModel;
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Inbox>()
          .key("inboxItemViewModels", [](const Inbox& inbox) { return inbox.publishedRows_.value(); })
          .key("unreadCount", &Inbox::unreadCount)
          .key("title", &Inbox::title, {"unreadCount"})
          .key("itemCountText", &Inbox::itemCountText, {"unreadCount"})
          .key("wantsAttention", &Inbox::wantsAttention, {"unreadCount"})
          .key("shouldEnableInboxButton", &Inbox::shouldEnableInboxButton, {"inboxItemViewModels"})
          .done("LVMConcreteInboxViewModel");
  return table;
}

PFValue LVMConcreteInboxViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteInboxViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

// MARK: - Elapsed times

void LVMConcreteInboxViewModel::receivedNewLinkDate(const std::optional<PFDate>& date) {
  if (!date || *date < freshestLinkDate_) return;
  freshestLinkDate_ = *date;
  rescheduleDateUpdateTimerIfNecessary();
}

void LVMConcreteInboxViewModel::rescheduleDateUpdateTimerIfNecessary() {
  const double interval = MXKTimeIntervalAgoDescription::updateIntervalForDate(freshestLinkDate_);
  if (std::fabs(interval - dateUpdateInterval_) <= kInboxTimerIntervalTolerance) return;
  if (dateUpdateTimer_ && interval < dateUpdateInterval_) updateDisplayedElapsedTimes();
  if (dateUpdateTimer_) dateUpdateTimer_->cancel();
  dateUpdateInterval_ = interval;
  std::weak_ptr<LVMConcreteInboxViewModel> weak = weakAs<LVMConcreteInboxViewModel>();
  dateUpdateTimer_ = MXK::P()->timer()->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "LVMConcreteInboxViewModel.dateUpdate", interval, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // One-shot timers: each tick starts the next one.
        self->dateUpdateTimer_.reset();
        self->dateUpdateInterval_ = 0;
        self->updateDisplayedElapsedTimes();
        self->rescheduleDateUpdateTimerIfNecessary();
      });
}

void LVMConcreteInboxViewModel::updateDisplayedElapsedTimes() {
  for (const auto& row : publishedRows_.array()) row->updateReceivedDate();
}

// MARK: - Avatars

void LVMConcreteInboxViewModel::scheduleUpdateFaceHolesForClassMember(const std::shared_ptr<MXKClassMember>& member) {
  const bool wasEmpty = classMembersPendingFaceholeUpdate_.empty();
  classMembersPendingFaceholeUpdate_.emplace(member.get(), member);
  if (!wasEmpty) return;
  std::weak_ptr<LVMConcreteInboxViewModel> weak = weakAs<LVMConcreteInboxViewModel>();
  kxt_performBlockOnMainRunLoop([weak] {
    if (auto self = weak.lock()) self->updatePendingFaceholes();
  });
}

void LVMConcreteInboxViewModel::updatePendingFaceholes() {
  auto pending = std::move(classMembersPendingFaceholeUpdate_);
  classMembersPendingFaceholeUpdate_.clear();
  for (const auto& [key, weakMember] : pending) {
    auto member = weakMember.lock();
    if (member && !activeViewModelsForClassMember(*member).empty()) fetchFaceholeForClassMember(member);
  }
}

void LVMConcreteInboxViewModel::fetchFaceholeForClassMember(const std::shared_ptr<MXKClassMember>& member) {
  std::weak_ptr<LVMConcreteInboxViewModel> weak = weakAs<LVMConcreteInboxViewModel>();
  std::weak_ptr<MXKClassMember> weakMember = member;
  lvm_requestClassMemberAvatar(member, kInboxAvatarSize, [weak, weakMember](const std::shared_ptr<MXKImage>& image) {
    auto self = weak.lock();
    auto member = weakMember.lock();
    if (!self || !member) return;
    for (const auto& row : self->activeViewModelsForClassMember(*member)) row->setFaceholeImage(image);
  });
}

// MARK: - Requests

std::shared_ptr<KXTOperation> LVMConcreteInboxViewModel::enqueue(
    std::shared_ptr<KXTTaskRequest> request, std::function<void(const std::shared_ptr<KXTOperation>&)> handler,
    unsigned events) {
  auto operation = daemonProxy_->operationForRequest(request);
  if (handler) operation->addTargetSelectorForOperationEvents(sharedAs<LVMConcreteInboxViewModel>(), std::move(handler), events);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  return operation;
}

void LVMConcreteInboxViewModel::itemViewModelWantsToOpenItemWithApplicationCompletion(
    const Row& row, const MXKSharedLinkRef& link, const std::optional<PFURL>& applicationURL,
    LVMInboxOpenCompletion completion) {
  PF_ASSERT_MAIN_THREAD();
  auto request = std::make_shared<MXKOpenSharedLinkRequest>();
  request->setLink(link);
  request->setApplicationURL(applicationURL);
  std::weak_ptr<LVMConcreteInboxViewModel> weak = weakAs<LVMConcreteInboxViewModel>();
  const PFUUID identifier = link->identifier().value_or(PFUUID());
  (void)row;
  enqueue(
      request,
      [weak, identifier, completion = std::move(completion)](const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weak.lock()) self->openLinkOperationDidFinish(operation, identifier, completion);
      },
      KXTOperationEventFinished);
}

void LVMConcreteInboxViewModel::openLinkOperationDidFinish(const std::shared_ptr<KXTOperation>& operation,
                                                           const PFUUID& identifier,
                                                           const LVMInboxOpenCompletion& completion) {
  PFErrorRef error = operation->error();
  if (error) {
    lvm_lessonaryGeneral().error("Failed to open link: %{public}@", error->verboseDescription());
  } else if (auto found = viewModelsBySharedLinkIdentifier_.find(identifier); found != viewModelsBySharedLinkIdentifier_.end()) {
    found->second.row->markReadWithUndoManager(nullptr);
  }
  if (completion) completion(error);
}

void LVMConcreteInboxViewModel::itemViewModelWantsToRevealItem(const Row&, const MXKSharedLinkRef& link) {
  PF_ASSERT_MAIN_THREAD();
  auto request = std::make_shared<MXKRevealSharedLinkRequest>();
  request->setLink(link);
  enqueue(
      request,
      [](const std::shared_ptr<KXTOperation>& operation) {
        lvm_lessonaryGeneral().error("Reveal link operation failed. Error: %{public}@",
                                     PFVerboseDescription(operation->error()));
      },
      KXTOperationEventFailed);
}
