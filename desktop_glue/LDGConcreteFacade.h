#pragma once
// The desktop glue bundle's one entry object: the desktop app's native
// services behind the glue library's facade protocol. No state; every
// instance behaves alike. Main thread.

#include "platform/deskframe/LDXFacade.h"
#include "platform/foundation/PFObject.h"

class MXKWorkspacePrimitives;

class LDGConcreteFacade : public PFObject, public LDXFacade {
 public:
  LDGConcreteFacade();
  // The desktop workspace the reveal and application lookups go through (tests).
  explicit LDGConcreteFacade(std::shared_ptr<MXKWorkspacePrimitives> workspace) : workspace_(std::move(workspace)) {}

  std::shared_ptr<MXKViewController> classInfoViewControllerForViewModel(
      const std::shared_ptr<LDGClassInfoViewModel>& viewModel) override;
  void revealURLInFilescope(const PFURL& url) override;
  void showTextPromptAlertWithViewModel(const std::shared_ptr<LVMTextPromptAlertViewModel>& viewModel) override;
  void showAlertWithBoxedViewModel(const std::shared_ptr<LVMBox>& box) override;
  std::vector<PFURL> URLsOfApplicationsHandlingURL(const PFURL& url) override;
  std::optional<PFURL> URLOfDefaultApplicationForURL(const PFURL& url) override;
  void openHelpAnchorInBook(const std::optional<std::string>& anchor, const std::optional<std::string>& book) override;
  void presentOpenDialogAsSheetAllowingContentTypesAllowsMultipleSelectionCompletionHandler(
      const std::vector<std::string>& contentTypes, bool allowsMultipleSelection,
      std::function<void(std::optional<std::vector<PFURL>>)> completion) override;
  PFData iconTIFFDataForFilePath(const std::string& path) override;
  std::shared_ptr<LDXToolbarItemProviding> toolbarItemProvider() override;
  std::shared_ptr<MXKDisplayPrimitives> displayPrimitives() override;

 private:
  std::shared_ptr<MXKWorkspacePrimitives> workspace_;
};
