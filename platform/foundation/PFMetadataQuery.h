#pragma once
// A live search of folders: the items directly inside the given folders that
// match a predicate, with updates whenever those folders change (inotify).
// Results and updates are delivered on the main run loop; all calls are
// main-thread only. Hidden items (names starting with ".") are never listed.
// Changes deep inside a listed folder (a package's members) are not seen.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFFileManager.h"

struct PFMetadataItem {
  std::string path;
  std::string name;
  PFFileAttributes attributes;  // of the item itself (links not followed)
};

class PFMetadataQuery : public std::enable_shared_from_this<PFMetadataQuery> {
 public:
  using Predicate = std::function<bool(const PFMetadataItem&)>;
  struct Update {
    bool initial = false;                 // the first delivery after start()
    std::vector<PFMetadataItem> results;  // every match, sorted by path
    std::vector<PFMetadataItem> added, removed, changed;
  };
  using Handler = std::function<void(const Update&)>;

  // Names matching a shell pattern (fnmatch: "*.lessonagenda", "Report ?.txt").
  static Predicate nameMatching(std::string pattern);
  // Names with this extension, compared without regard to ASCII case.
  static Predicate pathExtension(std::string extension);

  PFMetadataQuery(std::vector<std::string> folders, Predicate predicate);
  ~PFMetadataQuery();

  void setHandler(Handler handler) { handler_ = std::move(handler); }
  // Starts watching and gathers the first results, delivered with
  // `initial` set on a later turn of the main loop. A folder that does not
  // exist contributes nothing. Starting a started query does nothing.
  void start();
  // Stops watching; no update arrives afterwards.
  void stop();
  bool isStarted() const { return started_; }
  const std::vector<PFMetadataItem>& results() const { return results_; }

 private:
  std::vector<PFMetadataItem> gather() const;
  void refresh(bool initial);

  std::vector<std::string> folders_;
  Predicate predicate_;
  Handler handler_;
  bool started_ = false;
  std::uint64_t generation_ = 0;
  std::vector<PFCancelableRef> watches_;
  std::vector<PFMetadataItem> results_;
};
