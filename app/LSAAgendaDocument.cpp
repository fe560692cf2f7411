/*
 * Keeps one live document per file path, so that everyone who opens the same agenda shares its
 * content, undo history and editing claims. Opening goes through the primitives object, whose
 * table owns the live documents, while documents and handles refer back to it weakly. Writing,
 * undoing and redoing all end in the same store step, which saves and then publishes. A document
 * leaves the table at the close that brings its open count to zero.
 */
#include "app/LSAAgendaDocument.h"

#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAssetCache.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/core/files/MXKFileSystemNode.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"

// The agenda is read from package_ because the parameter has already been moved from. Members are
// initialized in declaration order, so package_ must stay declared before agenda_, and agenda_
// before agendaSubject_.
LSALiveAgendaDocument::LSALiveAgendaDocument(PFURL fileURL, std::shared_ptr<MXKAgendaPackage> package,
                                             std::weak_ptr<LSAAgendaDocumentPrimitives> owner)
    : fileURL_(std::move(fileURL)), package_(std::move(package)), owner_(std::move(owner)), agenda_(package_->agenda()),
      agendaSubject_(agenda_) {}

pub::AnyPublisher<std::shared_ptr<const MXKAgenda>, pub::Never> LSALiveAgendaDocument::agendaPublisher() {
  return agendaSubject_.eraseToAnyPublisher();
}

// Leaves both history stacks to the callers. The copy keeps later changes to the caller's object
// out of the document.
void LSALiveAgendaDocument::store(std::shared_ptr<const MXKAgenda> agenda) {
  PF_PARAMETER_ASSERT(agenda != nullptr);
  // The new content reaches the package on disk before anyone hears of it;
  // a write that fails is kept in memory, as an unsaved document would be.
  agenda_ = agenda->copy();
  const bool saved = save();
  // Subscribers get the new content even when the save failed; the error follows it.
  agendaSubject_.send(agenda_);
  if (!saved) errorSubject_.send({lastSaveError_, true});
}

bool LSALiveAgendaDocument::save() {
  PFErrorRef error;
  // The file is written only if the package took the agenda; either failure leaves its error for
  // store to send.
  if (package_->updateToAgenda(*agenda_, &error) && package_->rootNode()->writeToURL(fileURL_, &error)) {
    lastSaveError_ = nullptr;
    return true;
  }
  lastSaveError_ = error;
  mxk_lessonaryGeneral().error("The agenda at %{public}@ could not be saved: %@", fileURL_.path(), error);
  return false;
}

void LSALiveAgendaDocument::saveCompletion(std::function<void(bool success)> completion) {
  const bool saved = save();
  PFRunLoop::main().performBlock([completion = std::move(completion), saved] {
    if (completion) completion(saved);
  });
}

void LSALiveAgendaDocument::writeAgenda(std::shared_ptr<const MXKAgenda> agenda) {
  // Keeping the pointer is enough, since store puts a new copy in agenda_ instead of changing the
  // old object.
  undoStack_.push_back(agenda_);
  redoStack_.clear();
  store(std::move(agenda));
}

// With A written over by B and then C, the undo stack is A, B. One undo makes B current, leaves A
// to undo and puts C on the redo stack.
void LSALiveAgendaDocument::undo() {
  if (undoStack_.empty()) return;
  redoStack_.push_back(agenda_);
  auto previous = undoStack_.back();
  undoStack_.pop_back();
  store(std::move(previous));
}

void LSALiveAgendaDocument::redo() {
  if (redoStack_.empty()) return;
  undoStack_.push_back(agenda_);
  auto next = redoStack_.back();
  redoStack_.pop_back();
  // Calls store rather than writeAgenda, which would clear the redo steps still left.
  store(std::move(next));
}

