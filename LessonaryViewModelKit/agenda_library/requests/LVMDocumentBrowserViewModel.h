#pragma once
// A request to the app for the platform's document browser, to choose one
// agenda document. The browser reports at most one outcome: the first call
// of didPickDocumentAt (with a URL, or none when it closed without a
// choice) is passed on, every later one is dropped. Main thread.

#include <functional>
#include <optional>
#include <utility>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFURL.h"

class LVMDocumentBrowserViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  using SelectionHandler = std::function<void(const std::optional<PFURL>& url)>;

  explicit LVMDocumentBrowserViewModel(SelectionHandler selectionHandler)
      : selectionHandler_(std::move(selectionHandler)) {}

  bool didPickURL() const { return didPickURL_; }

  void didPickDocumentAt(const std::optional<PFURL>& url) {
    if (didPickURL_) return;
    didPickURL_ = true;
    if (selectionHandler_) selectionHandler_(url);
  }

 private:
  SelectionHandler selectionHandler_;
  bool didPickURL_ = false;
};
