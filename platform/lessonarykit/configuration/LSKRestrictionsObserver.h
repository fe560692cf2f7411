#pragma once
// Tells its delegates when the managed restrictions of this computer change:
// it watches the restrictions file (through the nearest folder above it that
// exists, so a file or folder made later is seen too) and, when the file's
// content differs from what it saw last, calls every delegate that is still
// alive on the main run loop. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFData.h"
#include "platform/lessonarykit/configuration/LSKRestrictions.h"

class LSKRestrictionsObserver;

class LSKRestrictionsObserverDelegate {
 public:
  virtual ~LSKRestrictionsObserverDelegate() = default;
  virtual void restrictionsDidChange(LSKRestrictionsObserver& observer) = 0;
};

class LSKRestrictionsObserver {
 public:
  // The observer of the restrictions file of the configuration folder.
  static LSKRestrictionsObserver& sharedObserver();

  // Observes the restrictions file at `path`.
  explicit LSKRestrictionsObserver(std::string path);
  LSKRestrictionsObserver(const LSKRestrictionsObserver&) = delete;
  LSKRestrictionsObserver& operator=(const LSKRestrictionsObserver&) = delete;

  const std::string& path() const { return path_; }

  // Delegates are held weakly: a released delegate is simply no longer called.
  void addDelegate(const std::shared_ptr<LSKRestrictionsObserverDelegate>& delegate);
  void removeDelegate(const LSKRestrictionsObserverDelegate* delegate);

  // The restriction as the file says now (LSKRestrictions names the features).
  LSKRestrictionValue boolRestrictionForFeature(const std::string& feature) const;
  // Whether the teacher may observe students' screens: yes unless the file
  // restricts it.
  bool isLessonaryScreenObservationAllowed() const;

  // Reads the file again and tells the delegates when it changed.
  void checkForChanges();

 private:
  void watchNearestFolder();

  std::string path_;
  std::optional<PFData> lastContents_;
  std::string watchedFolder_;
  PFCancelableRef watch_;
  std::vector<std::weak_ptr<LSKRestrictionsObserverDelegate>> delegates_;
};
