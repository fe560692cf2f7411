#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxItemViewModel.h"

#include <algorithm>

#include "LessonaryViewModelKit/catalog_inbox/inbox/MXKSharedLinkLVMAdditions.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/client/MXKTimeIntervalAgoDescription.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKWorkspacePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/desktop/LSKDesktopApplications.h"

LVM_LOCALIZED_TABLE("Localizable", {{"%@ shared a file", "%@ shared a file"}, {"%@ shared a link", "%@ shared a link"}});

std::shared_ptr<LVMConcreteInboxItemViewModel> LVMConcreteInboxItemViewModel::initWithSharedLinkStudentName(
    MXKSharedLinkRef link, std::string studentName) {
  auto row = std::make_shared<LVMConcreteInboxItemViewModel>(std::move(link), std::move(studentName));
  // The preview's completion holds the row weakly, so it is asked for once
  // the row is held.
  row->loadPreview();
  return row;
}

LVMConcreteInboxItemViewModel::LVMConcreteInboxItemViewModel(MXKSharedLinkRef link, std::string studentName)
    : sharedLink_(std::move(link)), studentName_(std::move(studentName)) {
  PF_PARAMETER_ASSERT(sharedLink_ != nullptr);
  updateReceivedDate();
  deriveFromLink(false);
  updateShareActionDescription();
}

void LVMConcreteInboxItemViewModel::setSharedLink(MXKSharedLinkRef link) {
  PF_PARAMETER_ASSERT(link != nullptr);
  if (link == sharedLink_) return;
  sharedLink_ = std::move(link);
  updateReceivedDate();
  deriveFromLink(true);
}

void LVMConcreteInboxItemViewModel::linkDidChange() { deriveFromLink(false); }

void LVMConcreteInboxItemViewModel::deriveFromLink(bool reloadPreview) {
  const MXKSharedLink& link = *sharedLink_;
  setIfDifferent("unread", unread_, !link.isRead());
  const bool file = link.fileType() == MXKSharedLinkFileTypeFile;
  if (file != sharedFile_) {
    setValueAnnouncing("isSharedFile", sharedFile_, file);
    updateShareActionDescription();
  }
  setIfDifferent("iconRequiresShadow", iconRequiresShadow_, !sharedFile_);
  setIfDifferent("sharedItemMetadata", sharedItemMetadata_, link.displayName().value_or(""));
  setIfDifferent("iconRequiresBorder", iconRequiresBorder_, link.previewImageRequiresBorder());
  if (reloadPreview || previewURL_ != link.previewImageURL()) loadPreview();
}

void LVMConcreteInboxItemViewModel::loadPreview() {
  previewURL_ = sharedLink_->previewImageURL();
  std::weak_ptr<LVMConcreteInboxItemViewModel> weak = weakAs<LVMConcreteInboxItemViewModel>();
  if (weak.expired()) return;
  lvm_previewImage(*sharedLink_, [weak](const std::shared_ptr<MXKImage>& image, const std::optional<PFUUID>& identifier) {
    auto self = weak.lock();
    // A late picture of a link the row no longer shows is dropped.
    if (!self || identifier != self->sharedLink_->identifier()) return;
    self->setIfDifferent("icon", self->icon_, image);
  });
}

void LVMConcreteInboxItemViewModel::setStudentName(const std::string& name) {
  if (name == studentName_) return;
  studentName_ = name;
  updateShareActionDescription();
}

void LVMConcreteInboxItemViewModel::updateShareActionDescription() {
  const std::string format = sharedFile_
                                 ? LVMLocalizedString("%@ shared a file", "Shared item info displayed when a student shares a file")
                                 : LVMLocalizedString("%@ shared a link", "Shared item info displayed when a student shares a link");
  setIfDifferent("localizedShareActionDescription", shareActionDescription_, PFFormat(format, studentName_));
}

void LVMConcreteInboxItemViewModel::setFaceholeImage(std::shared_ptr<MXKImage> image) {
  setIfDifferent("avatar", avatar_, std::move(image));
}

void LVMConcreteInboxItemViewModel::updateReceivedDate() {
  std::string text;
  if (auto date = sharedLink_->receivedDate()) text = MXKTimeIntervalAgoDescription::initWithDate(*date)->stringValue();
  setIfDifferent("localizedElapsedTime", localizedElapsedTime_, std::move(text));
}

void LVMConcreteInboxItemViewModel::markReadWithUndoManager(const std::shared_ptr<PFUndoManager>& undoManager) {
  if (auto delegate = delegate_.lock())
    delegate->itemViewModelWantsToMarkItemReadUndoManager(sharedAs<LVMConcreteInboxItemViewModel>(), sharedLink_, true, undoManager);
}

void LVMConcreteInboxItemViewModel::markUnreadWithUndoManager(const std::shared_ptr<PFUndoManager>& undoManager) {
  if (auto delegate = delegate_.lock())
    delegate->itemViewModelWantsToMarkItemReadUndoManager(sharedAs<LVMConcreteInboxItemViewModel>(), sharedLink_, false, undoManager);
}

