#pragma once
// The panel that picks files to open: the content types it allows, whether
// several may be chosen, and the URLs chosen. Begun as a sheet on a window;
// `choose` is the user picking files and pressing Open (response 1),
// DFWindow::endSheet with 0 is Cancel.

#include <functional>
#include <string>
#include <vector>

#include "platform/deskframe/DFWindow.h"
#include "platform/foundation/PFURL.h"

class DFOpenPanel : public PFObject {
 public:
  enum : long { kModalResponseOK = 1, kModalResponseCancel = 0 };

  const std::vector<std::string>& allowedContentTypes() const { return allowedContentTypes_; }
  void setAllowedContentTypes(std::vector<std::string> types) { allowedContentTypes_ = std::move(types); }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool value) { allowsMultipleSelection_ = value; }
  const std::vector<PFURL>& URLs() const { return urls_; }

  void beginSheetModalForWindow(const DFWindowRef& window, std::function<void(long response)> completion);
  // False when the panel is not shown, or several URLs for a single choice.
  bool choose(std::vector<PFURL> urls);

 private:
  std::vector<std::string> allowedContentTypes_;
  bool allowsMultipleSelection_ = false;
  std::vector<PFURL> urls_;
  std::weak_ptr<DFWindow> sheetParent_;
};