pub::AnyCancellable LSALiveAgendaDocument::beginEditingItemRevokeHandler(std::shared_ptr<const MXKAgendaItem> item,
                                                                         std::function<void()> revokeHandler) {
  PF_PARAMETER_ASSERT(item != nullptr);
  const std::string identifier = item->identifier();
  // The editor that held the item loses it.
  auto previous = editors_.find(identifier);
  if (previous != editors_.end()) {
    // The handler is moved out and its entry erased before it runs, so a handler that calls back
    // into the document finds the item free.
    auto revoke = std::move(previous->second.revoke);
    editors_.erase(previous);
    if (revoke) revoke();
  }
  // The token ties a cancellable to its own claim. If editor 1 loses the item to editor 2,
  // cancelling 1 later finds token 2 and leaves that claim alone.
  const std::uint64_t token = ++nextEditingToken_;
  editors_[identifier] = {token, std::move(revokeHandler)};
  std::weak_ptr<LSALiveAgendaDocument> weakSelf = weak_from_this();
  return pub::AnyCancellable([weakSelf, identifier, token] {
    auto self = weakSelf.lock();
    if (!self) return;
    auto it = self->editors_.find(identifier);
    if (it != self->editors_.end() && it->second.token == token) self->editors_.erase(it);
  });
}

// As a desktop document window is titled: by its file's name (a new agenda
// made as "Pendulum" holds the default title "My Agenda" until the teacher
// types one).
std::string LSALiveAgendaDocument::title() { return fileURL_.URLByDeletingPathExtension().lastPathComponent(); }

void LSALiveAgendaDocument::closeCompletion(std::function<void(bool success)> completion) {
  const bool balanced = openCount_ > 0;
  // The count never drops below zero here: after two opens, the second close releases the document
  // and a third reports false.
  if (balanced && --openCount_ == 0) {
    // This may drop the last pointer to the document, so the code after it uses only locals.
    if (auto owner = owner_.lock()) owner->closed(*this);
  }
  PFRunLoop::main().performBlock([completion = std::move(completion), balanced] {
    if (completion) completion(balanced);
  });
}

void LSAAgendaDocument::openCompletion(OpenCompletion completion) {
  PFErrorRef error;
  std::shared_ptr<LSALiveAgendaDocument> document;
  if (auto owner = owner_.lock()) document = owner->open(fileURL_, &error);
  PFRunLoop::main().performBlock([completion = std::move(completion), document, error] {
    if (completion) completion(document, document ? nullptr : error);
  });
}

std::shared_ptr<LVMAgendaDocument> LSAAgendaDocumentPrimitives::agendaDocumentAt(const PFURL& url) {
  return std::make_shared<LSAAgendaDocument>(url, weak_from_this());
}

std::shared_ptr<LVMLiveAgendaAsset> LSALiveAgendaDocument::liveAssetFor(std::shared_ptr<const MXKAgendaAsset> asset) {
  auto owner = owner_.lock();
  if (!owner || !asset) return nullptr;
  return owner->liveAssetCache()->liveAssetFrom(*asset);
}

const std::shared_ptr<LVMLiveAgendaAssetCache>& LSAAgendaDocumentPrimitives::liveAssetCache() {
  if (!liveAssetCache_) liveAssetCache_ = std::make_shared<LVMLiveAgendaAssetCache>();
  return liveAssetCache_;
}

// Only looks up; unlike open, it neither loads a document nor notes an opening.
std::shared_ptr<LSALiveAgendaDocument> LSAAgendaDocumentPrimitives::openDocumentAt(const PFURL& url) const {
  auto it = open_.find(url.path());
  return it == open_.end() ? nullptr : it->second;
}

// A path already in the table gives the same document without reading the disk again. A failed
// open returns before the table is touched.
std::shared_ptr<LSALiveAgendaDocument> LSAAgendaDocumentPrimitives::open(const PFURL& url, PFErrorRef* error) {
  auto document = openDocumentAt(url);
  if (!document) {
    auto package = MXKAgendaPackage::packageOpeningURL(url, error);
    if (!package) return nullptr;
    // The agenda is read now, so a damaged package fails the open.
    if (!MXKAgendaPackage::parseAgendaFromRootNode(*package->rootNode(), error)) return nullptr;
    document = std::make_shared<LSALiveAgendaDocument>(url, std::move(package), weak_from_this());
    open_[url.path()] = document;
  }
  document->noteOpened();
  return document;
}

void LSAAgendaDocumentPrimitives::closed(const LSALiveAgendaDocument& document) {
  auto it = open_.find(document.url().path());
  // Comparing the object as well as the path keeps a different document, since opened at that
  // path, in the table.
  if (it != open_.end() && it->second.get() == &document) open_.erase(it);
}
