#pragma once
// Coordinated access to files shared with other processes, over flock(2):
// a reading intent holds a shared lock on its item, a writing intent an
// exclusive one, for as long as the accessor runs. An item that does not
// exist yet (a destination) is locked through its nearest existing folder.
// Locks are taken in one fixed order (device, inode), each item once with the
// strongest mode asked, so two coordinations never deadlock each other.

#include <functional>
#include <memory>
#include <vector>

#include "MentorixKit/core/files/MXKFileAccessIntent.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFFilePresenter.h"
#include "platform/foundation/PFObject.h"

class MXKCoordinatedFileAccessIntent : public PFObject, public MXKFileAccessIntent {
 public:
  enum class Kind { Reading, Writing };
  MXKCoordinatedFileAccessIntent(PFURL url, Kind kind, unsigned options)
      : url_(std::move(url)), kind_(kind), options_(options) {}

  PFURL URL() const override { return url_; }
  Kind kind() const { return kind_; }
  unsigned options() const { return options_; }

 private:
  PFURL url_;
  Kind kind_;
  unsigned options_;
};

class MXKFileCoordinator {
 public:
  // Locks every intent's item, runs `accessor` on the calling thread, then
  // unlocks. Nothing when it ran; otherwise the error that kept it from
  // running (the accessor is not called).
  static PFErrorRef coordinate(const std::vector<std::shared_ptr<MXKCoordinatedFileAccessIntent>>& intents,
                               const std::function<void()>& accessor);

  // The presenters taking part in coordination in this process (held weakly).
  static void addFilePresenter(const std::shared_ptr<PFFilePresenter>& presenter);
  static void removeFilePresenter(const std::shared_ptr<PFFilePresenter>& presenter);
  static std::vector<std::shared_ptr<PFFilePresenter>> filePresenters();
};
