#pragma once
// The stand-in app's agenda documents, over packages on disk. An
// LSAAgendaDocument names a package; opening it reads the package and
// answers the one open document of that URL (opened again, the same object
// with one more open to balance). Every write goes to the package at once
// and is kept in the document's history, which undo and redo walk. Main
// thread; completions run on a later turn of the main loop.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocumentPrimitives.h"
#include "platform/publish/CurrentValueSubject.h"
#include "platform/publish/PassthroughSubject.h"

class MXKAgendaPackage;
class LSAAgendaDocumentPrimitives;
class LVMLiveAgendaAssetCache;

class LSALiveAgendaDocument : public LVMLiveAgendaDocument,
                              public std::enable_shared_from_this<LSALiveAgendaDocument> {
 public:
  LSALiveAgendaDocument(PFURL fileURL, std::shared_ptr<MXKAgendaPackage> package,
                        std::weak_ptr<LSAAgendaDocumentPrimitives> owner);

  std::shared_ptr<const MXKAgenda> agenda() override { return agenda_; }
  pub::AnyPublisher<std::shared_ptr<const MXKAgenda>, pub::Never> agendaPublisher() override;
  // A write that cannot reach the package, with editing still allowed.
  pub::AnyPublisher<Error, pub::Never> errorPublisher() override { return errorSubject_.eraseToAnyPublisher(); }
  bool hasUnsavedChanges() override { return lastSaveError_ != nullptr; }
  void writeAgenda(std::shared_ptr<const MXKAgenda> agenda) override;
  void willHandToClassSession() override { ++handedToClassSessionCount_; }
  pub::AnyCancellable beginEditingItemRevokeHandler(std::shared_ptr<const MXKAgendaItem> item,
                                                    std::function<void()> revokeHandler) override;
  // From the app's one live asset cache, so equal files share a live asset.
  std::shared_ptr<LVMLiveAgendaAsset> liveAssetFor(std::shared_ptr<const MXKAgendaAsset> asset) override;
  PFURL fileURL() override { return fileURL_; }
  std::string title() override;
  bool isOpen() override { return openCount_ > 0; }
  void closeCompletion(std::function<void(bool success)> completion) override;
  void saveCompletion(std::function<void(bool success)> completion) override;

  bool canUndo() override { return !undoStack_.empty(); }
  bool canRedo() override { return !redoStack_.empty(); }
  void undo() override;
  void redo() override;

  // The stand-in's own record.
  int openCount() const { return openCount_; }
  int handedToClassSessionCount() const { return handedToClassSessionCount_; }
  // The error of the last write that did not reach the disk, or none.
  const PFErrorRef& lastSaveError() const { return lastSaveError_; }
  void noteOpened() { ++openCount_; }
  const PFURL& url() const { return fileURL_; }

 private:
  void store(std::shared_ptr<const MXKAgenda> agenda);
  bool save();

  PFURL fileURL_;
  std::shared_ptr<MXKAgendaPackage> package_;
  std::weak_ptr<LSAAgendaDocumentPrimitives> owner_;
  std::shared_ptr<const MXKAgenda> agenda_;
  // Gives a new subscriber the current content first, as the app's documents do.
  pub::CurrentValueSubject<std::shared_ptr<const MXKAgenda>, pub::Never> agendaSubject_;
  pub::PassthroughSubject<Error, pub::Never> errorSubject_;
  std::vector<std::shared_ptr<const MXKAgenda>> undoStack_;
  std::vector<std::shared_ptr<const MXKAgenda>> redoStack_;
  // The editor of each item, by item identifier, and its revoke handler.
  struct Editing {
    std::uint64_t token = 0;
    std::function<void()> revoke;
  };
  std::map<std::string, Editing> editors_;
  std::uint64_t nextEditingToken_ = 0;
  int openCount_ = 0;
  int handedToClassSessionCount_ = 0;
  PFErrorRef lastSaveError_;
};

class LSAAgendaDocument : public LVMAgendaDocument {
 public:
  LSAAgendaDocument(PFURL fileURL, std::weak_ptr<LSAAgendaDocumentPrimitives> owner)
      : fileURL_(std::move(fileURL)), owner_(std::move(owner)) {}
  PFURL fileURL() override { return fileURL_; }
  // Error: the package's own read error.
  void openCompletion(OpenCompletion completion) override;

 private:
  PFURL fileURL_;
  std::weak_ptr<LSAAgendaDocumentPrimitives> owner_;
};

class LSAAgendaDocumentPrimitives : public LVMAgendaDocumentPrimitives,
                                    public std::enable_shared_from_this<LSAAgendaDocumentPrimitives> {
 public:
  std::shared_ptr<LVMAgendaDocument> agendaDocumentAt(const PFURL& url) override;

  // The open document of the URL, or nothing.
  std::shared_ptr<LSALiveAgendaDocument> openDocumentAt(const PFURL& url) const;
  // The live assets of every document.
  const std::shared_ptr<LVMLiveAgendaAssetCache>& liveAssetCache();

 private:
  friend class LSAAgendaDocument;
  friend class LSALiveAgendaDocument;
  std::shared_ptr<LSALiveAgendaDocument> open(const PFURL& url, PFErrorRef* error);
  void closed(const LSALiveAgendaDocument& document);

  std::map<std::string, std::shared_ptr<LSALiveAgendaDocument>> open_;
  std::shared_ptr<LVMLiveAgendaAssetCache> liveAssetCache_;
};
