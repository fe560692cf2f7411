#pragma once
// Takes an agenda file that another application handed to the app into the
// agenda library: the file (or package folder) is copied into a staging
// folder of its own in the app's temporary directory, the daemon is asked to
// ingest the copy (MXKIngestAgendaRequest), and the operation ends with the
// file URL of the new library entry. However it ends, the staging folder is
// then removed in the background.
//
// The handed-over file is outside input: the copy never follows a symbolic
// link, and a file or package that holds a link or a device file is refused
// before anything is copied (ELOOP for a link, ENOTSUP for a device, pipe or
// socket). So is one larger than any agenda (EFBIG): more than
// kMaxStagedBytes in all (an agenda package is two property lists of at
// most 16 MiB each, its assets are referred to, not held) or more than
// kMaxStagedItems entries. The staging folder is made 0700 and removed
// again when staging fails.
//
// A daemon that answers without the ingested agenda's descriptor ends the
// operation with MentorixKit error 41 (unexpected class): an ingestion is
// never reported as a success without the agenda it made.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFURL.h"
#include "platform/kestrix/KXTOperation.h"

// The result object of a successful ingestion: the library file's URL.
class LVMIngestedAgendaURL : public PFObject {
 public:
  explicit LVMIngestedAgendaURL(PFURL url) : url(std::move(url)) {}
  std::string className() const override { return "LVMIngestedAgendaURL"; }
  const PFURL url;
};

class LVMDocumentIngestionOperation : public KXTOperation {
 public:
  // Stages the file at once, on the calling thread; the error of a failed
  // staging is the result's.
  static PFResult<std::shared_ptr<LVMDocumentIngestionOperation>> make(const PFURL& itemProvidedURL);
  ~LVMDocumentIngestionOperation() override;
  std::string className() const override { return "LVMDocumentIngestionOperation"; }

  // The staged copy.
  const PFURL& url() const { return url_; }

  static constexpr std::uint64_t kMaxStagedBytes = 64u << 20;
  static constexpr std::size_t kMaxStagedItems = 4096;
  struct StagingBudget {
    std::uint64_t bytes = 0;
    std::size_t items = 0;
  };

  // A copy of the item at `url` in a new staging folder of the temporary
  // directory, under the item's own name. It may take long (a large file,
  // a slow disk): callers run it off the main thread.
  static PFResult<PFURL> copyToAccessibleLocation(const PFURL& url);
  // Whether the tree at `path` holds only regular files and folders, within
  // the bounds above; the refusal's error otherwise (links are not followed).
  static PFErrorRef refusalOfTreeAtPath(const std::string& path);

  // The daemon's answer, on the main thread.
  void didFinishIngestion(const std::shared_ptr<KXTOperation>& operation);

 protected:
  void main() override;
  // Cancels the daemon's request and ends with error 404.
  void didCancel() override;
  void operationWillFinish() override;

 private:
  explicit LVMDocumentIngestionOperation(PFURL url) : url_(std::move(url)) {}
  void ingest();

  PFURL url_;
  bool hasTemporaryLocation_ = false;
  // Main thread.
  std::shared_ptr<KXTOperation> remote_;
};
