#pragma once
// The web browser's bookmarks, asked once of this computer's student daemon:
// observable "bookmarks" (empty until the answer) and "populated" (once an
// answer came; never cleared), set in that order. A failed fetch is logged
// and leaves both as they were; "failure" then holds its error. The three
// answer by key (observableKeys() in the .cpp). Main thread.
//
// LVMFetchBroviaBookmarksOperation ends with the bookmarks of a fresh
// provider (an LVMBookmarkList), with the provider's error when its fetch
// fails, or with ETIMEDOUT when no answer comes within `timeoutSeconds` of
// the main loop's clock: whoever waits for it never waits for good.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "platform/foundation/PFObservable.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/lessonarykit/values/LSKBookmark.h"

class LVMBookmarkProviding {
 public:
  virtual ~LVMBookmarkProviding() = default;
  virtual const std::vector<LSKBookmarkRef>& bookmarks() const = 0;
  virtual PFObservable& observable() = 0;
};

class LVMBroviaBookmarkProvider : public PFObject, public PFObservable, public LVMBookmarkProviding {
 public:
  static std::shared_ptr<LVMBroviaBookmarkProvider> make();
  LVMBroviaBookmarkProvider() = default;

  const std::vector<LSKBookmarkRef>& bookmarks() const override { return bookmarks_; }
  PFObservable& observable() override { return *this; }
  bool isPopulated() const { return populated_; }
  const PFErrorRef& failure() const { return failure_; }

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void fetchBookmarks();
  void fetchBookmarksOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);

  std::vector<LSKBookmarkRef> bookmarks_;
  bool populated_ = false;
  PFErrorRef failure_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

class MXKShareableItem;

class LVMBookmarkList : public PFObject {
 public:
  explicit LVMBookmarkList(std::vector<LSKBookmarkRef> bookmarks) : bookmarks_(std::move(bookmarks)) {}
  const std::vector<LSKBookmarkRef>& bookmarks() const { return bookmarks_; }
  // One item per top-level bookmark, in order, folders with their sub-items:
  // what the agenda tree offers.
  std::vector<std::shared_ptr<MXKShareableItem>> shareableItems() const;

 private:
  std::vector<LSKBookmarkRef> bookmarks_;
};

class LVMFetchBroviaBookmarksOperation : public KXTOperation {
 public:
  explicit LVMFetchBroviaBookmarksOperation(double timeoutSeconds = 15) : timeoutSeconds_(timeoutSeconds) {}
  bool startsOnMainThread() const override { return true; }
  const std::shared_ptr<LVMBroviaBookmarkProvider>& provider() const { return provider_; }

 protected:
  void main() override;
  void didCancel() override;

 private:
  void run();
  void checkForBookmarks();

  double timeoutSeconds_;
  std::shared_ptr<LVMBroviaBookmarkProvider> provider_;
  PFCancelableRef observation_, failureObservation_, timeout_;
};
