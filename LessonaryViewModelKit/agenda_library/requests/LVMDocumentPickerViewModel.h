#pragma once
// A request to the app for the platform's file picker: the asking view
// model makes one per presentation and publishes it; the app shows the
// picker with the options and reports the outcome here. Immutable; the
// handlers the library's view models give hold them weakly. Main thread.

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFURL.h"

class LVMDocumentPickerViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  struct Options {
    // The teacher may pick several files at once.
    bool allowsMultipleSelection = false;
    // The folder shown first; none leaves it to the picker.
    std::optional<PFURL> directoryURL;
  };
  using SelectionHandler = std::function<void(const std::vector<PFURL>& urls)>;
  using CancellationHandler = std::function<void()>;

  LVMDocumentPickerViewModel(SelectionHandler selectionHandler, CancellationHandler cancellationHandler,
                             Options options)
      : selectionHandler_(std::move(selectionHandler)),
        cancellationHandler_(std::move(cancellationHandler)),
        options_(std::move(options)) {}

  const Options& options() const { return options_; }

  // The app: files were picked (in the picker's order). Passed on unchanged,
  // an empty list included; the options only configure the sheet.
  void didPickDocumentsAt(const std::vector<PFURL>& urls) const {
    if (selectionHandler_) selectionHandler_(urls);
  }
  // The app: the picker closed without a pick.
  void documentPickerWasCancelled() const {
    if (cancellationHandler_) cancellationHandler_();
  }

 private:
  SelectionHandler selectionHandler_;
  CancellationHandler cancellationHandler_;
  Options options_;
};