void LVMConcreteInboxItemViewModel::openItemWithCompletion(LVMInboxOpenCompletion completion) {
  PF_PARAMETER_ASSERT(completion != nullptr);
  if (auto delegate = delegate_.lock())
    delegate->itemViewModelWantsToOpenItemWithApplicationCompletion(sharedAs<LVMConcreteInboxItemViewModel>(), sharedLink_, std::nullopt,
                                                                    std::move(completion));
}

void LVMConcreteInboxItemViewModel::deleteItemWithUndoManager(const std::shared_ptr<PFUndoManager>& undoManager) {
  if (auto delegate = delegate_.lock())
    delegate->itemViewModelWantsToDeleteItemUndoManager(sharedAs<LVMConcreteInboxItemViewModel>(), sharedLink_, undoManager);
}

void LVMConcreteInboxItemViewModel::revealInFilescope() {
  if (auto delegate = delegate_.lock()) delegate->itemViewModelWantsToRevealItem(sharedAs<LVMConcreteInboxItemViewModel>(), sharedLink_);
}

std::vector<std::shared_ptr<LVMOpeningApplicationViewModel>> LVMConcreteInboxItemViewModel::openingApplications() {
  std::vector<std::shared_ptr<LVMOpeningApplicationViewModel>> entries;
  auto workspace = MXK::P()->workspace();
  if (!workspace || !workspace->supportsObtainingApplicationHandlingURL() || !sharedLink_->URL()) return entries;
  const PFURL& url = *sharedLink_->URL();
  const auto defaultApplication = workspace->URLOfDefaultApplicationForURL(url);
  std::vector<std::shared_ptr<LVMConcreteOpeningApplicationViewModel>> concrete;
  for (const PFURL& application : workspace->URLsOfApplicationsHandlingURL(url))
    concrete.push_back(LVMConcreteOpeningApplicationViewModel::openingApplicationViewModelForItemApplicationURLIsDefault(
        sharedAs<LVMConcreteInboxItemViewModel>(), application, defaultApplication && application == *defaultApplication));
  std::stable_sort(concrete.begin(), concrete.end(), [](const auto& a, const auto& b) {
    if (a->isDefaultApplication() != b->isDefaultApplication()) return a->isDefaultApplication();
    return a->name() < b->name();
  });
  entries.assign(concrete.begin(), concrete.end());
  return entries;
}

std::shared_ptr<LVMConcreteInboxItemViewModel> LVMConcreteInboxItemViewModel::copy() const {
  return initWithSharedLinkStudentName(sharedLink_, studentName_);
}

const LVMObservableKeyTable& LVMConcreteInboxItemViewModel::observableKeys() {
  using Row = LVMConcreteInboxItemViewModel;
  // Every value but the avatar's other name is stored and set only when it
  // differs.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Row>()
          .key("unread", &Row::isUnread)
          .key("isSharedFile", &Row::isSharedFile)
          .key("iconRequiresBorder", &Row::iconRequiresBorder)
          .key("iconRequiresShadow", &Row::iconRequiresShadow)
          .key("avatar", &Row::avatar)
          // The avatar under the name the member rows use.
          .key("faceholeImage", &Row::faceholeImage, {"avatar"})
          .key("localizedElapsedTime", &Row::localizedElapsedTime)
          .key("localizedShareActionDescription", &Row::localizedShareActionDescription)
          .key("sharedItemMetadata", &Row::sharedItemMetadata)
          .key("icon", &Row::icon)
          .done("LVMConcreteInboxItemViewModel");
  return table;
}

PFValue LVMConcreteInboxItemViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteInboxItemViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

// MARK: - Open-with entries

std::shared_ptr<LVMConcreteOpeningApplicationViewModel>
LVMConcreteOpeningApplicationViewModel::openingApplicationViewModelForItemApplicationURLIsDefault(
    std::shared_ptr<LVMConcreteInboxItemViewModel> item, PFURL applicationURL, bool isDefault) {
  std::string name;
  if (applicationURL.isFileURL())
    name = LSKDesktopApplications::displayNameOfDesktopEntryAtPath(applicationURL.path()).value_or("");
  return std::make_shared<LVMConcreteOpeningApplicationViewModel>(std::move(item), std::move(applicationURL),
                                                                  std::move(name), isDefault);
}

LVMConcreteOpeningApplicationViewModel::LVMConcreteOpeningApplicationViewModel(
    std::shared_ptr<LVMConcreteInboxItemViewModel> item, PFURL url, std::string name, bool isDefault)
    : default_(isDefault), url_(std::move(url)), name_(std::move(name)), item_(item), concreteItem_(std::move(item)) {
  PF_PARAMETER_ASSERT(concreteItem_ != nullptr);
}

void LVMConcreteOpeningApplicationViewModel::openItemWithCompletion(LVMInboxOpenCompletion completion) {
  if (auto delegate = concreteItem_->delegate().lock())
    delegate->itemViewModelWantsToOpenItemWithApplicationCompletion(concreteItem_, concreteItem_->sharedLink(), url_,
                                                                    std::move(completion));
}
