/*
 * Presents the teacher's record as a name, a photo and a few flags for the screen, and writes
 * edits back through the daemon. Records come in from an observed vendor through setMentorix(),
 * which derives the other values from them. Saving goes the other way: it sends a changed copy of
 * the record and leaves the values held here alone. The editor at the end works on a detached copy
 * of the view model and hands its values to the original only when the changes are saved.
 */
#include "LessonaryViewModelKit/classes/mentorix/LVMMentorixViewModel.h"

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/catalog/MXKCompressedUserImageProvider.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKMentorixController.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

// The reader fetches the record from the vendor, so the vendor can be any observable object with
// any key path.
LVMMentorixViewModel::LVMMentorixViewModel(std::shared_ptr<PFObservable> vendor, std::string keyPath, Reader reader)
    : mentorixVendor_(std::move(vendor)), mentorixVendorKeyPath_(std::move(keyPath)), reader_(std::move(reader)) {
  PF_PARAMETER_ASSERT(mentorixVendor_ != nullptr && reader_ != nullptr);
}

std::shared_ptr<LVMMentorixViewModel> LVMMentorixViewModel::make(std::shared_ptr<PFObservable> vendor, std::string keyPath,
                                                                 Reader reader) {
  auto viewModel = std::make_shared<LVMMentorixViewModel>(std::move(vendor), std::move(keyPath), std::move(reader));
  // Must follow construction, since observing takes a weak reference to an object already held by
  // a shared pointer.
  viewModel->startObserving();
  return viewModel;
}

std::shared_ptr<LVMMentorixViewModel> LVMMentorixViewModel::make() {
  auto controller = MXKMentorixController::initWithDaemonProxy(LVM::WB()->daemonProxy());
  // The view model owns the controller as its vendor, so the reader needs no second strong
  // reference.
  std::weak_ptr<MXKMentorixController> weak = controller;
  return make(controller, "mentorix", [weak]() -> std::shared_ptr<MXKStudent> {
    auto controller = weak.lock();
    return controller ? controller->mentorix() : nullptr;
  });
}

LVMMentorixViewModel::~LVMMentorixViewModel() {
  if (observation_) observation_->cancel();
}

void LVMMentorixViewModel::startObserving() {
  auto weak = weakAs<LVMMentorixViewModel>();
  // The initial option delivers the record the vendor already has, so the values are filled in
  // before make() returns. The change object is ignored; the reader is asked for the record each
  // time.
  observation_ = mentorixVendor_->addObserver(mentorixVendorKeyPath_, PFKeyValueObservingOptionInitial,
                                              [weak](const PFKeyValueChange&) {
                                                if (auto self = weak.lock()) self->setMentorix(self->reader_());
                                              });
}

// The copy does not start observing, so a new record from the vendor cannot overwrite what is
// being edited in it. Its values are derived again from a copy of the record; name or photo edits
// not yet saved here are not carried over, nor is the delegate.
std::shared_ptr<LVMMentorixViewModel> LVMMentorixViewModel::copy() const {
  auto copy = std::make_shared<LVMMentorixViewModel>(mentorixVendor_, mentorixVendorKeyPath_, reader_);
  copy->setMentorix(mentorix_ ? mentorix_->copy() : nullptr);
  return copy;
}

void LVMMentorixViewModel::setMentorix(std::shared_ptr<MXKStudent> mentorix) {
  setValueAnnouncing("mentorix", mentorix_, std::move(mentorix));
  // Without a record the name, photo and flags keep their last values. The return also protects
  // the code below, which dereferences the record.
  if (!mentorix_) return;
  const MXKStudent& record = *mentorix_;
  const std::string name = record.displayName().value_or("");
  if (name != mentorixName_) {
    setValueAnnouncing("mentorixName", mentorixName_, name);
    set<bool>("doneButtonEnabled", doneButtonEnabled_, !mentorixName_.empty());
  }
  // Needs the name stored just above. A modifiable record named "Ann" shows the cancel button and
  // no preflight setup; a modifiable one with an empty name gives the reverse; one that is not
  // modifiable shows neither.
  set<bool>("displaysCancelButton", displaysCancelButton_, !mentorixName_.empty() && record.isModifiable());
  std::optional<std::string> key;
  // A non-empty URL wins over the record's identifier, so for such a record imageIdentifier holds
  // the URL's text.
  if (record.imageURL() && !record.imageURL()->absoluteString().empty()) key = record.imageURL()->absoluteString();
  else key = record.imageIdentifier();
  updateViewModelImageWithImageIdentifier(key);
  set<bool>("modifiable", modifiable_, record.isModifiable());
  // Reads modifiable_, so it has to come after the line that sets it.
  set<bool>("displaysPreflightSetup", displaysPreflightSetup_, modifiable_ && mentorixName_.empty());
}

