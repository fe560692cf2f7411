/*
 * Passes each request of the desktop app to the object that carries it out: the workspace for
 * revealing files and finding applications, the alert functions for prompts, and the shared
 * application for help. Toolbar and display providers are made anew at each call. The open dialog
 * alone answers later, through a completion handler.
 */
#include "desktop_glue/LDGConcreteFacade.h"

#include "LessonaryViewModelKit/foundation/utilities/LVMBox.h"
#include "desktop_glue/LDGClassInfoViewController.h"
#include "desktop_glue/LDGConcreteDisplayPrimitives.h"
#include "desktop_glue/LDGFileIcons.h"
#include "desktop_glue/LDGMentorixKitViewController.h"
#include "desktop_glue/LDGObservableTextAlert.h"
#include "desktop_glue/LDGTextFieldAlert.h"
#include "desktop_glue/LDGToolbarItemProvider.h"
#include "extension_host/MXDConcreteWorkspacePrimitives_Varnix.h"
#include "platform/deskframe/DFApplication.h"
#include "platform/deskframe/DFOpenPanel.h"

LDGConcreteFacade::LDGConcreteFacade() : workspace_(std::make_shared<MXDConcreteWorkspacePrimitives_Varnix>()) {}

// The card is a toolkit view controller and is wrapped to fit the kit's type. The presentation
// session turns it back, and can then tell the card its screen size.
std::shared_ptr<MXKViewController> LDGConcreteFacade::classInfoViewControllerForViewModel(
    const std::shared_ptr<LDGClassInfoViewModel>& viewModel) {
  return MXKViewControllerFromNSViewController(LDGClassInfoViewController::viewControllerForViewModel(viewModel));
}

void LDGConcreteFacade::revealURLInFilescope(const PFURL& url) { workspace_->revealURLInFilescope(url); }

void LDGConcreteFacade::showTextPromptAlertWithViewModel(const std::shared_ptr<LVMTextPromptAlertViewModel>& viewModel) {
  ldg_presentTextFieldAlertWithViewModel(viewModel);
}

// The box must not be null; its contents are asked for as the alert view model's class.
void LDGConcreteFacade::showAlertWithBoxedViewModel(const std::shared_ptr<LVMBox>& box) {
  ldg_presentAlertWithViewModel(box->contentsOfClass<LVMNewAlertViewModel>());
}

std::vector<PFURL> LDGConcreteFacade::URLsOfApplicationsHandlingURL(const PFURL& url) {
  return workspace_->URLsOfApplicationsHandlingURL(url);
}

std::optional<PFURL> LDGConcreteFacade::URLOfDefaultApplicationForURL(const PFURL& url) {
  return workspace_->URLOfDefaultApplicationForURL(url);
}

// Without an anchor the general help opens and the book is ignored.
void LDGConcreteFacade::openHelpAnchorInBook(const std::optional<std::string>& anchor,
                                             const std::optional<std::string>& book) {
  if (!anchor) DFApplication::shared().showHelp();
  else DFApplication::shared().openHelpAnchor(*anchor, book);
}

// The completion must be callable, as it is called without a check. It receives the chosen URLs
// only after OK, and nullopt otherwise.
void LDGConcreteFacade::presentOpenDialogAsSheetAllowingContentTypesAllowsMultipleSelectionCompletionHandler(
    const std::vector<std::string>& contentTypes, bool allowsMultipleSelection,
    std::function<void(std::optional<std::vector<PFURL>>)> completion) {
  // A sheet needs a window to attach to. With no key window the completion runs at once, before
  // this call returns.
  auto keyWindow = DFApplication::shared().keyWindow();
  if (!keyWindow) {
    completion(std::nullopt);
    return;
  }
  auto panel = std::make_shared<DFOpenPanel>();
  panel->setAllowedContentTypes(contentTypes);
  panel->setAllowsMultipleSelection(allowsMultipleSelection);
  // Held weakly so that the handler does not keep its own panel alive. If the panel is gone when
  // the response comes, the answer is nullopt even for OK.
  std::weak_ptr<DFOpenPanel> weakPanel = panel;
  panel->beginSheetModalForWindow(keyWindow, [weakPanel, completion = std::move(completion)](long response) {
    auto strong = weakPanel.lock();
    if (response == DFOpenPanel::kModalResponseOK && strong) completion(strong->URLs());
    else completion(std::nullopt);
  });
}

PFData LDGConcreteFacade::iconTIFFDataForFilePath(const std::string& path) { return ldg_iconTIFFDataForFilePath(path); }

// The facade keeps no reference to the provider, so its lifetime is up to the caller.
std::shared_ptr<LDXToolbarItemProviding> LDGConcreteFacade::toolbarItemProvider() {
  return std::make_shared<LDGToolbarItemProvider>();
}

std::shared_ptr<MXKDisplayPrimitives> LDGConcreteFacade::displayPrimitives() {
  return std::make_shared<LDGConcreteDisplayPrimitives>();
}
