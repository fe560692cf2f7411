#pragma once
// The glue library's facade protocol: the eleven services the desktop app
// asks of the desktop glue bundle. The bundle exports
// `LDGMakeFacade(std::shared_ptr<LDXFacade>*)` (LDXFacadeEntryName), which
// the app finds with dlsym. The model types are the app's libraries'; the
// glue library names them only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/deskframe/LDXToolbarItemProviding.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFURL.h"

class LDGClassInfoViewModel;
class LVMBox;
class LVMTextPromptAlertViewModel;
class MXKDisplayPrimitives;
class MXKViewController;

class LDXFacade {
 public:
  virtual ~LDXFacade() = default;
  virtual std::shared_ptr<MXKViewController> classInfoViewControllerForViewModel(
      const std::shared_ptr<LDGClassInfoViewModel>& viewModel) = 0;
  virtual void revealURLInFilescope(const PFURL& url) = 0;
  virtual void showTextPromptAlertWithViewModel(const std::shared_ptr<LVMTextPromptAlertViewModel>& viewModel) = 0;
  virtual void showAlertWithBoxedViewModel(const std::shared_ptr<LVMBox>& box) = 0;
  virtual std::vector<PFURL> URLsOfApplicationsHandlingURL(const PFURL& url) = 0;
  virtual std::optional<PFURL> URLOfDefaultApplicationForURL(const PFURL& url) = 0;
  virtual void openHelpAnchorInBook(const std::optional<std::string>& anchor, const std::optional<std::string>& book) = 0;
  virtual void presentOpenDialogAsSheetAllowingContentTypesAllowsMultipleSelectionCompletionHandler(
      const std::vector<std::string>& contentTypes, bool allowsMultipleSelection,
      std::function<void(std::optional<std::vector<PFURL>>)> completion) = 0;
  virtual PFData iconTIFFDataForFilePath(const std::string& path) = 0;
  virtual std::shared_ptr<LDXToolbarItemProviding> toolbarItemProvider() = 0;
  virtual std::shared_ptr<MXKDisplayPrimitives> displayPrimitives() = 0;
};

inline constexpr const char* LDXFacadeEntryName = "LDGMakeFacade";
using LDXFacadeEntry = void (*)(std::shared_ptr<LDXFacade>* facade);
