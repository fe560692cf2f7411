/*
 * Runs an open panel as a sheet: choose() stores the URLs before ending the sheet, so the
 * completion can read them.
 */
#include "platform/deskframe/DFOpenPanel.h"

void DFOpenPanel::beginSheetModalForWindow(const DFWindowRef& window, std::function<void(long response)> completion) {
  sheetParent_ = window;
  window->beginSheet(sharedAs<DFOpenPanel>(), std::move(completion));
}

bool DFOpenPanel::choose(std::vector<PFURL> urls) {
  auto parent = sheetParent_.lock();
  if (!parent || parent->attachedSheet().get() != this) return false;
  // A refused choice leaves urls_ and the sheet as they were.
  if (!allowsMultipleSelection_ && urls.size() > 1) return false;
  urls_ = std::move(urls);
  return parent->endSheet(kModalResponseOK);
}
