#pragma once
// The agenda documents the app owns, as the view models use them. The
// library never reads or writes an agenda package itself: the app turns a
// package's file URL into an LVMAgendaDocument (LVMAgendaDocumentPrimitives),
// which opens into an LVMLiveAgendaDocument. Main thread; the completions
// run once, on the main thread.

#include <functional>
#include <memory>
#include <string>

#include "LessonaryViewModelKit/foundation/documents/LVMUndoable.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFURL.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/AnyPublisher.h"
#include "platform/publish/Empty.h"

class MXKAgenda;
class MXKAgendaAsset;
class MXKAgendaItem;
class LVMLiveAgendaAsset;
class LVMLiveAgendaDocument;

// A document that is not open yet.
class LVMAgendaDocument {
 public:
  // The open document, or an error.
  using OpenCompletion = std::function<void(std::shared_ptr<LVMLiveAgendaDocument> document, PFErrorRef error)>;

  virtual ~LVMAgendaDocument() = default;
  virtual PFURL fileURL() = 0;
  virtual void openCompletion(OpenCompletion completion) = 0;
};

// An open document. The view models hold it strongly while they show it.
class LVMLiveAgendaDocument : public LVMUndoable {
 public:
  // A failure of the document (a write that could not be saved, say), and
  // whether the teacher may go on editing.
  struct Error {
    PFErrorRef error;
    bool userInteractionAllowed = true;
  };

  virtual ~LVMLiveAgendaDocument() = default;
  // The current content.
  virtual std::shared_ptr<const MXKAgenda> agenda() = 0;
  // The current content to each new subscriber, then each new content.
  virtual pub::AnyPublisher<std::shared_ptr<const MXKAgenda>, pub::Never> agendaPublisher() = 0;
  // Each failure of the document, on the main thread; none by default.
  virtual pub::AnyPublisher<Error, pub::Never> errorPublisher() { return pub::Empty<Error, pub::Never>(); }
  // Whether the current content has not reached the package yet (a write
  // that failed to save is kept in memory until a save succeeds).
  virtual bool hasUnsavedChanges() = 0;
  // Stores an edited agenda (usually a finished mutable copy) as the new
  // content: afterwards agenda() answers it and agendaPublisher() has sent it.
  virtual void writeAgenda(std::shared_ptr<const MXKAgenda> agenda) = 0;
  // Called by the agenda editor just before it hands the open document to a
  // class session.
  virtual void willHandToClassSession() = 0;
  // An editing token for one item; the revoke handler runs when another
  // editor takes the item over. Cancelling the token ends the editing.
  virtual pub::AnyCancellable beginEditingItemRevokeHandler(std::shared_ptr<const MXKAgendaItem> item,
                                                            std::function<void()> revokeHandler) = 0;
  // The live asset of one of this document's assets; equal files share one.
  virtual std::shared_ptr<LVMLiveAgendaAsset> liveAssetFor(std::shared_ptr<const MXKAgendaAsset> asset) = 0;
  // Two open documents are the same document when their URLs are equal.
  virtual PFURL fileURL() = 0;
  // The title the editor's toolbar shows.
  virtual std::string title() = 0;
  // Whether an open is still to be balanced by a close.
  virtual bool isOpen() = 0;
  // Balances one open; the completion gets whether it succeeded.
  virtual void closeCompletion(std::function<void(bool success)> completion) = 0;
  // Writes the current content to the package now; the completion (main
  // thread, once) gets whether it is on disk.
  virtual void saveCompletion(std::function<void(bool success)> completion) = 0;
};