void LVMMentorixViewModel::updateViewModelImageWithImageIdentifier(std::optional<std::string> key) {
  const auto& data = mentorix_->imageData();
  std::shared_ptr<MXKImage> image = data ? MXKImages::imageWithData(*data) : nullptr;
  // The full-size image is still latched below; the compressed one goes to the daemon as a changed
  // record.
  if (image && image->isLargerThanSize(MXKAvatarMaxSize)) updateSavedMentorixByCompressingImage(image, mentorix_->imageIdentifier());
  latchImage(image, data, std::move(key));
}

void LVMMentorixViewModel::updateSavedMentorixByCompressingImage(const std::shared_ptr<MXKImage>& image,
                                                                 const std::optional<std::string>& identifier) {
  // Once per photo and process, however many view models show it.
  auto compressed = LVM::WB()->compressedImageIdentifiers();
  const std::string key = identifier.value_or("");
  if (compressed->count(key)) return;
  // Marked before the save is sent, so another view model that meets the same photo meanwhile
  // stops at the check above.
  compressed->insert(key);
  auto record = mentorix_->copy();
  MXKCompressedUserImageProvider provider(image);
  record->setImageData(provider.imageData());
  // The bytes are new, so they get an identifier of their own.
  record->setImageIdentifier(PFUUID::UUID().UUIDString());
  saveMentorix(std::move(record));
}

void LVMMentorixViewModel::latchImage(std::shared_ptr<MXKImage> image, std::optional<PFData> data,
                                      std::optional<std::string> identifier) {
  // Compared before the members are overwritten, and only what differs is announced: the same
  // image and data under a new identifier announce imageIdentifier alone.
  const bool imageChanged = image != image_;
  const bool dataChanged = data != imageData_;
  const bool identifierChanged = identifier != imageIdentifier_;
  // Observers hear of one consistent photo: every will first, every did after.
  if (imageChanged) willChangeValueForKey("image");
  if (dataChanged) willChangeValueForKey("imageData");
  if (identifierChanged) willChangeValueForKey("imageIdentifier");
  image_ = std::move(image);
  imageData_ = std::move(data);
  imageIdentifier_ = std::move(identifier);
  if (identifierChanged) didChangeValueForKey("imageIdentifier");
  if (dataChanged) didChangeValueForKey("imageData");
  if (imageChanged) didChangeValueForKey("image");
}

// Changes the value shown, not the record; nothing is sent until a save. An empty name disables
// the done button.
void LVMMentorixViewModel::updateMentorixName(std::string name) {
  PF_ASSERT(modifiable_, "Expected mutable mentorix");
  set<std::string>("mentorixName", mentorixName_, std::move(name));
  set<bool>("doneButtonEnabled", doneButtonEnabled_, !mentorixName_.empty());
}

// Takes a picked photo, or null to remove it, which clears image, data and identifier together. A
// new photo is kept in compressed form under a fresh identifier; if compression yields no image,
// there is no identifier either. Nothing is saved here.
void LVMMentorixViewModel::updateImage(std::shared_ptr<MXKImage> image) {
  if (image == image_) return;
  if (!image) {
    latchImage(nullptr, std::nullopt, std::nullopt);
    return;
  }
  MXKCompressedUserImageProvider provider(image);
  auto compressed = provider.image();
  latchImage(compressed, provider.imageData(),
             compressed ? std::optional(PFUUID::UUID().UUIDString()) : std::nullopt);
}

void LVMMentorixViewModel::updateWithMentorixViewModel(const LVMMentorixViewModel& other) {
  PF_ASSERT(mentorix_ != nullptr, "no teacher record to save");
  // Starting from this record's copy keeps the fields the editor does not handle.
  auto record = mentorix_->copy();
  record->setDisplayName(other.mentorixName_);
  // With an image URL, the other view model's identifier may be that URL's text (see setMentorix),
  // so the record keeps its own identifier.
  if (!record->imageURL()) record->setImageIdentifier(other.imageIdentifier_);
  record->setImageData(other.imageData_);
  record->setModifiable(other.modifiable_);
  saveMentorix(std::move(record));
}

// Listens for the finished event, which covers failure too, hence the error check. A failure is
// logged and the delegate is not called.
void LVMMentorixViewModel::saveMentorix(std::shared_ptr<MXKStudent> record) {
  auto request = std::make_shared<MXKSetMentorixRequest>();
  request->setMentorix(record);
  std::shared_ptr<KXTOperation> operation = LVM::WB()->daemonProxy()->operationForRequest(request);
  auto weak = weakAs<LVMMentorixViewModel>();
  // The delegate hears of the save once the daemon stored it, not before.
  operation->addTargetSelectorForOperationEvents(
      sharedAs<LVMMentorixViewModel>(),
      [weak, record](const std::shared_ptr<KXTOperation>& ended) {
        auto self = weak.lock();
        if (!self) return;
        if (PFErrorRef error = ended->error()) {
          lvm_lessonaryGeneral().error("Failed to set mentorix information %{public}@", error->verboseDescription());
          return;
        }
        if (auto delegate = self->delegate_.lock()) delegate->mentorixViewModelDidSaveMentorix(*self, record);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

std::optional<std::string> LVMMentorixViewModel::mentorixVorelID() const {
  return mentorix_ ? mentorix_->vorelID() : std::nullopt;
}

std::string LVMMentorixViewModel::title() const {
  return LVMLocalizedString("Teacher Information", "Title of the teacher's own name and photo sheet");
}

std::string LVMMentorixViewModel::descriptionText() const {
  return LVMLocalizedString(
      "This is the name and photo your students will see when they join your classes, share files with you, and when "
      "you are assisting them.",
      "What the teacher's name and photo are for");
}

// The delete-photo option is computed from the image, so its entry names that key and latchImage()
// need not announce it.
const LVMObservableKeyTable& LVMMentorixViewModel::observableKeys() {
  using Profile = LVMMentorixViewModel;
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Profile>()
          // Stored.
          .key("mentorixVendor", &Profile::mentorixVendor)
          .key("mentorixVendorKeyPath", &Profile::mentorixVendorKeyPath)
          .key("mentorix", &Profile::mentorix)
          .key("mentorixName", &Profile::mentorixName)
          .key("imageIdentifier", &Profile::imageIdentifier)
          .key("image", &Profile::image)
          .key("imageData", &Profile::imageData)
          .key("doneButtonEnabled", &Profile::isDoneButtonEnabled)
          .key("displaysCancelButton", &Profile::displaysCancelButton)
          .key("modifiable", &Profile::isModifiable)
          .key("displaysPreflightSetup", &Profile::displaysPreflightSetup)
          // Derived.
          .key("displaysDeletePhotoOption", &Profile::displaysDeletePhotoOption, {"image"})
          .done("LVMMentorixViewModel");
  return table;
}

PFValue LVMMentorixViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMMentorixViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

std::string LVMMentorixViewModel::description() const {
  return PFFormat("<%@: %p> { mentorixName = %@, imageIdentifier = %@, modifiable = %d }", className(),
                  static_cast<const void*>(this), mentorixName_, imageIdentifier_.value_or("(null)"), modifiable_ ? 1 : 0);
}

LVMMentorixEditorViewModel::LVMMentorixEditorViewModel(std::shared_ptr<LVMMentorixViewModel> original)
    : original_(std::move(original)) {
  PF_PARAMETER_ASSERT(original_ != nullptr);
  // Comes after the assertion because it dereferences the original. Edits go to this copy, and the
  // original stays as it was until a save.
  mutable_ = original_->copy();
}

// The first call to save or discard ends the editing; later calls to either do nothing. If the
// original is not modifiable, the changes are dropped but the editor still finishes. It does not
// wait for the daemon's answer.
void LVMMentorixEditorViewModel::saveChangesAndFinish() {
  if (finishedEditing_) return;
  if (original_->isModifiable()) original_->updateWithMentorixViewModel(*mutable_);
  finish();
}

void LVMMentorixEditorViewModel::discardChangesAndFinish() {
  if (finishedEditing_) return;
  finish();
}

void LVMMentorixEditorViewModel::finish() {
  // Set before the delegate is told, so a delegate that calls save or discard again from its
  // callback returns at once.
  finishedEditing_ = true;
  if (auto delegate = delegate_.lock()) delegate->mentorixEditorViewModelDidFinish(*this);
}
